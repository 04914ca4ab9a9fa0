// kolvane-cli info: opens the archive (creating it when there is none) through the same opening
// sequence as the desktop program, and prints its path, file count and column widths.
#include "cliarchive.h"
#include "commands.h"
#include "terminalui.h"

#include "archive/archiveopen.h"
#include "archive/databaseerror.h"
#include "fileops/fileoperations.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QFileInfo>

namespace kolvane::cli {

int runInfo(CliContext &ctx)
{
    if (!ctx.args.isEmpty()) {
        print(ctx.err, QStringLiteral("kolvane-cli info: unexpected argument \"%1\"\n"
                                      "Usage: kolvane-cli [--archive PATH] info\n")
                           .arg(ctx.args.first()));
        return 2;
    }
    SettingsStore store(SettingsStore::defaultFilePath(),
                        [&ctx](const QString &message) { print(ctx.err, message + QStringLiteral("\n")); });
    // The page-size check is remembered for the user's own archive only; an archive named with
    // --archive is checked afresh and leaves the setting alone.
    const bool ownArchive = ctx.archivePath.isEmpty();
    ArchiveOpenOptions options;
    options.path = QFileInfo(ownArchive ? archiveFilePath(archiveFolder(store)) : ctx.archivePath).absoluteFilePath();
    options.storedIndexPageSize = ownArchive ? store.readRegInt(keys::INDEX_PAGE_SIZE) : -1;

    Connection db;
    TerminalUi ui(ctx.err);
    ArchiveOpenResult r;
    try {
        r = openArchive(db, options, ui);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli info: ") + e.message() + QStringLiteral("\n"));
        return 1;
    }
    if (r.status != ArchiveOpenResult::Status::Opened)
        return 1;
    recoverTagWrites(ctx, db);
    if (ownArchive && r.indexPageSizeToStore >= 1)
        store.writeRegInt(keys::INDEX_PAGE_SIZE, r.indexPageSizeToStore);
    if (r.created)
        print(ctx.err, QStringLiteral("Created a new archive.\n"));
    // A rename or organize run that was cut short: rows follow the files where they are now.
    try {
        const FileRunResult reconciled = reconcileFileOperations(db);
        if (reconciled.done > 0)
            print(ctx.err,
                  QStringLiteral("%1 file(s) of an interrupted file operation reconciled\n").arg(reconciled.done));
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli info: ") + e.message() + QStringLiteral("\n"));
    }

    QString text = QStringLiteral("Archive: ") + options.path + QStringLiteral("\nFiles in archive: ")
                   + QString::number(r.fileCount) + QStringLiteral("\nColumn widths:\n");
    for (const QString &column : ColumnWidths::columnNames())
        text += QStringLiteral("  %1 %2\n").arg(column + QLatin1Char(':'), -13).arg(r.widths.widthOf(column));
    print(ctx.out, text);
    return 0;
}

} // namespace kolvane::cli
