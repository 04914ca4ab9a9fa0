// kolvane-cli rename, organize and undo: the renaming and the File Organizer of the desktop
// program over archived files selected by path, with a dry run that prints the plan.
// Exit code: 0 when every file was done (or already in place), 1 when some file was not,
// 2 for bad arguments or an archive that cannot be used, 130 after Ctrl+C.
#include "cliarchive.h"
#include "commands.h"

#include "app/countednoun.h"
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

// The stop request shared by everything here that changes files: onStop sets it, CliFileUi::step
// polls it between files, and printRun reads it afterwards to choose exit code 130. A volatile
// sig_atomic_t is used because a signal handler may write it without tearing. Each run must clear
// it before starting.
volatile std::sig_atomic_t gStop = 0;

// Only records the request, since very little else is permitted inside a signal handler. Restoring
// the default action means a second Ctrl+C ends the process at once, even if the current file is
// taking long.
extern "C" void onStop(int)
{
    gStop = 1;
    std::signal(SIGINT, SIG_DFL);
}

// Connects the file operations to Ctrl+C: step answers false once gStop is set, which asks the run
// to end. The progress arguments are ignored, so nothing is drawn while files are processed.
class CliFileUi : public FileOperationUi
{
public:
    bool step(qsizetype, qsizetype, const QString &, const QString &) override { return gStop == 0; }
};

// The archived rows at or below each path, each row once, in the order the paths select them.
QList<ArchiveRow> selectRows(CliContext &ctx, Connection &db, const PresentVolumes &drives, const QStringList &paths,
                             int &missing)
{
    QList<ArchiveRow> rows;
    // Keyed by row id because the given paths may overlap: with a folder and a file inside it, the
    // file's row is found twice but appended once, at its first position.
    QSet<int> seen;
    for (const QString &p : paths) {
        const QList<ArchiveRow> found = readRowsBelowPath(db, drives, p);
        // Tested before duplicates are dropped, so a path whose rows were all taken by an earlier
        // path does not count as missing. The counter grows by one per path, not per file.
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
    // An error for the plan as a whole leaves no file list to print. The 1 returned here is not a
    // count; it makes the caller's "> 0" test give exit code 1.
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
        // Counted neither as ready nor as not done: a file that already has its target name does
        // not make the exit code 1.
        case PlanStatus::AlreadyThere:
            print(ctx.out, QStringLiteral("already in place: ") + f.source + u'\n');
            break;
        case PlanStatus::Conflict:
            ++notDone;
            print(ctx.out, QStringLiteral("conflict: ") + f.source + QStringLiteral(" -> ") + f.target
                               + QStringLiteral(": ") + f.message + u'\n');
            break;
        // These three differ only in their message. A file may have no source path here, and then
        // the path stored in its archive row is shown so that the line still names something.
        case PlanStatus::Refused:
        case PlanStatus::Unavailable:
        case PlanStatus::Skipped:
            ++notDone;
            print(ctx.out, QStringLiteral("refused: ") + (f.source.isEmpty() ? f.row.path : f.source)
                               + QStringLiteral(": ") + f.message + u'\n');
            break;
        }
    }
    // With 3 ready, 1 already in place, 1 conflict and 1 refused, the last two figures are 1 and
    // 2, and 2 is returned. Paths that matched no row are not in these figures; the callers add
    // them to the exit code.
    print(ctx.out, QStringLiteral("Dry run: %1 would be %2, %3 already in place, %4 not\n")
                       .arg(countedNoun(ready, QLatin1StringView("file"), QLatin1StringView("files")))
                       .arg(plan.operation == FileOperation::Rename ? QStringLiteral("renamed")
                            : plan.operation == FileOperation::Move ? QStringLiteral("moved")
                                                                    : QStringLiteral("copied"))
                       .arg(plan.count(PlanStatus::AlreadyThere))
                       .arg(notDone));
    return notDone;
}

// Each file done as "VERB: FROM -> TO", then the counts, the first as "Files VERB: N" unless
// the summary's own words are given ("Copies removed").
int printRun(CliContext &ctx, const FileRunResult &r, const QString &verb, int missing,
             const QString &doneWords = QString())
{
    for (const QString &a : r.actions)
        print(ctx.out, verb + QStringLiteral(": ") + a + u'\n');
    for (const QString &m : r.messages)
        print(ctx.err, m + u'\n');
    // "Not done" mixes files and paths: 1 failed, 0 declined and 2 paths without archived files
    // give 3.
    print(ctx.out, QStringLiteral("%1: %2\nAlready in place: %3\nNot done: %4\n")
                       .arg(doneWords.isEmpty() ? QStringLiteral("Files ") + verb : doneWords)
                       .arg(r.done)
                       .arg(r.alreadyThere)
                       .arg(r.failed + r.declined + missing));
    // Both conditions are needed: a Ctrl+C that came too late to cut the run short leaves the
    // ordinary exit code, and so does a run that stopped without one.
    if (r.stopped && gStop)
        return 130;
    return r.anyFailed() || missing > 0 ? 1 : 0;
}

// Runs a plan for real with Ctrl+C as the stop.
FileRunResult runPlan(Connection &db, const FilePlan &plan)
{
    // Cleared before the handler is installed: a value left at 1 would stop the run at its first
    // step, and clearing it afterwards could lose a Ctrl+C that had just arrived.
    gStop = 0;
    std::signal(SIGINT, onStop);
    CliFileUi ui;
    FileRunResult r = performPlan(db, plan, ui);
    // After the run there is no step left to poll the flag, so Ctrl+C gets its default effect back
    // while the results are printed.
    std::signal(SIGINT, SIG_DFL);
    return r;
}

// The percent codes are literal text. renameHelp joins this by plain concatenation; passing it
// through QString::arg would replace %1 and the other codes.
const char kRenameUsage[] = "Usage: kolvane-cli rename FILE|FOLDER... --format FORMAT [--dry-run]\n"
                            "FORMAT: %0 artist, %1 title, %2 album, %3 track, %4 genre, %5 comment,\n"
                            "        %6 file name, %7 year, %8 composer\n";

const char kOrganizeUsage[] =
    "Usage: kolvane-cli organize FILE|FOLDER... --base DIR\n"
    "         [--folders artist|artist/album|album|comment|genre|year|skip]\n"
    "         [--names keep|artist-title|title|FORMAT] [--copy] [--remove-empty-folders] [--dry-run]\n";

// An empty --format is let through so that runRename can answer it with its own message.
constexpr CliOption kRenameOptions[] = {
    {"--format", "a value", 1, nullptr, EmptyValue::Allowed},
    {"--dry-run"},
};

// The words for --folders must stay the same as those in kFolders in runOrganize, which does the
// actual lookup. --names also takes free text, so its words are not the only values accepted.
constexpr CliOption kOrganizeOptions[] = {
    {"--base", "a value", 1, nullptr, EmptyValue::Allowed},
    {"--folders", "a value", 1, "artist artist/album album comment genre year skip"},
    {"--names", "a value", 1, "keep artist-title title", EmptyValue::Allowed},
    {"--copy"},
    {"--remove-empty-folders"},
    {"--dry-run"},
};

QString renameHelp()
{
    return QString::fromLatin1(kRenameUsage)
           + QStringLiteral("\nRenames archived files (those given, and those below the folders given) after their\n"
                            "tags; each file's archive row follows it.\n\n"
                            "--format FORMAT  the new name without its extension, built from the codes above\n"
                            "--dry-run        print what would be renamed and change nothing\n");
}

QString organizeHelp()
{
    return QString::fromLatin1(kOrganizeUsage)
           + QStringLiteral("\nMoves or copies archived files into a folder tree built from their tags; each file's\n"
                            "archive row follows it.\n\n"
                            "--base DIR              the folder the tree is built in\n"
                            "--folders KIND          the folders below it: artist, artist/album, album, comment,\n"
                            "                        genre, year, or skip (none)\n"
                            "--names KIND            the file names: keep, artist-title, title, or a FORMAT as\n"
                            "                        kolvane-cli rename takes\n"
                            "--copy                  copy the files instead of moving them\n"
                            "--remove-empty-folders  remove the folders left empty by moving\n"
                            "--dry-run               print what would be done and change nothing\n");
}

QString undoHelp()
{
    return QStringLiteral("Usage: kolvane-cli undo\n\n"
                          "Undoes the last rename or organize run: moves each file back (removes each copy) and\n"
                          "restores its archive row. A file that changed since is left as it is.\n");
}

// Checks the arguments before touching the archive, then selects rows and builds one plan, which
// is either printed or performed. A dry run therefore shows the same planning that a real run
// would carry out.
int runRename(CliContext &ctx)
{
    const QString format = ctx.value("--format");
    const bool dryRun = ctx.has("--dry-run");
    const QStringList &paths = ctx.args;
    // A missing --format is a usage error, while one given but empty gets the message below; both
    // end with 2.
    if (paths.isEmpty() || !ctx.has("--format"))
        return usageError(ctx, QStringLiteral("FILE and --format are needed"));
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
        // The same list of volumes serves the row selection and the planning, so both resolve
        // archived paths against the same mounts.
        context.drives = listPresentVolumes();
        context.connection = &archive.connection;
        context.names = NameCheckSettings::fromGeneral(loadGeneralSettings(archive.store));
        int missing = 0;
        const QList<ArchiveRow> rows = selectRows(ctx, archive.connection, context.drives, paths, missing);
        const FilePlan plan = planRename(rows, format, context);
        // Returns before the format is stored, so a dry run leaves the settings alone too. The
        // condition covers the whole "or": files not done or paths without rows each give 1.
        if (dryRun)
            return printPlan(ctx, plan) > 0 || missing > 0 ? 1 : 0;
        // Stored before the files are renamed, so the format is remembered even when some files
        // fail or Ctrl+C stops the run.
        archive.store.writeRegString(keys::RENAME_FORMAT, format);
        return printRun(ctx, runPlan(archive.connection, plan), QStringLiteral("renamed"), missing);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli rename: %1\n").arg(e.message()));
        return 2;
    }
}

// Turns the options into an OrganizeOptions, then follows the same path as runRename: open,
// select, plan, and print or perform. In addition it remembers the choices, once the plan is known
// to be usable.
int runOrganize(CliContext &ctx)
{
    OrganizeOptions options;
    const bool dryRun = ctx.has("--dry-run");
    const bool foldersGiven = ctx.has("--folders");
    const bool namesGiven = ctx.has("--names");
    const QStringList &paths = ctx.args;
    // The position in this list is converted straight to FolderChoice and stored as a number in
    // the settings, so the order must match the enumerators. "album" at index 2 becomes
    // FolderChoice(2).
    static const QStringList kFolders{QStringLiteral("artist"), QStringLiteral("artist/album"),
                                      QStringLiteral("album"),  QStringLiteral("comment"),
                                      QStringLiteral("genre"),  QStringLiteral("year"),
                                      QStringLiteral("skip")};
    const QString base = ctx.value("--base");
    // In /home/u, "out" becomes /home/u/out. An empty base is passed on empty, so that
    // planOrganize sees that no folder was named.
    options.base = base.isEmpty() ? base : QFileInfo(base).absoluteFilePath(); // relative to here
    if (foldersGiven) {
        const QString value = ctx.value("--folders");
        // Case does not matter: "Artist/Album" is found at index 1. An unknown word gives -1,
        // which must be caught before the conversion to FolderChoice.
        const qsizetype choice = kFolders.indexOf(value.toLower());
        if (choice < 0)
            return usageError(ctx, QStringLiteral("unknown folders \"%1\"").arg(value));
        options.folders = FolderChoice(choice);
    }
    if (namesGiven) {
        const QString value = ctx.value("--names");
        // The lower-case copy is only for recognizing the keywords. Anything else, including an
        // empty value, becomes a custom format taken from the original text, so "%0 LIVE" keeps
        // its capitals.
        const QString v = value.toLower();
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
    }
    if (ctx.has("--copy"))
        options.operation = FileOperation::Copy;
    options.removeEmptyFolders = ctx.has("--remove-empty-folders");
    if (paths.isEmpty() || !ctx.has("--base"))
        return usageError(ctx, QStringLiteral("FILE|FOLDER and --base are needed"));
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
        // Checked before the settings are written, so a plan that fails as a whole leaves the
        // remembered choices as they were.
        if (!plan.error.isEmpty()) {
            print(ctx.err, plan.error + u'\n');
            return 1;
        }
        // The choices given are remembered as the desktop program's File Organizer remembers
        // them; those not given (folders, names, a custom format) keep their stored values.
        QList<SettingValue> values{{keys::DISK_ORG_BASE_DIR, plan.base},
                                   {keys::DISK_ORG_ACTION, options.operation == FileOperation::Copy ? 0 : 1},
                                   {keys::DISK_ORG_REMOVE_EMPTY_FOLDERS, options.removeEmptyFolders ? 1 : 0}};
        // Stored as the index in kFolders, for example 5 for "year".
        if (foldersGiven)
            values.append({keys::DISK_ORG_FOLDER_NAME, int(options.folders)});
        if (namesGiven)
            values.append({keys::DISK_ORG_FILE_NAMES, int(options.names)});
        if (options.names == NameChoice::Custom)
            values.append({keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT, options.customFormat});
        // Written in one call before any file is touched, so the choices stay remembered whatever
        // the outcome of the run.
        archive.store.writeValues(values, QString());
        return printRun(ctx, runPlan(archive.connection, plan),
                        options.operation == FileOperation::Copy ? QStringLiteral("copied") : QStringLiteral("moved"),
                        missing);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli organize: %1\n").arg(e.message()));
        return 2;
    }
}

// Takes no paths and makes no plan: it looks up the last run in the archive, announces it, and
// lets undoLastRun reverse it under the same Ctrl+C handling as runPlan.
int runUndo(CliContext &ctx)
{
    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        // Read before the undo because its start time and file count are announced first, and its
        // operation decides the wording of the summary afterwards. With no run to undo, the exit
        // code is 1.
        const std::optional<UndoableRun> run = lastUndoableRun(archive.connection);
        if (!run) {
            print(ctx.err, QStringLiteral("There is no file operation to undo.\n"));
            return 1;
        }
        print(ctx.out, QStringLiteral("Undoing the file operation of %1 (%2)\n")
                           .arg(run->started.toString(Qt::ISODate))
                           .arg(countedNoun(run->files, QLatin1StringView("file"), QLatin1StringView("files"))));
        // The same sequence as in runPlan, repeated because that function takes a plan. printRun
        // relies on this flag here too, so an interrupted undo gives 130.
        gStop = 0;
        std::signal(SIGINT, onStop);
        CliFileUi ui;
        const FileRunResult r = undoLastRun(archive.connection, listPresentVolumes(), ui);
        std::signal(SIGINT, SIG_DFL);
        // Undoing a copy removes the copies; the originals never moved.
        if (run->operation == FileOperation::Copy)
            return printRun(ctx, r, QStringLiteral("copy removed"), 0, QStringLiteral("Copies removed"));
        return printRun(ctx, r, QStringLiteral("moved back"), 0);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli undo: %1\n").arg(e.message()));
        return 2;
    }
}

} // namespace

// Ties the command's name to its options, help and function. runRename asks for options by their
// text, so a name changed in kRenameOptions must also change there.
const CliCommand renameCommand{"rename",
                               "rename FILE|FOLDER... --format FORMAT [--dry-run]   rename archived files after "
                               "their tags",
                               kRenameOptions, renameHelp, runRename};
// This summary repeats the syntax in kOrganizeUsage, so a new option has to be added to both texts
// as well as to kOrganizeOptions.
const CliCommand organizeCommand{
    "organize",
    "organize FILE|FOLDER... --base DIR [--folders artist|artist/album|album|comment|genre|year|skip]\n"
    "         [--names keep|artist-title|title|FORMAT] [--copy] [--remove-empty-folders] [--dry-run]\n"
    "                            move or copy archived files into a folder tree built from their tags",
    kOrganizeOptions, organizeHelp, runOrganize};
// The option list is empty because runUndo reads neither options nor arguments.
const CliCommand undoCommand{"undo",  "undo                      undo the last rename or organize run",
                             {},      undoHelp,
                             runUndo, 0};

} // namespace kolvane::cli
