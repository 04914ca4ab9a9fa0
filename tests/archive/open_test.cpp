/*
 * Runs openArchive on files in temporary folders and checks the result, the calls on a RecordingUi
 * and what is left on disk. The first two tests begin with no file or an empty one and expect a
 * new archive. The others begin with files that must be refused and expect a DatabaseError that
 * names the path, with the connection closed again. The locking test uses one connection for its
 * refused attempts and for the final opening, so a refusal must leave it fit for another try.
 */
#include "archive/archiveopen.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"

#include "archivetestutil.h"
#include "recordingui.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ArchiveOpen, CreatesANewArchiveFromTheSchema)
{
    QTemporaryDir dir;
    // The folders sub and sub/folder do not exist yet, so openArchive has to make them before
    // SQLite can create the file.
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
    EXPECT_GE(r.indexPageSizeToStore, 1024);
    EXPECT_EQ(r.widths.title, 100);
    EXPECT_EQ(r.widths.driveLabel, 50);
    // beginBusy raises the depth and endBusy lowers it, so 0 means the calls were balanced.
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_TRUE(ui.eventsStartingWith(QStringLiteral("message:")).isEmpty());

    const struct {
        const char *column;
        int width;
    } widths[] = {{"dPath", 230},   {"dDriveSerialNumber", 19}, {"dGenre", 25},
                  {"dEncoder", 50}, {"dCopyright", 50},         {"dLanguage", 25},
                  {"dLink", 100},   {"dDriveLetter", 1},        {"dMPEGEncoder", 15}};
    // A new archive has no row with id 0, but none is needed: column names and widths belong to
    // the prepared statement and can be read without a step.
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
    // One digit of the serial number differs, so the same path counts as another file. The refused
    // insert added nothing, which leaves two rows, the count expected after reopening.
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
    // SQLite itself takes a file of zero bytes for an empty database; here it must also count as
    // created and not be refused as foreign.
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
    writeFile(notSqlite, QByteArray("These are my notes, not a database.\n").repeated(200));

    const QString otherDb = dir.filePath(QStringLiteral("other.db"));
    {
        Connection c;
        c.open(otherDb, Connection::OpenMode::ReadWriteCreate);
        // A valid SQLite database with a table of its own, so only its contents can tell that it
        // is no archive.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; CREATE TABLE notes (x); INSERT INTO notes VALUES (1)"));
    }

    const QString readOnly = dir.filePath(QStringLiteral("readonly.db"));
    {
        Connection c;
        RecordingUi ui;
        openArchive(c, {readOnly}, ui);
        // Write-ahead mode is recorded in the database file and outlasts the connection. Going
        // back to a rollback journal leaves one self-contained file for the read-only case.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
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
        // Taken anew for each case, so that a journal or log file left behind by a refused opening
        // shows up as an additional name.
        const QStringList filesBefore = filesIn(dir.path());
        const QByteArray before = QFileInfo(c.path).isFile() ? readFile(c.path) : QByteArray();
        Connection db;
        RecordingUi ui;
        try {
            openArchive(db, {c.path}, ui);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const DatabaseError &e) {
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

TEST(ArchiveOpen, AnArchiveLockedByAnotherProgramIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection c;
        RecordingUi ui;
        openArchive(c, {path}, ui);
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // Another program holds the file locked exclusively (rollback journal, exclusive locking).
    Connection other;
    other.open(path, Connection::OpenMode::ReadWrite);
    // The insert stays uncommitted until the COMMIT further down. With a rollback journal, BEGIN
    // EXCLUSIVE keeps other connections from reading as well as writing, so openArchive cannot
    // even look at the schema.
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
    // BEGIN alone takes no lock in SQLite; the shared lock comes with the first step of the select
    // below. Changing to write-ahead logging needs the file exclusively, which that lock prevents.
    reader.exec(QStringLiteral("BEGIN"));
    {
        // The block ends the statement before the COMMIT, since an unfinished select would go on
        // holding its read lock.
        Statement read(reader, QStringLiteral("select count(*) from maindata"));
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
    reader.exec(QStringLiteral("COMMIT"));
    reader.close();

    RecordingUi ui2;
    // The one row is the insert that the first locker committed. Opening through the same db also
    // shows that the two refusals left nothing held.
    EXPECT_EQ(openArchive(db, {path}, ui2).fileCount, 1);
}

} // namespace
