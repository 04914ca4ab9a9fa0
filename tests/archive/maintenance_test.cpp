#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiveschema.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "maintenance/archivepacking.h"

#include "archivetestutil.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

const QString kUpdating = QStringLiteral("message:Updating database structure");
const QString kAddingFileDate = QStringLiteral("message:Updating database structure, adding field \"dFileDate\"...");
const QString kRereadQuestion =
    QStringLiteral("ask:You need to reread tags to update the \"file date\" field. Do you wish to do this now?");

// Older shapes are brought up to date in one opening, keeping every row and id.
TEST(ArchiveUpgrade, OlderShapesAreUpgradedInPlace)
{
    const struct {
        int pathWidth, diskIdWidth;
        bool fileDate;
        bool answer;
        int expectedDiskIdWidth;
    } cases[] = {
        {200, 8, false, true, 19},
        {200, 12, false, false, 12}, // 10..18 stays
        {230, 8, true, false, 19},
        {200, 19, true, false, 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pathWidth << "/" << c.diskIdWidth << "/" << c.fileDate);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kolvane.db"));
        const QList<int> ids = createOldArchive(path, c.pathWidth, c.diskIdWidth, c.fileDate, 120, true);
        QStringList before;
        {
            Connection old;
            old.open(path);
            before = dumpRows(old);
        }
        ASSERT_EQ(before.size(), ids.size());

        Connection db;
        RecordingUi ui;
        ui.answers = {c.answer};
        const ArchiveOpenResult r = openArchive(db, {path}, ui);
        EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
        EXPECT_FALSE(r.created);
        EXPECT_EQ(r.pathColumnWidened, c.pathWidth < 230);
        EXPECT_EQ(r.diskIdColumnWidened, c.diskIdWidth < 10);
        EXPECT_EQ(r.fileDateColumnAdded, !c.fileDate);
        EXPECT_EQ(r.rereadRequested, !c.fileDate && c.answer);
        EXPECT_EQ(r.fileCount, ids.size());
        EXPECT_EQ(r.widths.artist, 60);
        EXPECT_EQ(r.widths.driveLabel, 30);
        EXPECT_EQ(dumpRows(db), before);
        EXPECT_EQ(declaredType(db, QStringLiteral("dPath")).toUpper(), QStringLiteral("CHAR(230)"));
        EXPECT_EQ(declaredType(db, QStringLiteral("dDriveSerialNumber")).toUpper(),
                  QStringLiteral("CHAR(%1)").arg(c.expectedDiskIdWidth));
        EXPECT_EQ(declaredType(db, QStringLiteral("dFileDate")).toUpper(), QStringLiteral("DATE"));
        for (const char *column : {"dFileModified", "dFileChanged"})
            EXPECT_EQ(declaredType(db, QLatin1String(column)).toUpper(), QStringLiteral("INTEGER")) << column;
        // Besides the columns: the index on upper() gave way to the sort keys, the search indexes added.
        EXPECT_EQ(ui.events.count(kUpdating), int(c.pathWidth < 230) + int(c.diskIdWidth < 10) + 2);
        EXPECT_EQ(ui.events.count(kAddingFileDate), c.fileDate ? 0 : 1);
        EXPECT_EQ(ui.events.count(kRereadQuestion), c.fileDate ? 0 : 1);
        // Every message window is released (the search index's progress updates the open one).
        EXPECT_EQ(ui.eventsStartingWith(QStringLiteral("message:")).size()
                      - ui.eventsStartingWith(QStringLiteral("message:Building the search index")).size(),
                  ui.events.count(QStringLiteral("hide")));
        if (!c.fileDate) {
            // The question is asked while the message window still shows.
            const int ask = int(ui.events.indexOf(kRereadQuestion));
            EXPECT_EQ(ui.events.at(ask - 1), kAddingFileDate);
            EXPECT_EQ(ui.events.at(ask + 1), QStringLiteral("hide"));
        }
        EXPECT_EQ(ui.busyDepth, 0);

        // Old rows have an empty file date; the indexes and the id counter survived.
        Statement q(db, QStringLiteral("select * from maindata order by id"));
        ASSERT_TRUE(q.next());
        ArchiveRow first;
        readRowComplete(first, q);
        EXPECT_TRUE(isZeroDate(first.fileDate));
        EXPECT_EQ(first.dateAdded.date(), QDate(2004, 5, 6));
        Statement idx(db, QStringLiteral("select group_concat(name) from (select name from sqlite_master "
                                         "where type = 'index' and tbl_name = 'maindata' order by name)"));
        ASSERT_TRUE(idx.next());
        EXPECT_EQ(idx.toText(0), QStringLiteral("maindata_album,maindata_artist,maindata_bitrate,maindata_dateadded,"
                                                "maindata_genre,maindata_length,maindata_year,old_path"));
        EXPECT_GT(appendRow(db, sampleRow(1)), 120); // the deleted top id 119 is never given again

        // The second opening changes nothing.
        db.close();
        RecordingUi again;
        const ArchiveOpenResult r2 = openArchive(db, {path}, again);
        EXPECT_FALSE(r2.pathColumnWidened || r2.diskIdColumnWidened || r2.fileDateColumnAdded || r2.rereadRequested);
        EXPECT_TRUE(again.eventsStartingWith(QStringLiteral("message:")).isEmpty());
        EXPECT_TRUE(again.eventsStartingWith(QStringLiteral("ask:")).isEmpty());
    }
}

TEST(ArchiveUpgrade, ResizeColumnKeepsRowsAndIds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    for (int i = 1; i <= 60; ++i)
        appendRow(db, sampleRow(i));
    db.exec(QStringLiteral("delete from maindata where id in (3, 60)"));
    const QStringList before = dumpRows(db);

    // A statement a window keeps on the connection works on after the change.
    Statement held(db, QStringLiteral("select dArtist from maindata where id = ?"));
    held.bind(1, 10);
    ASSERT_TRUE(held.next());
    const QString artist = held.toText(0);
    held.reset();

    resizeColumn(db, ui, QStringLiteral("dArtist"), 37);
    ASSERT_TRUE(held.next());
    EXPECT_EQ(held.toText(0), artist);
    held.reset();
    EXPECT_EQ(ui.events.last(), QStringLiteral("hide"));
    EXPECT_TRUE(
        ui.events.contains(QStringLiteral("message:Updating database structure, resizing field \"dArtist\"...")));
    EXPECT_EQ(dumpRows(db), before);
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    EXPECT_EQ(findRow(db, sampleRow(10).path, QStringLiteral("ABCD1234")), 10);
    EXPECT_EQ(appendRow(db, sampleRow(61)), 61);
    // The unique index was recreated.
    EXPECT_THROW(appendRow(db, sampleRow(61)), DatabaseError);
    {
        Statement idx(db, QStringLiteral(
                              "select count(*) from sqlite_master where type = 'index' and tbl_name = 'maindata'"));
        ASSERT_TRUE(idx.next());
        EXPECT_EQ(idx.toInt(0), 10);
    }

    // Only the six columns, only widths 1..200; nothing changes otherwise.
    for (const auto &[column, width] : {std::pair{QStringLiteral("dPath"), 100},
                                        {QStringLiteral("dArtist"), 0},
                                        {QStringLiteral("dArtist"), 201},
                                        {QStringLiteral("x\"; drop table maindata; --"), 5}})
        EXPECT_THROW(resizeColumn(db, ui, column, width), DatabaseError) << column.toStdString() << width;
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    EXPECT_EQ(countArchiveFiles(db), 59);

    // A statement in the middle of its rows blocks the rebuild: an error, and nothing changed.
    {
        Statement reading(db, QStringLiteral("select id from maindata"));
        ASSERT_TRUE(reading.next());
        ui.events.clear();
        EXPECT_THROW(resizeColumn(db, ui, QStringLiteral("dArtist"), 40), DatabaseError);
        EXPECT_EQ(ui.events.last(), QStringLiteral("hide"));
        EXPECT_EQ(ui.busyDepth, 0);
    }
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    EXPECT_EQ(countArchiveFiles(db), 59);
    resizeColumn(db, ui, QStringLiteral("dArtist"), 40);
    EXPECT_EQ(readColumnWidths(db, ui).artist, 40);
}

TEST(ArchiveMaintenance, PackingNeedsTheArchiveToItselfAndLosesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path, -1, 300}, ui);
    for (int i = 1; i <= 200; ++i)
        appendRow(db, sampleRow(i));
    db.exec(QStringLiteral("delete from maindata where id > 100"));
    const QStringList before = dumpRows(db);

    // Another copy reads the archive: packing fails with the exclusive-rights message.
    {
        Connection other;
        other.open(path, Connection::OpenMode::ReadWrite, 300);
        other.exec(QStringLiteral("BEGIN"));
        Statement read(other, QStringLiteral("select count(*) from maindata"));
        ASSERT_TRUE(read.next());
        ui.events.clear();
        ui.answers = {true};
        EXPECT_FALSE(packArchive(db, ui));
        EXPECT_EQ(ui.windowsClosed, 1);
        EXPECT_EQ(ui.events,
                  (QStringList{QStringLiteral("ask:Kolvane needs to close all windows to perform this operation. Other "
                                              "instances of Kolvane must be closed, continue?"),
                               QStringLiteral("message:Packing database"),
                               QStringLiteral(
                                   "info:Kolvane: Exclusive rights to the database is needed. Are there more "
                                   "instances of Kolvane running?"),
                               QStringLiteral("hide")}));
        EXPECT_EQ(dumpRows(other), before);
        read.reset();
        other.exec(QStringLiteral("COMMIT"));
    }
    EXPECT_EQ(dumpRows(db), before);
    {
        Statement mode(db, QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode.next());
        EXPECT_EQ(mode.toText(0), QStringLiteral("wal"));
    }

    // "No" stops at once.
    ui.events.clear();
    ui.answers = {false};
    packArchive(db, ui);
    EXPECT_EQ(ui.events.size(), 1);

    // A window that does not close keeps the archive in use: nothing is packed, the user is told.
    ui.events.clear();
    ui.answers = {true};
    ui.windowsClose = false;
    EXPECT_FALSE(packArchive(db, ui));
    EXPECT_EQ(ui.events,
              (QStringList{QStringLiteral("ask:Kolvane needs to close all windows to perform this operation. Other "
                                          "instances of Kolvane must be closed, continue?"),
                           QStringLiteral("info:Kolvane: Exclusive rights to the database is needed. Are there more "
                                          "instances of Kolvane running?")}));
    ui.windowsClose = true;

    // Alone, it packs.
    ui.events.clear();
    ui.answers = {true};
    EXPECT_TRUE(packArchive(db, ui));
    EXPECT_TRUE(ui.events.contains(QStringLiteral("info:Database packed successfully.")))
        << ui.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dumpRows(db), before);
    db.close();
    RecordingUi reopen;
    EXPECT_EQ(openArchive(db, {path}, reopen).fileCount, 100);
}

// Rows changed again and again leave deletion markers in the search index; packing merges them
// away, so the packed archive's index is about the size a fresh one has.
TEST(ArchiveMaintenance, PackingCompactsTheSearchIndex)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    for (int i = 1; i <= 300; ++i)
        appendRow(db, sampleRow(i));
    const auto indexBytes = [&db] {
        Transaction t(db); // a commit indexes the queued rows
        t.commit();
        Statement q(db, QStringLiteral("select sum(length(block)) from maindata_text_data"));
        return q.next() ? q.toInt64(0) : 0;
    };
    const qint64 fresh = indexBytes();
    ASSERT_GT(fresh, 0);
    for (int round = 0; round < 10; ++round) {
        Transaction t(db);
        Statement u(db, QStringLiteral("update maindata set dPath = ? where id = ?"));
        for (int id = 1; id <= 300; ++id) {
            u.reset();
            u.bind(1, QStringLiteral("/moved/%1/%2.mp3").arg(round % 2).arg(id)).bind(2, id);
            u.exec();
        }
        t.commit();
    }
    ASSERT_GT(indexBytes(), fresh * 2);
    ui.answers = {true};
    ASSERT_TRUE(packArchive(db, ui));
    EXPECT_LE(indexBytes(), fresh * 3 / 2);
    // The index still finds the rows by their present texts (it narrows; the search decides).
    Statement found(db, QStringLiteral("select rowid from maindata_text where maindata_text match ?"));
    found.bind(1, textindex::matchQuery(QStringLiteral("dPath"), QStringLiteral("/moved/1/17.mp3")));
    QList<int> ids;
    while (found.next())
        ids << found.toInt(0);
    EXPECT_TRUE(ids.contains(17));
    EXPECT_LT(ids.size(), 10);
}

TEST(ArchiveMaintenance, EmptyingKeepsTheCollections)
{
    QTemporaryDir dir;
    Connection db;
    RecordingUi ui;
    openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
    int stale = 0;
    db.setContentsChangedHandler([&stale] { ++stale; });
    for (int i = 1; i <= 5; ++i)
        appendRow(db, sampleRow(i));
    db.exec(QStringLiteral("insert into SubColl (dName) values ('Best'), ('Other');"
                           "insert into SubCollD (dSubCollectionId, dDataId) values (1, 1), (1, 2), (2, 3)"));

    for (const QList<bool> &answers : {QList<bool>{false}, QList<bool>{true, false}}) {
        ui.events.clear();
        ui.answers = answers;
        emptyArchive(db, ui);
        EXPECT_EQ(ui.eventsStartingWith(QStringLiteral("ask:")).size(), answers.size());
        EXPECT_EQ(countArchiveFiles(db), 5);
    }
    ui.events.clear();
    ui.answers = {true, true};
    emptyArchive(db, ui);
    EXPECT_EQ(ui.events,
              (QStringList{QStringLiteral(
                               "ask:Delete every entry in the database (Collections will also be deleted) ?"),
                           QStringLiteral("ask:Empty database, Are you sure?")}));
    EXPECT_EQ(countArchiveFiles(db), 0);
    EXPECT_EQ(ui.fileCount, 0);
    EXPECT_EQ(fileCountText(ui.fileCount), QStringLiteral("Files in archive: 0"));
    EXPECT_EQ(ui.refreshed, 1);
    EXPECT_EQ(stale, 1);
    Statement members(db, QStringLiteral("select (select count(*) from SubCollD), (select count(*) from SubColl)"));
    ASSERT_TRUE(members.next());
    EXPECT_EQ(members.toInt(0), 0);
    EXPECT_EQ(members.toInt(1), 2);
}

TEST(ArchiveMaintenance, PageSizeIsCheckedOnceAndSmallPagesAreRebuilt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection c;
        c.open(path, Connection::OpenMode::ReadWriteCreate);
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM"));
        archiveschema::createSchema(c);
        for (int i = 1; i <= 30; ++i)
            appendRow(c, sampleRow(i));
    }
    Connection db;
    RecordingUi ui;
    // Checked before: nothing happens.
    ArchiveOpenResult r = openArchive(db, {path, 1024}, ui);
    EXPECT_EQ(r.indexPageSizeToStore, -1);
    EXPECT_EQ(getIndexPageSize(db), 512);

    // Shared by another connection: the rebuild fails with the plain message; nothing stored.
    {
        Connection other;
        other.open(path, Connection::OpenMode::ReadWrite, 200);
        db.close();
        r = openArchive(db, {path, -1, 200}, ui);
        EXPECT_EQ(r.indexPageSizeToStore, -1);
        const QStringList plain = ui.eventsStartingWith(QStringLiteral("plain:"));
        ASSERT_EQ(plain.size(), 1);
        EXPECT_TRUE(plain.first().startsWith(QStringLiteral("plain:Error opening the table exclusive:5\n")))
            << plain.first().toStdString();
        EXPECT_EQ(getIndexPageSize(db), 512);
    }
    // Alone: rebuilt to 1024 and stored; the rows are kept.
    for (int stored : {-1, 0}) {
        db.close();
        if (stored == 0) {
            Connection c;
            c.open(path);
            c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM; PRAGMA journal_mode=WAL"));
        }
        r = openArchive(db, {path, stored}, ui);
        EXPECT_EQ(r.indexPageSizeToStore, 1024);
        EXPECT_EQ(getIndexPageSize(db), 1024);
        EXPECT_EQ(r.fileCount, 30);
    }
    EXPECT_EQ(checkIndexPageSize(db, ui, -1), 1024); // larger pages are stored as they are
}

} // namespace
