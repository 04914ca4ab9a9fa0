/*
 * Opens the archive a command works on and repairs what an interrupted run left in it.
 * openCliArchive settles the path, opens the connection and keeps the index page size that opening
 * reports. Unless the run is dry or the archive came up read-only, it then undoes unfinished tag
 * writes and after that reconciles file operations. A failed opening ends the call with false,
 * while a failed repair is only told on ctx.err and the command goes on.
 */
#include "cliarchive.h"

#include "app/countednoun.h"
#include "terminalui.h"

#include "archive/archiveschema.h"
#include "archive/databaseerror.h"
#include "fileops/fileoperations.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "tagedit/tagwritejournal.h"

#include <QDir>
#include <QFileInfo>

namespace kolvane::cli {

// Catches DatabaseError itself, so a failure here does not keep openCliArchive from going on to
// the file operations.
void recoverTagWrites(CliContext &ctx, Connection &connection)
{
    try {
        const TagWriteRecovery recovery = recoverUnfinishedTagWrites(connection);
        for (const QString &line : recovery.messages)
            print(ctx.err, line + QLatin1Char('\n'));
    } catch (const DatabaseError &e) {
        print(ctx.err,
              QStringLiteral("kolvane-cli: unfinished tag writes could not be checked: %1\n").arg(e.message()));
    }
}

bool openCliArchive(CliContext &ctx, CliArchive &archive)
{
    // The page-size check is remembered for the user's own archive only.
    const bool ownArchive = ctx.archivePath.isEmpty();
    // A ReadAsItIs command may create nothing, so not even the folder is made for it.
    if (ownArchive && archive.access != ArchiveAccess::ReadAsItIs)
        QDir().mkpath(archiveFolder(archive.store));
    archive.path =
        QFileInfo(ownArchive ? archiveFilePath(archiveFolder(archive.store)) : ctx.archivePath).absoluteFilePath();
    ArchiveOpenOptions options;
    options.path = archive.path;
    // An archive given by path passes -1, so the size remembered for the user's own archive is not
    // applied to a different file.
    options.storedIndexPageSize = ownArchive ? archive.store.readRegInt(keys::INDEX_PAGE_SIZE) : -1;
    options.access = archive.access;
    // Commands are started often, by scripts too: a small archive is not read whole each time.
    options.test = OpeningTest::CountOnly;
    TerminalUi ui(ctx.err);
    try {
        archive.opened = openArchive(archive.connection, options, ui);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli: %1\n").arg(e.message()));
        return false;
    }
    // Opening can also end without an exception but with another status; that is a failure too,
    // and no setting has been written yet.
    if (archive.opened.status != ArchiveOpenResult::Status::Opened)
        return false;
    if (ownArchive && archive.opened.indexPageSizeToStore >= 1 && !archive.dryRun)
        archive.store.writeRegInt(keys::INDEX_PAGE_SIZE, archive.opened.indexPageSizeToStore);
    if (archive.opened.readOnly && archive.access == ArchiveAccess::Read) {
        // Undoing needs to write: said, so that a file left half-written is not overlooked.
        try {
            // An archive without this table would make the select fail, so the table is looked for
            // first.
            if (archiveschema::hasTable(archive.connection, QStringLiteral("tagwrites"))) {
                Statement q(archive.connection, QStringLiteral("select count(*) from tagwrites"));
                if (q.next() && q.toInt(0) > 0)
                    print(ctx.err, QStringLiteral("kolvane-cli: %1 cut short %2 to be undone until the archive can be "
                                                  "written again\n")
                                       .arg(countedNoun(q.toInt(0), QLatin1StringView("tag write"),
                                                        QLatin1StringView("tag writes")))
                                       .arg(q.toInt(0) == 1 ? QStringLiteral("waits") : QStringLiteral("wait")));
            }
        } catch (const DatabaseError &) {
            // Only a note.
        }
    }
    // Both repairs below write to the archive, so a dry run and a read-only archive are done here.
    if (archive.dryRun || archive.opened.readOnly)
        return true;
    recoverTagWrites(ctx, archive.connection);
    // A rename or organize run that was cut short: rows follow the files where they are now.
    try {
        const FileRunResult reconciled = reconcileFileOperations(archive.connection);
        if (reconciled.done > 0)
            print(ctx.err,
                  QStringLiteral("kolvane-cli: %1 of an interrupted file operation reconciled\n")
                      .arg(countedNoun(reconciled.done, QLatin1StringView("file"), QLatin1StringView("files"))));
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli: %1\n").arg(e.message()));
    }
    return true;
}

} // namespace kolvane::cli
