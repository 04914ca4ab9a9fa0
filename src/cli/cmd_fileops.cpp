// kolvane-cli rename, organize and undo: the renaming and the File Organizer of the desktop
// program over archived files selected by path, with a dry run that prints the plan.
// Exit code: 0 when every file was done (or already in place), 1 when some file was not,
// 2 for bad arguments or an archive that cannot be used, 130 after Ctrl+C.
#include "cliarchive.h"
#include "commands.h"

#include "archive/databaseerror.h"
#include "fileops/fileoperations.h"
#include "fileops/fileplan.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "volumes/presentvolumes.h"

#include <QFileInfo>
#include <QSet>

#include <csignal>

namespace kolvane::cli {

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void onStop(int)
{
    gStop = 1;
    std::signal(SIGINT, SIG_DFL);
}

class CliFileUi : public FileOperationUi
{
public:
    bool step(qsizetype, qsizetype, const QString &, const QString &) override { return gStop == 0; }
};

int usageError(CliContext &ctx, const char *command, const QString &message, const char *usage)
{
    print(ctx.err,
          QStringLiteral("kolvane-cli %1: %2\n%3").arg(QLatin1String(command), message, QString::fromLatin1(usage)));
    return 2;
}

// The option's value, from "--name VALUE" or "--name=VALUE"; false when it is not that option.
bool takeOption(const QStringList &args, qsizetype &i, const QString &name, QString &value, bool &missing)
{
    const QString &a = args.at(i);
    if (a == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args.at(++i);
        return true;
    }
    if (a.startsWith(name + u'=')) {
        value = a.mid(name.size() + 1);
        return true;
    }
    return false;
}

// The archived rows at or below each path, each row once, in the order the paths select them.
QList<ArchiveRow> selectRows(CliContext &ctx, Connection &db, const PresentVolumes &drives, const QStringList &paths,
                             int &missing)
{
    QList<ArchiveRow> rows;
    QSet<int> seen;
    for (const QString &p : paths) {
        const QList<ArchiveRow> found = readRowsBelowPath(db, drives, p);
        if (found.isEmpty()) {
            print(ctx.err, QStringLiteral("No archived file at or below %1\n").arg(p));
            ++missing;
        }
        for (const ArchiveRow &r : found) {
            if (!seen.contains(r.id)) {
                seen.insert(r.id);
                rows.append(r);
            }
        }
    }
    return rows;
}

// Prints a plan: each move, then each conflict and refusal; returns the number of files that
// would not be done.
int printPlan(CliContext &ctx, const FilePlan &plan)
{
    if (!plan.error.isEmpty()) {
        print(ctx.err, plan.error + u'\n');
        return 1;
    }
    int notDone = 0;
    int ready = 0;
    for (const PlannedFile &f : plan.files) {
        switch (f.status) {
        case PlanStatus::Ready:
            ++ready;
            print(ctx.out, f.source + QStringLiteral(" -> ") + f.target
                               + (f.repairs.isEmpty() ? QString() : QStringLiteral("  (") + f.repairs + u')') + u'\n');
            break;
        case PlanStatus::AlreadyThere:
            print(ctx.out, QStringLiteral("already in place: ") + f.source + u'\n');
            break;
        case PlanStatus::Conflict:
            ++notDone;
            print(ctx.out, QStringLiteral("conflict: ") + f.source + QStringLiteral(" -> ") + f.target
                               + QStringLiteral(": ") + f.message + u'\n');
            break;
        case PlanStatus::Refused:
        case PlanStatus::Unavailable:
        case PlanStatus::Skipped:
            ++notDone;
            print(ctx.out, QStringLiteral("refused: ") + (f.source.isEmpty() ? f.row.path : f.source)
                               + QStringLiteral(": ") + f.message + u'\n');
            break;
        }
    }
    print(ctx.out, QStringLiteral("Dry run: %1 file(s) would be %2, %3 already in place, %4 not\n")
                       .arg(ready)
                       .arg(plan.operation == FileOperation::Rename ? QStringLiteral("renamed")
                            : plan.operation == FileOperation::Move ? QStringLiteral("moved")
                                                                    : QStringLiteral("copied"))
                       .arg(plan.count(PlanStatus::AlreadyThere))
                       .arg(notDone));
    return notDone;
}

int printRun(CliContext &ctx, const FileRunResult &r, const QString &verb, int missing)
{
    for (const QString &a : r.actions)
        print(ctx.out, verb + QStringLiteral(": ") + a + u'\n');
    for (const QString &m : r.messages)
        print(ctx.err, m + u'\n');
    print(ctx.out, QStringLiteral("Files %1: %2\nAlready in place: %3\nNot done: %4\n")
                       .arg(verb)
                       .arg(r.done)
                       .arg(r.alreadyThere)
                       .arg(r.failed + r.declined + missing));
    if (r.stopped && gStop)
        return 130;
    return r.anyFailed() || missing > 0 ? 1 : 0;
}

// Runs a plan for real with Ctrl+C as the stop.
FileRunResult runPlan(Connection &db, const FilePlan &plan)
{
    gStop = 0;
    std::signal(SIGINT, onStop);
    CliFileUi ui;
    FileRunResult r = performPlan(db, plan, ui);
    std::signal(SIGINT, SIG_DFL);
    return r;
}

const char kRenameUsage[] = "Usage: kolvane-cli rename FILE|FOLDER... --format FORMAT [--dry-run]\n"
                            "FORMAT: %0 artist, %1 title, %2 album, %3 track, %4 genre, %5 comment,\n"
                            "        %6 file name, %7 year, %8 composer\n";

const char kOrganizeUsage[] =
    "Usage: kolvane-cli organize FILE|FOLDER... --base DIR\n"
    "         [--folders artist|artist/album|album|comment|genre|year|skip]\n"
    "         [--names keep|artist-title|title|FORMAT] [--copy] [--remove-empty-folders] [--dry-run]\n";

} // namespace

int runRename(CliContext &ctx)
{
    QString format;
    bool formatGiven = false;
    bool dryRun = false;
    QStringList paths;
    for (qsizetype i = 0; i < ctx.args.size(); ++i) {
        bool missing = false;
        if (takeOption(ctx.args, i, QStringLiteral("--format"), format, missing)) {
            if (missing)
                return usageError(ctx, "rename", QStringLiteral("--format needs a value"), kRenameUsage);
            formatGiven = true;
        } else if (ctx.args.at(i) == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (ctx.args.at(i).startsWith(QLatin1String("--"))) {
            return usageError(ctx, "rename", QStringLiteral("unknown option \"%1\"").arg(ctx.args.at(i)), kRenameUsage);
        } else {
            paths << ctx.args.at(i);
        }
    }
    if (paths.isEmpty() || !formatGiven)
        return usageError(ctx, "rename", QStringLiteral("FILE and --format are needed"), kRenameUsage);
    if (format.isEmpty()) {
        print(ctx.err, QStringLiteral("Select a format.\n"));
        return 2;
    }
    CliArchive archive;
    archive.dryRun = dryRun;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        PlanContext context;
        context.drives = listPresentVolumes();
        context.connection = &archive.connection;
        context.names = NameCheckSettings::fromGeneral(loadGeneralSettings(archive.store));
        int missing = 0;
        const QList<ArchiveRow> rows = selectRows(ctx, archive.connection, context.drives, paths, missing);
        const FilePlan plan = planRename(rows, format, context);
        if (dryRun)
            return printPlan(ctx, plan) > 0 || missing > 0 ? 1 : 0;
        archive.store.writeRegString(keys::RENAME_FORMAT, format);
        return printRun(ctx, runPlan(archive.connection, plan), QStringLiteral("renamed"), missing);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli rename: %1\n").arg(e.message()));
        return 2;
    }
}

int runOrganize(CliContext &ctx)
{
    OrganizeOptions options;
    bool dryRun = false;
    bool baseGiven = false;
    bool foldersGiven = false;
    bool namesGiven = false;
    QStringList paths;
    static const QStringList kFolders{QStringLiteral("artist"), QStringLiteral("artist/album"),
                                      QStringLiteral("album"),  QStringLiteral("comment"),
                                      QStringLiteral("genre"),  QStringLiteral("year"),
                                      QStringLiteral("skip")};
    for (qsizetype i = 0; i < ctx.args.size(); ++i) {
        bool missing = false;
        QString value;
        const QString &a = ctx.args.at(i);
        if (takeOption(ctx.args, i, QStringLiteral("--base"), value, missing)) {
            options.base = value.isEmpty() ? value : QFileInfo(value).absoluteFilePath(); // relative to here
            baseGiven = true;
        } else if (takeOption(ctx.args, i, QStringLiteral("--folders"), value, missing)) {
            const qsizetype choice = kFolders.indexOf(value.toLower());
            if (!missing && choice < 0)
                return usageError(ctx, "organize", QStringLiteral("unknown folders \"%1\"").arg(value), kOrganizeUsage);
            options.folders = FolderChoice(choice);
            foldersGiven = true;
        } else if (takeOption(ctx.args, i, QStringLiteral("--names"), value, missing)) {
            const QString v = value.toLower();
            namesGiven = true;
            if (v == QLatin1String("keep")) {
                options.names = NameChoice::Keep;
            } else if (v == QLatin1String("artist-title")) {
                options.names = NameChoice::ArtistTitle;
            } else if (v == QLatin1String("title")) {
                options.names = NameChoice::Title;
            } else {
                options.names = NameChoice::Custom;
                options.customFormat = value;
            }
        } else if (a == QLatin1String("--copy")) {
            options.operation = FileOperation::Copy;
        } else if (a == QLatin1String("--remove-empty-folders")) {
            options.removeEmptyFolders = true;
        } else if (a == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(ctx, "organize", QStringLiteral("unknown option \"%1\"").arg(a), kOrganizeUsage);
        } else {
            paths << a;
        }
        if (missing)
            return usageError(ctx, "organize", QStringLiteral("%1 needs a value").arg(a), kOrganizeUsage);
    }
    if (paths.isEmpty() || !baseGiven)
        return usageError(ctx, "organize", QStringLiteral("FILE|FOLDER and --base are needed"), kOrganizeUsage);
    CliArchive archive;
    archive.dryRun = dryRun;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        PlanContext context;
        context.drives = listPresentVolumes();
        context.connection = &archive.connection;
        context.names = NameCheckSettings::fromGeneral(loadGeneralSettings(archive.store));
        int missing = 0;
        const QList<ArchiveRow> rows = selectRows(ctx, archive.connection, context.drives, paths, missing);
        const FilePlan plan = planOrganize(rows, options, context);
        if (dryRun)
            return printPlan(ctx, plan) > 0 || missing > 0 ? 1 : 0;
        if (!plan.error.isEmpty()) {
            print(ctx.err, plan.error + u'\n');
            return 1;
        }
        // The choices given are remembered as the desktop program's File Organizer remembers
        // them; those not given (folders, names, a custom format) keep their stored values.
        QList<SettingValue> values{{keys::DISK_ORG_BASE_DIR, plan.base},
                                   {keys::DISK_ORG_ACTION, options.operation == FileOperation::Copy ? 0 : 1},
                                   {keys::DISK_ORG_REMOVE_EMPTY_FOLDERS, options.removeEmptyFolders ? 1 : 0}};
        if (foldersGiven)
            values.append({keys::DISK_ORG_FOLDER_NAME, int(options.folders)});
        if (namesGiven)
            values.append({keys::DISK_ORG_FILE_NAMES, int(options.names)});
        if (options.names == NameChoice::Custom)
            values.append({keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT, options.customFormat});
        archive.store.writeValues(values, QString());
        return printRun(ctx, runPlan(archive.connection, plan),
                        options.operation == FileOperation::Copy ? QStringLiteral("copied") : QStringLiteral("moved"),
                        missing);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli organize: %1\n").arg(e.message()));
        return 2;
    }
}

int runUndo(CliContext &ctx)
{
    if (!ctx.args.isEmpty())
        return usageError(ctx, "undo", QStringLiteral("no arguments expected"), "Usage: kolvane-cli undo\n");
    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        const std::optional<UndoableRun> run = lastUndoableRun(archive.connection);
        if (!run) {
            print(ctx.err, QStringLiteral("There is no file operation to undo.\n"));
            return 1;
        }
        print(ctx.out, QStringLiteral("Undoing the file operation of %1 (%2 file(s))\n")
                           .arg(run->started.toString(Qt::ISODate))
                           .arg(run->files));
        gStop = 0;
        std::signal(SIGINT, onStop);
        CliFileUi ui;
        const FileRunResult r = undoLastRun(archive.connection, listPresentVolumes(), ui);
        std::signal(SIGINT, SIG_DFL);
        return printRun(ctx, r, QStringLiteral("moved back"), 0);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli undo: %1\n").arg(e.message()));
        return 2;
    }
}

} // namespace kolvane::cli
