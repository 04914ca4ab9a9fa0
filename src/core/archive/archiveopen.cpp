/*
 * Brings an archive to the state in which the program can work with it. openArchive first judges
 * the path by the file system, then looks inside through a separate read-only connection, and only
 * then opens the caller's connection for writing. Engine errors up to that point pass through
 * throwOpenError, which puts the file name into the message; errors of the later tests and
 * upgrades propagate as they come. The findings of the steps are gathered in one
 * ArchiveOpenResult, which the caller gets only when nothing threw.
 */
#include "archive/archiveopen.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// True when the file must not be written: no write permission, or (for a user who could write
// anyway, such as root) no write bit at all, which says the owner made it read-only.
bool isReadOnlyFile(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    // access() also fails when the file cannot be reached at all, and that counts as read-only
    // too.
    if (::access(file.constData(), W_OK) != 0)
        return true;
    struct stat st {
    };
    if (::stat(file.constData(), &st) != 0)
        return true;
    // For example, mode 0444 has no write bit and is read-only even for root, while 0644 keeps the
    // owner's bit and passes.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

enum class Shape { Empty, Archive };

// An engine error met while opening, as a message that names the file.
[[noreturn]] void throwOpenError(const DatabaseError &e, const QString &path)
{
    switch (e.code()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DatabaseError(QStringLiteral("\"%1\" is not a Kolvane archive: the file is not an SQLite database.")
                                .arg(nativePath(path)),
                            e.extendedCode());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DatabaseError(QStringLiteral("The archive \"%1\" is locked by another program; close it and try again.")
                                .arg(nativePath(path)),
                            e.extendedCode());
    // Code 0 is SQLITE_OK: no engine call failed, so the error goes on as it was thrown.
    case 0:
        throw e;
    default:
        // A message that already holds the path goes on unchanged, so that the file is not named
        // twice.
        if (e.message().contains(nativePath(path)))
            throw e;
        // Both values go in with one arg() call; with chained calls a "%2" inside the path would
        // be taken for the placeholder.
        throw DatabaseError(QStringLiteral("Cannot open the archive \"%1\": %2").arg(nativePath(path), e.message()),
                            e.extendedCode());
    }
}

// Looks at an existing file through a read-only connection, so nothing is written to a file that
// turns out not to be an archive.
Shape inspectExisting(const QString &path, int busyTimeoutMs)
{
    Connection probe;
    try {
        probe.open(path, Connection::OpenMode::ReadOnly, busyTimeoutMs);
        // An empty database has no maindata either, so this test must come first, or a zero-byte
        // file would be refused. SQLite may read the file header only with the first query, so a
        // foreign file can fail here instead of in open().
        if (archiveschema::isEmptyDatabase(probe))
            return Shape::Empty;
        if (!archiveschema::hasTable(probe, QStringLiteral("maindata")))
            throw DatabaseError(
                QStringLiteral("\"%1\" is an SQLite database but not a Kolvane archive (it has no table maindata).")
                    .arg(nativePath(path)));
        return Shape::Archive;
    } catch (const DatabaseError &e) {
        throwOpenError(e, path);
    }
}

// Asks again inside the transaction whether the database is empty, because another process may
// have created the tables since the probe; then nothing is run and created stays false.
// createSchema() does not fit here, since it opens a transaction of its own.
void createIfEmpty(Connection &connection, ArchiveOpenResult &result)
{
    Transaction t(connection);
    if (archiveschema::isEmptyDatabase(connection)) {
        for (const QString &sql : archiveschema::createStatements())
            connection.exec(sql);
        result.created = true;
    }
    t.commit();
}

} // namespace

QString archiveFilePath(const QString &archiveFolder)
{
    return QDir(archiveFolder).filePath(QString::fromLatin1(kArchiveFileName));
}

QString stillDamagedText()
{
    return QStringLiteral("There are still errors reported. Try to delete index files manually (\".adi\" and \".ai\" "
                          "files and restart Kolvane.");
}

ArchiveOpenResult openArchive(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui)
{
    ArchiveOpenResult result;
    const QString &path = options.path;
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("No archive file is given."));
    const QFileInfo info(path);
    BusyScope busy(ui);
    // Must be determined before the first connection: SQLite clears a leftover write-ahead log
    // away when the last connection closes, and with it the sign of an unclean end.
    const TestDepth depth = openingTestDepth(path);

    // exists() follows links and is false for a broken one, so isSymLink() is needed to keep such
    // a path out of the creating branch.
    if (info.exists() || info.isSymLink()) {
        if (info.isDir())
            throw DatabaseError(QStringLiteral("The archive \"%1\" is a folder, not a file.").arg(nativePath(path)));
        if (!info.exists())
            throw DatabaseError(QStringLiteral("The archive \"%1\" is a broken link.").arg(nativePath(path)));
        if (isReadOnlyFile(path))
            throw DatabaseError(
                QStringLiteral("The archive \"%1\" is read-only; Kolvane needs to write to it.").arg(nativePath(path)),
                SQLITE_READONLY);
        const Shape shape = inspectExisting(path, options.busyTimeoutMs);
        try {
            connection.open(path, Connection::OpenMode::ReadWrite, options.busyTimeoutMs);
            if (shape == Shape::Empty)
                createIfEmpty(connection, result);
        } catch (const DatabaseError &e) {
            connection.close();
            throwOpenError(e, path);
        }
    } else {
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseError(QStringLiteral("Cannot create the archive folder \"%1\".").arg(nativePath(folder)));
        try {
            connection.open(path, Connection::OpenMode::ReadWriteCreate, options.busyTimeoutMs);
            createIfEmpty(connection, result);
        } catch (const DatabaseError &e) {
            connection.close();
            throwOpenError(e, path);
        }
    }
    // SQLite may fall back to reading only when it cannot open a file for writing, so a successful
    // open() does not prove write access.
    if (connection.isReadOnly()) {
        connection.close();
        throw DatabaseError(
            QStringLiteral("The archive \"%1\" is read-only; Kolvane needs to write to it.").arg(nativePath(path)),
            SQLITE_READONLY);
    }

    if (!testArchive(connection, ui, TestMode::ReportAndRepair, depth)) {
        result.indexesRepaired = true;
        // The second test uses the default depth, Full, even when the first was Quick. If it
        // fails, no upgrade runs and the later fields of the result keep their defaults.
        if (!testArchive(connection, ui, TestMode::Silent)) {
            ui.showError(stillDamagedText());
            result.status = ArchiveOpenResult::Status::StillDamaged;
            return result;
        }
    }
    result.indexPageSizeToStore = checkIndexPageSize(connection, ui, options.storedIndexPageSize);
    result.pathColumnWidened = widenPathColumn(connection, ui);
    result.diskIdColumnWidened = widenDiskIdColumn(connection, ui);
    // Looked up before the upgrade, because a false from addFileDateColumn can mean either that
    // the column was there or that the user declined the re-read.
    const bool hadFileDate = hasMaindataColumn(connection, QStringLiteral("dFileDate"));
    result.rereadRequested = addFileDateColumn(connection, ui);
    result.fileDateColumnAdded = !hadFileDate;
    addFileTrackingStructure(connection);
    moveIndexesToOwnUpper(connection, ui);
    addSearchIndexes(connection, ui);
    // Needed for a new archive too: createStatements() does not contain the journal tables.
    archiveschema::createFileOperationJournal(connection);
    knownvolumes::ensureTable(connection);
    result.widths = readColumnWidths(connection, ui);
    result.fileCount = updateFileCount(connection, ui);
    return result;
}

} // namespace kolvane
