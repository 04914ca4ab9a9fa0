#include "archive/archiveopen.h"

#include "archive/archivemaintenance.h"
#include "archive/archiverepair.h"
#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/archiveupgrades.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QDir>
#include <QFileInfo>

#include <QSet>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Less free space than this counts as a full disk: the write-ahead log's index alone takes 32 KiB.
constexpr qint64 kLeastFreeBytes = 64 * 1024;

// Why the archive (existing or to be created) cannot be written now; empty when it can. code is
// SQLITE_READONLY or SQLITE_FULL. Looked at without writing anything.
struct WriteBlock {
    QString reason;
    int code = 0;
    bool blocked() const { return code != 0; }
    // Nothing can write the archive at all, so it can be read as it is, without locks.
    bool nothingWrites = false;
};

WriteBlock writeBlock(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray dir = QFile::encodeName(folder);
    struct statvfs fs {
    };
    const bool haveFs = ::statvfs(dir.constData(), &fs) == 0;
    if (haveFs && (fs.f_flag & ST_RDONLY))
        return {QStringLiteral("the file system that holds it is mounted read-only"), SQLITE_READONLY, true};
    // The write-ahead log and its index lie beside the archive: the folder must take new files.
    if (::access(dir.constData(), W_OK) != 0)
        return {QStringLiteral("the folder \"%1\" is read-only").arg(nativePath(folder)), SQLITE_READONLY, true};
    if (QFileInfo::exists(path) && isReadOnlyFile(path))
        return {QStringLiteral("the file is read-only"), SQLITE_READONLY, false};
    // Some file systems (FUSE, network ones) report no sizes at all: not full.
    if (haveFs && fs.f_blocks > 0) {
        const qint64 blocks = qint64(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail);
        if (blocks * qint64(fs.f_frsize) < kLeastFreeBytes)
            return {QStringLiteral("the disk that holds it is full"), SQLITE_FULL, true};
    }
    return {};
}

// What the first 100 bytes of an SQLite database say, read without SQLite, so that a file that
// is not one is never given to it (SQLite would switch it to its journal mode or leave files
// beside it).
struct FileHeader {
    bool empty = false;      // a file of 0 bytes: a new archive
    bool walMode = false;    // the database uses a write-ahead log
    QString notDatabase;     // why the file is no SQLite database, or empty
    qint64 expectedSize = 0; // the size the header gives (0 when it gives none)
    qint64 size = 0;
};

quint32 bigEndian(const unsigned char *p, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

FileHeader readHeader(const QString &path)
{
    FileHeader h;
    // O_NONBLOCK: should the path have become a named pipe since it was looked at, open() still
    // returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        h.notDatabase = QString::fromLocal8Bit(std::strerror(errno));
        return h;
    }
    struct stat st {
    };
    unsigned char b[100] = {};
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        h.size = st.st_size;
        while (got < ssize_t(sizeof b)) {
            const ssize_t n = ::pread(fd, b + got, sizeof b - size_t(got), got);
            if (n <= 0)
                break;
            got += n;
        }
    } else {
        h.notDatabase = QStringLiteral("it is not a regular file");
    }
    ::close(fd);
    if (!h.notDatabase.isEmpty())
        return h;
    if (h.size == 0) {
        h.empty = true;
        return h;
    }
    static const char kMagic[] = "SQLite format 3";
    if (got < ssize_t(sizeof b) || std::memcmp(b, kMagic, sizeof kMagic) != 0) {
        h.notDatabase = QStringLiteral("the file is not an SQLite database");
        return h;
    }
    const quint32 rawPageSize = bigEndian(b + 16, 2);
    const quint32 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        h.notDatabase = QStringLiteral("the file is not an SQLite database");
        return h;
    }
    h.walMode = b[18] == 2 || b[19] == 2;
    // The page count in the header is valid when the change counter matches the version it was
    // written with.
    if (bigEndian(b + 24, 4) == bigEndian(b + 92, 4))
        h.expectedSize = qint64(bigEndian(b + 28, 4)) * pageSize;
    return h;
}

qint64 fileSize(const QString &path)
{
    const QFileInfo f(path);
    return f.exists() ? f.size() : -1;
}

// A write-ahead log with frames in it: the archive's newest rows may lie there alone.
bool hasLoggedFrames(const QString &path)
{
    return fileSize(path + QStringLiteral("-wal")) > 0;
}

// What keeps the archive from being written, found out only by trying: SQLite's error code.
WriteBlock foundBlock(const QString &path, int code)
{
    const WriteBlock seen = writeBlock(path);
    if (seen.blocked())
        return seen;
    return {code == SQLITE_FULL ? QStringLiteral("the disk that holds it is full")
                                : QStringLiteral("it cannot be written"),
            code, false};
}

QString notArchiveText(const QString &path, const QString &why)
{
    return QStringLiteral("\"%1\" is not a Kolvane archive: %2.").arg(nativePath(path), why);
}

QString cutShortText(const QString &path, qint64 size, qint64 expected)
{
    return QStringLiteral("The archive \"%1\" is damaged: the file is cut short (%2 of %3 bytes), as an unfinished "
                          "copy or a full disk leaves it. Restore it from a copy.")
        .arg(nativePath(path))
        .arg(size)
        .arg(expected);
}

enum class Shape { Empty, Archive };

// The columns every archive has had; the upgrades add the others.
const QStringList &requiredColumns()
{
    static const QStringList columns = QStringLiteral(
                                           "id dTitle dArtist dAlbum dComment dComposer dGenre dEncoder dCopyright "
                                           "dLanguage dLink dYear dTrack dPath dDriveSerialNumber dDriveLabel "
                                           "dDriveLetter dDriveType dFormat dFileSize dLength dMPEGVersion dMPEGLayer "
                                           "dMPEGBitrate dMPEGFrequency dChannelMode dMPEGFrames dMPEGEmphasis "
                                           "dMPEGCRC dMPEGCopyright dMPEGOriginal dMPEGEncoder dGroupId dDateAdded")
                                           .split(QLatin1Char(' '));
    return columns;
}

// The files SQLite keeps beside a database in WAL mode.
QStringList sideFiles(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

// Looks at an existing file through a read-only connection, so nothing is written to a file that
// turns out not to be an archive. The write-ahead log files a read-only connection makes beside a
// database in WAL mode are removed again when the file is refused (only those it made, and only
// while the log is empty).
Shape inspectExisting(const QString &path, int busyTimeoutMs, Connection::OpenMode mode)
{
    QStringList madeHere;
    for (const QString &f : sideFiles(path)) {
        if (!QFileInfo::exists(f))
            madeHere.append(f);
    }
    const auto removeMadeHere = [&] {
        if (fileSize(path + QStringLiteral("-wal")) > 0)
            return;
        for (const QString &f : madeHere)
            QFile::remove(f);
    };
    Connection probe;
    try {
        probe.open(path, mode, busyTimeoutMs);
        if (archiveschema::isEmptyDatabase(probe))
            return Shape::Empty;
        if (!archiveschema::hasTable(probe, QStringLiteral("maindata")))
            throw DatabaseError(
                notArchiveText(path, QStringLiteral("it is an SQLite database without the table maindata")));
        QStringList lacking;
        {
            Statement q(probe, QStringLiteral("SELECT name FROM pragma_table_info('maindata')"));
            QSet<QString> have;
            while (q.next())
                have.insert(q.toText(0).toUpper());
            for (const QString &c : requiredColumns()) {
                if (!have.contains(c.toUpper()))
                    lacking.append(c);
            }
        }
        if (!lacking.isEmpty())
            throw DatabaseError(
                notArchiveText(path, QStringLiteral("its table maindata, another program's, has no column %1")
                                         .arg(lacking.mid(0, 3).join(QStringLiteral(", ")))));
        return Shape::Archive;
    } catch (const DatabaseError &e) {
        probe.close();
        removeMadeHere();
        throw DatabaseError(archiveOpenErrorText(e, path), e.extendedCode());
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

// An archive that cannot be written (or is to be read as it is), opened read-only: without
// upgrades or repairs. A database in WAL mode needs the log's index beside it, which a read-only
// connection makes or joins; where it cannot be made and nothing can write the archive, it is read
// as it is (immutable), which is right while its log holds nothing.
void openReadOnly(Connection &connection, const ArchiveOpenOptions &options, const FileHeader &header,
                  const WriteBlock &block, ArchiveUi &ui, ArchiveOpenResult &result)
{
    const QString &path = options.path;
    Connection::OpenMode mode = Connection::OpenMode::ReadOnly;
    if (header.walMode && block.nothingWrites && !QFileInfo::exists(path + QStringLiteral("-shm"))) {
        if (hasLoggedFrames(path))
            throw DatabaseError(archiveReadOnlyText(path, block.reason)
                                    + QStringLiteral(" Its newest changes wait in \"%1-wal\", which cannot be read "
                                                     "without \"%1-shm\" beside it.")
                                          .arg(nativePath(path)),
                                block.code);
        mode = Connection::OpenMode::Immutable;
    }
    inspectExisting(path, options.busyTimeoutMs, mode);
    try {
        connection.open(path, mode, options.busyTimeoutMs);
        if (options.access != ArchiveAccess::ReadAsItIs) {
            // Damaged indexes cannot be rebuilt here: said, not hidden.
            if (!testArchive(connection, ui, TestMode::Silent, openingTestDepth(path, options.test)))
                throw DatabaseError(QStringLiteral("The archive \"%1\" is damaged (its indexes report errors) and "
                                                   "cannot be repaired while it is read-only (%2).")
                                        .arg(nativePath(path), block.reason),
                                    SQLITE_CORRUPT);
            result.fileCount = updateFileCount(connection, ui);
            if (options.storedIndexPageSize < 1) {
                const int size = archivePageSize(connection);
                result.indexPageSizeToStore = size >= 513 ? size : -1;
            }
        }
        // Keys another program left stale, or an archive of an earlier version without them, are
        // computed as they are read.
        sortkeys::viewCurrentKeys(connection);
        result.widths = readColumnWidths(connection, ui);
    } catch (const DatabaseError &e) {
        connection.close();
        if (e.code() == SQLITE_CORRUPT && e.message().contains(nativePath(path)))
            throw;
        throw DatabaseError(archiveOpenErrorText(e, path), e.extendedCode());
    }
    result.readOnly = true;
    result.readOnlyReason = block.reason;
}

// The test, repair, upgrades and reads of an archive connected for writing.
void runOpeningSteps(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui, TestDepth depth,
                     ArchiveOpenResult &result);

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

QString archiveReadOnlyText(const QString &path, const QString &reason)
{
    return QStringLiteral("The archive \"%1\" is read-only (%2); Kolvane needs to write to it.")
        .arg(nativePath(path), reason.isEmpty() ? QStringLiteral("it cannot be written") : reason);
}

QString archiveDiskFullText(const QString &path)
{
    return QStringLiteral("The disk that holds the archive \"%1\" is full; free some space on it and try again.")
        .arg(nativePath(path));
}

QString archiveOpenErrorText(const DatabaseError &e, const QString &path)
{
    // Texts of this layer already say what happened and name the file.
    if (e.message().contains(nativePath(path)))
        return e.message();
    switch (e.code()) {
    case SQLITE_NOTADB:
        return notArchiveText(path, QStringLiteral("the file is not an SQLite database"));
    case SQLITE_CORRUPT:
        return QStringLiteral("The archive \"%1\" is damaged: %2.").arg(nativePath(path), e.message());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The archive \"%1\" is locked by another program; close it and try again.")
            .arg(nativePath(path));
    case SQLITE_READONLY:
        return archiveReadOnlyText(path, writeBlock(path).reason);
    case SQLITE_FULL:
        return archiveDiskFullText(path);
    case SQLITE_IOERR:
        if (writeBlock(path).code == SQLITE_FULL)
            return archiveDiskFullText(path);
        break;
    default:
        break;
    }
    return QStringLiteral("Cannot open the archive \"%1\": %2").arg(nativePath(path), e.message());
}

ArchiveOpenResult openArchive(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui)
{
    ArchiveOpenResult result;
    const QString &path = options.path;
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("No archive file is given."));
    BusyScope busy(ui);

    // Looked at before anything opens it: opening a named pipe would wait for a writer forever,
    // and a device is no place for an archive.
    struct stat st {
    };
    const QByteArray file = QFile::encodeName(path);
    const bool exists = ::stat(file.constData(), &st) == 0;
    if (!exists) {
        struct stat link {
        };
        if (::lstat(file.constData(), &link) == 0)
            throw DatabaseError(QStringLiteral("The archive \"%1\" is a broken link.").arg(nativePath(path)));
        if (options.access == ArchiveAccess::ReadAsItIs)
            throw DatabaseError(QStringLiteral("There is no archive at \"%1\".").arg(nativePath(path)),
                                SQLITE_CANTOPEN);
    } else if (S_ISDIR(st.st_mode)) {
        throw DatabaseError(QStringLiteral("The archive \"%1\" is a folder, not a file.").arg(nativePath(path)));
    } else if (!S_ISREG(st.st_mode)) {
        const QString kind = S_ISFIFO(st.st_mode)                         ? QStringLiteral("a named pipe")
                             : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("a device")
                             : S_ISSOCK(st.st_mode)                       ? QStringLiteral("a socket")
                                                                          : QStringLiteral("no plain file");
        throw DatabaseError(
            QStringLiteral("The archive \"%1\" is not a regular file (it is %2).").arg(nativePath(path), kind));
    }

    FileHeader header;
    if (exists) {
        header = readHeader(path);
        if (!header.notDatabase.isEmpty())
            throw DatabaseError(notArchiveText(path, header.notDatabase), SQLITE_NOTADB);
        if (header.expectedSize > header.size && !hasLoggedFrames(path))
            throw DatabaseError(cutShortText(path, header.size, header.expectedSize), SQLITE_CORRUPT);
        if (header.empty && options.access == ArchiveAccess::ReadAsItIs)
            throw DatabaseError(
                QStringLiteral("There is no archive at \"%1\" (the file is empty).").arg(nativePath(path)),
                SQLITE_CANTOPEN);
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseError(QStringLiteral("Cannot create the archive folder \"%1\".").arg(nativePath(folder)));
    }

    const WriteBlock block = writeBlock(path);
    if (options.access == ArchiveAccess::ReadAsItIs
        || (block.blocked() && exists && !header.empty && options.access == ArchiveAccess::Read)) {
        openReadOnly(connection, options, header, block, ui, result);
        return result;
    }
    if (block.blocked()) {
        throw DatabaseError(block.code == SQLITE_FULL ? archiveDiskFullText(path)
                                                      : archiveReadOnlyText(path, block.reason),
                            block.code);
    }

    const TestDepth depth = openingTestDepth(path, options.test);
    try {
        const Shape shape = exists && !header.empty
                                ? inspectExisting(path, options.busyTimeoutMs, Connection::OpenMode::ReadOnly)
                                : Shape::Empty;
        try {
            connection.open(path, exists ? Connection::OpenMode::ReadWrite : Connection::OpenMode::ReadWriteCreate,
                            options.busyTimeoutMs);
            if (shape == Shape::Empty)
                createIfEmpty(connection, result);
            if (connection.isReadOnly())
                throw DatabaseError(archiveReadOnlyText(path, QString()), SQLITE_READONLY);
        } catch (const DatabaseError &e) {
            connection.close();
            throw DatabaseError(archiveOpenErrorText(e, path), e.extendedCode());
        }
    } catch (const DatabaseError &e) {
        // Found out only by trying (a read-only bind of the file, say): a reader reads it as it is.
        const int code = e.code();
        if (options.access == ArchiveAccess::Read && exists && !header.empty
            && (code == SQLITE_READONLY || code == SQLITE_FULL || code == SQLITE_IOERR)) {
            openReadOnly(connection, options, header, foundBlock(path, code), ui, result);
            return result;
        }
        throw;
    }

    try {
        runOpeningSteps(connection, options, ui, depth, result);
    } catch (const DatabaseError &e) {
        // A repair or upgrade that found the disk full or the archive read-only: a reader reads
        // the archive as it is; a writer is told what happened.
        const int code = e.code();
        if (code != SQLITE_FULL && code != SQLITE_READONLY && code != SQLITE_IOERR)
            throw;
        connection.close();
        if (options.access != ArchiveAccess::Read)
            throw DatabaseError(archiveOpenErrorText(e, path), e.extendedCode());
        result = ArchiveOpenResult();
        openReadOnly(connection, options, readHeader(path), foundBlock(path, code), ui, result);
    }
    return result;
}

namespace {

void runOpeningSteps(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui, TestDepth depth,
                     ArchiveOpenResult &result)
{
    if (!testArchive(connection, ui, TestMode::ReportAndRepair, depth)) {
        result.indexesRepaired = true;
        if (!testArchive(connection, ui, TestMode::Silent)) {
            ui.showError(stillDamagedText());
            result.status = ArchiveOpenResult::Status::StillDamaged;
            return;
        }
    }
    result.indexPageSizeToStore = checkIndexPageSize(connection, ui, options.storedIndexPageSize);
    const archiveupgrades::UpgradeResult upgraded = archiveupgrades::upgrade(connection, ui);
    result.pathColumnWidened = upgraded.pathColumnWidened;
    result.diskIdColumnWidened = upgraded.diskIdColumnWidened;
    result.fileDateColumnAdded = upgraded.fileDateColumnAdded;
    result.rereadRequested = upgraded.rereadRequested;
    // Not upgrades: what other programs may have changed since the last opening (indexes dropped,
    // texts changed).
    archiveupgrades::addSearchIndexes(connection, ui);
    sortkeys::healAtOpening(connection);
    knownvolumes::ensureTable(connection);
    result.widths = readColumnWidths(connection, ui);
    result.fileCount = updateFileCount(connection, ui);
}

} // namespace

} // namespace kolvane
