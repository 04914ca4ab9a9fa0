// kolvane-cli: the archive from a terminal.
#include "clicommand.h"
#include "commands.h"
#include "version.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <array>
#include <cstring>
#include <memory>

using namespace kolvane::cli;

namespace {

// Each command registers itself here; see clicommand.h.
const std::array<CliCommand, 19> kCommands{{
    {"volumes", "volumes [--all] [--json]  list the present volumes, or (--all) every volume the archive knows",
     runVolumes},
    {"add",
     "add [--formats mp3,ogg,ape,wav|all] [--no-subfolders] PATH... | --all-volumes   add folders or files, or "
     "scan every local volume",
     runAdd},
    {"show", "show FILE... [--json]     what the tag and stream readers find in each file", runShow},
    {"search",
     "search FIELD CONDITION VALUE | --where FIELD CONDITION VALUE [AND|OR|IGNORE]... [--json|--count]\n"
     "                            [--limit N]\n"
     "                            rows of the archive, as the search window finds them",
     runSearch},
    {"info", "info                      open (or create) the archive: path, file count, column widths", runInfo},
    {"tag",
     "tag FILE... [--set FIELD=VALUE]... [--remove id3v1|id3v2|ape]...\n"
     "                            write fields into each file's primary tag and update its archive row",
     runTag},
    {"reread", "reread [--changed-only] [PATH...]   read archived files' tags again into their rows", runReread},
    {"rename", "rename FILE|FOLDER... --format FORMAT [--dry-run]   rename archived files after their tags", runRename},
    {"organize",
     "organize FILE|FOLDER... --base DIR [--folders artist|artist/album|album|comment|genre|year|skip]\n"
     "         [--names keep|artist-title|title|FORMAT] [--copy] [--remove-empty-folders] [--dry-run]\n"
     "                            move or copy archived files into a folder tree built from their tags",
     runOrganize},
    {"undo", "undo                      undo the last rename or organize run", runUndo},
    {"collections", "collections [--json]      the collections with their stored totals", runCollections},
    {"collection",
     "collection NAME --create [--description TEXT] [--sortable] | --add FILE... | --remove FILE...\n"
     "           | --list [--json] | --save-m3u OUT | --delete\n"
     "                            create a collection, change its members, list it or save it as a playlist",
     runCollection},
    {"playlist", "playlist FILE.m3u [--json] the entries of a playlist with their archive rows", runPlaylist},
    {"delete", "delete FILE... [--from-disk] remove files' rows from the archive (with --from-disk the files too)",
     runDelete},
    {"check", "check [--remove-missing] [--json]  list (or remove) archived files gone from present media", runCheck},
    {"duplicates",
     "duplicates --by content|size|title|title-artist|title-artist-album|custom [--fields F,...] [--json]",
     runDuplicates},
    {"summary", "summary [--json]          files, size, playing time and averages by drive type and medium",
     runSummary},
    {"export",
     "export --format csv|html|xml|json|xlsx|pdf [--where FIELD CONDITION VALUE [AND|OR|IGNORE]...] OUT\n"
     "                            the archive's rows (all, or those selected) as a table file",
     runExport},
    {"pack", "pack                      compact the archive file (it must not be in use by another program)", runPack},
}};

// The caller picks the stream: stdout for --help, which ends with status 0, and stderr when no
// command was given, which ends with status 2.
void printUsage(FILE *f)
{
    print(f, QStringLiteral("Usage: kolvane-cli [--archive PATH] COMMAND [ARGS...]\n"
                            "       kolvane-cli --help | --version\n\n"
                            "Global options:\n"
                            "  --archive PATH  use the archive at PATH instead of the default one\n"
                            "  --help          show this help\n"
                            "  --version       show the version\n\n"
                            "Commands:\n"));
    // The help text comes from the same table that main searches, so a new entry shows up here
    // without further work. Only the first line of a synopsis gets the two leading spaces; further
    // lines must bring their own indentation.
    for (const CliCommand &c : kCommands)
        print(f, QStringLiteral("  %1\n").arg(QString::fromUtf8(c.synopsis)));
}

// Whether the command draws text (PDF export), which needs a QGuiApplication.
bool drawsText(int argc, char **argv)
{
    // This reads the raw argv because the answer decides which application object is built, and
    // app.arguments() needs that object. The whole line is searched, since the command may follow
    // --archive PATH. A file argument spelled exactly "export" therefore also gives true.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "export") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The pointer has the base type because the class is chosen at run time. The object must
    // outlive the command, and it does: it is destroyed when main returns, after c.run(ctx) has
    // finished.
    std::unique_ptr<QCoreApplication> application;
    if (drawsText(argc, argv)) {
        // A terminal program draws off screen, whatever display there is.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform plugin while the QGuiApplication is being built, so the variable
        // has to be set before this line. It replaces a value the user's environment may hold.
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    // Qt derives its per-application standard paths and default QSettings from these two names, so
    // they are set before a command runs. Changing one can change where such paths point.
    QCoreApplication::setApplicationName(QStringLiteral("Kolvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kolvane"));

    CliContext ctx;
    // The list comes from Qt rather than argv, so the words are already QStrings and options that
    // the application object took for itself are gone. mid(1) drops the program name.
    QStringList rest = app.arguments().mid(1);
    QString command;
    // The first word that is not a global option becomes the command, and later words go to
    // ctx.args in their order. With "--archive a.db show x.mp3 --json" the path is a.db, the
    // command is show and the arguments are x.mp3 and --json.
    while (!rest.isEmpty()) {
        const QString a = rest.takeFirst();
        // Help and version count only before the command. After it, the same words are passed on
        // in ctx.args for the command to interpret.
        if (command.isEmpty() && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            printUsage(stdout);
            return 0;
        }
        if (command.isEmpty() && a == QLatin1String("--version")) {
            print(stdout, QStringLiteral("kolvane-cli %1\n").arg(kolvane::versionString()));
            return 0;
        }
        // Unlike --help, this option is taken out wherever it stands, even after the command, so
        // commands do not find it in ctx.args. If it is given twice, the last one wins.
        if (a == QLatin1String("--archive")) {
            if (rest.isEmpty()) {
                print(stderr, QStringLiteral("kolvane-cli: --archive needs a path\n"));
                return 2;
            }
            // The next word is taken as the path whatever it looks like, even if it starts with
            // dashes.
            ctx.archivePath = rest.takeFirst();
            continue;
        }
        if (a.startsWith(QLatin1String("--archive="))) {
            // "--archive=" is 10 characters long, so "--archive=/m/a.db" leaves "/m/a.db".
            ctx.archivePath = a.mid(10);
            continue;
        }
        // An unknown option in front of the command also lands here: "--foo show" makes --foo the
        // command, which the search below then reports as unknown.
        if (command.isEmpty()) {
            command = a;
            continue;
        }
        ctx.args.append(a);
    }
    // Also reached when the line holds nothing but --archive PATH.
    if (command.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    // Names are compared whole and with case, and the first match runs, so each name in the table
    // must be unique.
    for (const CliCommand &c : kCommands) {
        if (command == QLatin1String(c.name))
            return c.run(ctx);
    }
    print(stderr, QStringLiteral("kolvane-cli: unknown command \"%1\"; see kolvane-cli --help\n").arg(command));
    return 2;
}
