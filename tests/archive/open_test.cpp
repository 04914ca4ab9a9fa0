/*
 * Checks what openArchive does with whatever lies at a path: nothing, an empty file, a good
 * archive, a foreign or damaged file, a pipe, or an archive that is read-only, on a full disk or
 * locked. Most refusals are checked the same way: the bytes of the file and the listing of its
 * folder are taken before, the opening must throw a DatabaseError whose text names the path and
 * the reason, and both must be unchanged after. Many cases run once for each ArchiveAccess, since
 * the ways of opening may differ in what they allow but not in what they refuse.
 */
#include "archive/archiveopen.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"

#include "archivetestutil.h"
#include "recordingui.h"
#include "testsupport.h"

#include "archive/archivemaintenance.h"
#include "archive/recordaccess.h"
#include "fileops/fileoperations.h"
#include "tagedit/tagwritejournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Sorted by name so that two listings compare directly. A journal, -wal or -shm file left beside
// an archive shows up here, and QDir::System makes named pipes appear too.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Writing, reading, and reading without any change to the file; a refusal has to hold for all
// three.
const ArchiveAccess kAccesses[] = {ArchiveAccess::Write, ArchiveAccess::Read, ArchiveAccess::ReadAsItIs};

ArchiveOpenOptions withAccess(const QString &path, ArchiveAccess access)
{
    // Only the path is given, so the remaining options keep their defaults.
    ArchiveOpenOptions o{path};
    o.access = access;
    return o;
}

// The message openArchive raises for the path, or empty when it opens.
QString openingError(const QString &path, ArchiveAccess access, Connection &db)
{
    RecordingUi ui;
    try {
        openArchive(db, withAccess(path, access), ui);
    } catch (const DatabaseError &e) {
        // Checked here for every caller: a failed opening leaves the connection closed and no busy
        // state behind. These are EXPECT checks because the ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(ui.busyDepth, 0);
        return e.message();
    }
    return QString();
}

// An archive of `rows` rows in rollback-journal or write-ahead-log mode, closed.
void makeArchive(const QString &path, int rows, bool wal)
{
    Connection c;
    RecordingUi ui;
    // The path does not exist yet, so opening creates the archive, in write-ahead-log mode.
    openArchive(c, {path}, ui);
    for (int i = 1; i <= rows; ++i)
        appendRow(c, sampleRow(i));
    // The journal mode is stored in the file, so the archive is still in rollback mode when it is
    // opened again.
    if (!wal)
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

TEST(ArchiveOpen, CreatesANewArchiveFromTheSchema)
{
    QTemporaryDir dir;
    // Neither folder exists yet, so opening has to create both before the file.
    const QString path = dir.filePath(QStringLiteral("sub/folder/kolvane.db"));
    Connection db;
    RecordingUi ui;
    const ArchiveOpenResult r = openArchive(db, {path}, ui);
    EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
    EXPECT_TRUE(r.created);
    EXPECT_FALSE(r.fileDateColumnAdded);
    EXPECT_FALSE(r.rereadRequested);
    EXPECT_EQ(r.fileCount, 0);
    EXPECT_EQ(ui.fileCount, 0);
    // A new archive already has large enough pages, and their size is handed back to be stored.
    EXPECT_GE(r.indexPageSizeToStore, 1024);
    EXPECT_EQ(r.widths.title, 100);
    EXPECT_EQ(r.widths.driveLabel, 50);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_TRUE(ui.eventsStartingWith(QStringLiteral("message:")).isEmpty());

    const struct {
        const char *column;
        int width;
    } widths[] = {{"dPath", 230},   {"dDriveSerialNumber", 19}, {"dGenre", 25},
                  {"dEncoder", 50}, {"dCopyright", 50},         {"dLanguage", 25},
                  {"dLink", 100},   {"dDriveLetter", 1},        {"dMPEGEncoder", 15}};
    // No row has id 0 and none is needed: the declared widths and column names come from the
    // prepared statement.
    Statement q(db, QStringLiteral("select * from maindata where id = 0"));
    for (const auto &w : widths)
        EXPECT_EQ(q.columnWidth(q.columnIndex(QString::fromLatin1(w.column))), w.width) << w.column;
    for (const char *c : {"dYear", "dFileDate", "dDateAdded", "dTimeAdded", "dMPEGBitRate", "dLength", "dGroupId"})
        EXPECT_GE(q.columnIndex(QString::fromLatin1(c)), 0) << c;
    for (const char *table : {"SubColl", "SubCollD"}) {
        Statement t(db, QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)));
        EXPECT_TRUE(t.next());
    }

    // A file is archived once.
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber) values ('/a.mp3', 'ABCD1234')"));
    EXPECT_THROW(db.exec(
                     QStringLiteral("insert into maindata (dPath, dDriveSerialNumber) values ('/a.mp3', 'ABCD1234')")),
                 DatabaseError);
    // The same path on another disk is another file: the unique index covers path and disk
    // identifier together.
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber) values ('/a.mp3', 'ABCD1235')"));

    // Opening again finds it.
    db.close();
    RecordingUi ui2;
    const ArchiveOpenResult again = openArchive(db, {path}, ui2);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.fileCount, 2);
    EXPECT_EQ(ui2.fileCount, 2);
}

TEST(ArchiveOpen, AnEmptyFileBecomesANewArchive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    // SQLite takes a file of zero bytes for an empty database, so it holds nothing that could be
    // lost.
    writeFile(path, QByteArray());
    Connection db;
    RecordingUi ui;
    EXPECT_TRUE(openArchive(db, {path}, ui).created);
}

// Files that are not archives, read-only or locked: a clear error naming the file, nothing written.
TEST(ArchiveOpen, RefusesFilesItMustNotWriteAndLeavesThemAsTheyWere)
{
    QTemporaryDir dir;
    const QString notSqlite = dir.filePath(QStringLiteral("text.db"));
    // Far longer than the 100 bytes of an SQLite header, so it has to be refused for its content
    // and not its size.
    writeFile(notSqlite, QByteArray("These are my notes, not a database.\n").repeated(200));

    const QString otherDb = dir.filePath(QStringLiteral("other.db"));
    {
        Connection c;
        c.open(otherDb, Connection::OpenMode::ReadWriteCreate);
        // A sound database without the archive's table. Rollback mode keeps it to a single file,
        // so the listing below stays simple.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; CREATE TABLE notes (x); INSERT INTO notes VALUES (1)"));
    }

    const QString readOnly = dir.filePath(QStringLiteral("readonly.db"));
    {
        Connection c;
        RecordingUi ui;
        openArchive(c, {readOnly}, ui);
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // Done after the connection has closed, because creating the archive and changing its journal
    // mode both need to write.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const struct {
        QString path;
        const char *says;
    } cases[] = {
        {notSqlite, "not an SQLite database"},
        {otherDb, "not a Kolvane archive"},
        {readOnly, "read-only"},
        {dir.path(), "folder"},
    };
    for (const auto &c : cases) {
        // Taken anew for each case, so a file left behind is reported with the case that made it.
        const QStringList filesBefore = filesIn(dir.path());
        // One case is the folder itself, which has no bytes to compare.
        const QByteArray before = QFileInfo(c.path).isFile() ? readFile(c.path) : QByteArray();
        Connection db;
        RecordingUi ui;
        try {
            openArchive(db, {c.path}, ui);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const DatabaseError &e) {
            // The message shows the path with the platform's separators, so the expected text is
            // converted in the same way.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        }
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(ui.busyDepth, 0);
        if (QFileInfo(c.path).isFile()) {
            EXPECT_EQ(readFile(c.path), before) << c.path.toStdString();
        }
        EXPECT_EQ(filesIn(dir.path()), filesBefore) << c.path.toStdString();
    }
}

// A named pipe would block open() until a writer comes, a device is no archive: both are refused
// before anything opens them, by every kind of opening.
TEST(ArchiveOpen, WhatIsNotARegularFileIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("kolvane.db"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Should opening read the pipe, this writer lets it go on (to fail the expectations below).
    std::thread writer([&] {
        // Opening a pipe for writing blocks until somebody opens it for reading, so the thread
        // waits here while the refusals are checked.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    for (const QString &path : {fifo, QStringLiteral("/dev/null")}) {
        for (const ArchiveAccess access : kAccesses) {
            Connection db;
            // If the kind of file were not checked first, this call would open the pipe, release
            // the writer and then fail with another message.
            const QString error = openingError(path, access, db);
            EXPECT_TRUE(error.contains(QStringLiteral("\"%1\" is not a regular file").arg(path)))
                << error.toStdString();
        }
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("kolvane.db")});
    // Must come before join, or the writer would wait for ever. O_NONBLOCK lets this open return
    // at once, even if the writer has already gone.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK); // releases the writer
    writer.join();
    ::close(reader);
}

// Another program's database, a file cut short and one that is no database are refused by every
// kind of opening in the words that say so, looked at without writing: the file keeps every byte
// (also its journal mode) and nothing is left beside it.
TEST(ArchiveOpen, ForeignAndCutShortFilesAreRefusedWithoutAWrite)
{
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    {
        Connection c;
        c.open(foreign, Connection::OpenMode::ReadWriteCreate);
        // The table has the archive's name but not its columns, so the name alone must not be
        // enough to accept the file.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; CREATE TABLE maindata (name TEXT, value TEXT); "
                              "INSERT INTO maindata VALUES ('colour', 'blue')"));
    }
    const auto cutShort = [&](const QString &name, bool wal) {
        const QString path = dir.filePath(name);
        // The connection is closed inside makeArchive, so all rows are in the main file before it
        // is cut.
        makeArchive(path, 600, wal);
        QFile f(path);
        // The header still states the full number of pages while only half of the bytes are left.
        EXPECT_TRUE(f.resize(f.size() / 2));
        return path;
    };
    const QString cutRollback = cutShort(QStringLiteral("cut.db"), false);
    const QString cutWal = cutShort(QStringLiteral("cutwal.db"), true);
    const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
    // Starts with the 16 bytes that mark an SQLite file, followed by 200 bytes that form no valid
    // header. A check of the first bytes alone would let it through.
    writeFile(garbage, QByteArray("SQLite format 3").append('\0').append(QByteArray(200, '\xff')));

    const struct {
        QString path;
        const char *says;
    } cases[] = {
        {foreign, "is not a Kolvane archive: its table maindata, another program's, has no column id"},
        {cutRollback, "is damaged: the file is cut short"},
        {cutWal, "is damaged: the file is cut short"},
        {garbage, "is not a Kolvane archive: the file is not an SQLite database"},
    };
    for (const auto &c : cases) {
        for (const ArchiveAccess access : kAccesses) {
            // Taken for each way of opening as well, so a change is reported with the access that
            // caused it.
            const QStringList filesBefore = filesIn(dir.path());
            const QByteArray before = readFile(c.path);
            Connection db;
            const QString error = openingError(c.path, access, db);
            EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.says))) << error.toStdString();
            EXPECT_EQ(readFile(c.path), before) << c.path.toStdString();
            EXPECT_EQ(filesIn(dir.path()), filesBefore) << c.path.toStdString();
        }
    }
}

// An archive that cannot be written: a reader opens it read-only and reads every row, nothing
// beside it or in it changes; a writer is told that it is read-only (or the disk full) and why.
TEST(ArchiveOpen, AnArchiveThatCannotBeWrittenIsReadAsItIsAndWritersAreToldWhy)
{
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount read-only and full file systems in a private mount namespace";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    // A space, #, ? and % have a meaning in a URI and must be encoded there: a bare ? would end
    // the path, and %20 would be read as a space.
    const QString bound = dir.filePath(QStringLiteral("bound é #?%20")); // read through a URI
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString locked = dir.filePath(QStringLiteral("locked"));
    for (const QString &d : {source, bound, full, locked})
        ASSERT_TRUE(QDir().mkpath(d));
    // Written through source, whose mount stays writable; the tests open the same file through
    // bound.
    makeArchive(source + QStringLiteral("/kolvane.db"), 30, true);
    ASSERT_EQ(::mount(QFile::encodeName(source).constData(), QFile::encodeName(bound).constData(), nullptr, MS_BIND,
                      nullptr),
              0);
    // Linux ignores the read-only flag in the call that creates a bind mount, so a second call has
    // to set it.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(bound).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr),
              0);
    // Small, so that it can be filled quickly; the archive is made before the filling, while there
    // is still room.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=4m"), 0);
    makeArchive(full + QStringLiteral("/kolvane.db"), 30, true);
    fillDisk(full);
    // Rollback mode, so this case has only the permissions of the file against it.
    makeArchive(locked + QStringLiteral("/kolvane.db"), 30, false);
    QFile::setPermissions(locked + QStringLiteral("/kolvane.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    const struct {
        QString folder;
        const char *why; // as the reader is told, and in the writer's message
        const char *writerSays;
    } cases[] = {
        {bound, "the file system that holds it is mounted read-only", "is read-only"},
        {full, "the disk that holds it is full", "The disk that holds the archive"},
        {locked, "the file is read-only", "is read-only"},
    };
    for (const auto &c : cases) {
        const QString path = c.folder + QStringLiteral("/kolvane.db");
        const QStringList filesBefore = filesIn(c.folder);
        const QByteArray before = readFile(path);
        for (const ArchiveAccess access : {ArchiveAccess::Read, ArchiveAccess::ReadAsItIs}) {
            Connection db;
            RecordingUi ui;
            // Declared outside the try block because the checks after it need the result.
            ArchiveOpenResult r;
            try {
                r = openArchive(db, withAccess(path, access), ui);
            } catch (const DatabaseError &e) {
                ADD_FAILURE() << e.message().toStdString();
                // There is no open archive to check, so the loop goes on with the next access.
                continue;
            }
            EXPECT_TRUE(r.readOnly);
            EXPECT_TRUE(db.isReadOnly());
            // The reason and the file count are demanded of Read only; both kinds of reader must
            // still deliver all 30 rows and the column widths.
            if (access == ArchiveAccess::Read) {
                EXPECT_EQ(r.readOnlyReason, QString::fromLatin1(c.why)) << path.toStdString();
                EXPECT_EQ(r.fileCount, 30);
            }
            EXPECT_EQ(dumpRows(db).size(), 30);
            EXPECT_EQ(r.widths.title, 100);
        }
        Connection db;
        const QString error = openingError(path, ArchiveAccess::Write, db);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.writerSays))) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        // The reader's reason is also part of the writer's message for the bound and locked cases.
        // The reason for the full disk does not contain "read-only", so there only writerSays is
        // compared.
        if (QByteArray(c.why).contains("read-only")) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.why))) << error.toStdString();
        }
        EXPECT_EQ(readFile(path), before);
        // Holds after two readers and one refused writer, so none of them left a file beside the
        // archive.
        EXPECT_EQ(filesIn(c.folder), filesBefore) << path.toStdString();
    }
    ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
}

// While another program holds the write lock, opening and the start-up recovery need none: rows
// the other program queued for the text index wait for the next write, and there is nothing to
// undo or reconcile.
TEST(ArchiveOpen, OpeningTakesNoWriteLockWhileAnotherProgramWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    makeArchive(path, 20, true);
    {
        Connection c; // learns the rows' volume
        RecordingUi ui;
        // The rows were appended without their volume being recorded. Without this extra opening,
        // the ones below would have that to write and would run into the lock.
        openArchive(c, {path}, ui);
    }
    Connection other;
    other.open(path);
    // Committed at once, so the openings below see this row.
    other.exec(QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber) VALUES ('/queued.mp3', 'ABCD1234')"));
    // BEGIN IMMEDIATE takes the write lock and keeps it until the COMMIT at the end; the row stays
    // invisible to the others until then.
    other.exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO maindata (dPath, dDriveSerialNumber) VALUES ('/held.mp3', "
                              "'ABCD1234')"));
    for (const ArchiveAccess access : kAccesses) {
        Connection db;
        RecordingUi ui;
        ArchiveOpenOptions options = withAccess(path, access);
        // Short, so an opening that does need the lock fails quickly instead of waiting out the
        // default time.
        options.busyTimeoutMs = 100;
        try {
            const ArchiveOpenResult r = openArchive(db, options, ui);
            // Write and Read must not fall back to read-only because of the lock; ReadAsItIs may
            // report either.
            EXPECT_FALSE(r.readOnly && access != ArchiveAccess::ReadAsItIs);
            EXPECT_TRUE(recoverUnfinishedTagWrites(db).messages.isEmpty());
            EXPECT_EQ(reconcileFileOperations(db).done, 0);
            // 20 rows and the queued one make 21; the held row is not committed and must not be
            // counted.
            EXPECT_EQ(countArchiveFiles(db), 21);
        } catch (const DatabaseError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    other.exec(QStringLiteral("COMMIT"));
}

TEST(ArchiveOpen, AnArchiveLockedByAnotherProgramIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection c;
        RecordingUi ui;
        openArchive(c, {path}, ui);
        // In rollback mode an exclusive lock shuts out readers too, whereas write-ahead logging
        // would let them in.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // Another program holds the file locked exclusively (rollback journal, exclusive locking).
    Connection other;
    other.open(path, Connection::OpenMode::ReadWrite);
    // BEGIN EXCLUSIVE takes the lock at once, and the open transaction holds it while openArchive
    // tries.
    other.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                              "INSERT INTO maindata (dPath, dDriveSerialNumber) VALUES ('/x.mp3', '1')"));
    Connection db;
    RecordingUi ui;
    try {
        openArchive(db, {path, -1, 200}, ui);
        ADD_FAILURE() << "opened a locked archive";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(path));
    }
    EXPECT_FALSE(db.isOpen());
    other.exec(QStringLiteral("COMMIT"));
    // The commit alone is not enough: with locking_mode EXCLUSIVE the connection keeps its file
    // lock until it is closed or leaves that mode.
    other.close();

    // Another program reads the archive in rollback-journal mode: it can be looked at, but not
    // switched to write-ahead logging until the reader is done.
    {
        Connection c;
        c.open(path);
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Connection reader;
    reader.open(path, Connection::OpenMode::ReadOnly);
    // A plain BEGIN takes no lock yet; the first row read below takes the shared one.
    reader.exec(QStringLiteral("BEGIN"));
    {
        Statement read(reader, QStringLiteral("select count(*) from maindata"));
        // From here the reader holds its shared lock. Others can read the file, but the change to
        // write-ahead logging needs it exclusively.
        ASSERT_TRUE(read.next());
        try {
            openArchive(db, {path, -1, 200}, ui);
            ADD_FAILURE() << "opened an archive it could not switch to its journal mode";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("locked by another program"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(path));
        }
        EXPECT_FALSE(db.isOpen());
    }
    // Runs after the block has destroyed the reading statement, and gives up the shared lock.
    reader.exec(QStringLiteral("COMMIT"));
    reader.close();

    RecordingUi ui2;
    // The one row is /x.mp3, which the first locker committed. The same Connection opens normally
    // after two failed attempts.
    EXPECT_EQ(openArchive(db, {path}, ui2).fileCount, 1);
}

} // namespace
