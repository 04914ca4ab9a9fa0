/*
 * Runs the archive's structural changes on real files: the upgrade of older shapes at opening, the
 * resizing of a text column and the rebuild of small pages. Each test dumps or counts the rows
 * before and after, because these changes may alter the structure but not lose or renumber rows.
 * RecordingUi stands in for the user interface: it takes prepared answers and logs messages,
 * questions and window releases as strings in order, so the tests can check what the user sees and
 * that each busy state ends.
 */
#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiveschema.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include "archivetestutil.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// The tests count and look up whole event strings, so these must match the logged texts to the
// letter.
const QString kUpdating = QStringLiteral("message:Updating database structure");
const QString kAddingFileDate = QStringLiteral("message:Updating database structure, adding field \"dFileDate\"...");
const QString kRereadQuestion =
    QStringLiteral("ask:You need to reread tags to update the \"file date\" field. Do you wish to do this now?");

// Older shapes are brought up to date in one opening, keeping every row and id.
TEST(ArchiveUpgrade, OlderShapesAreUpgradedInPlace)
{
    // The first two fields are the declared widths the old file starts with, and fileDate says
    // whether it already has that column. The answer counts only where the column is missing, as
    // the question is not asked otherwise.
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
            // Taken from the old shape before openArchive touches it. The scope closes this
            // connection, so the upgrade below has the file to itself.
            Connection old;
            old.open(path);
            before = dumpRows(old);
        }
        // Makes sure the reference dump is complete; two empty dumps would also compare equal
        // further down.
        ASSERT_EQ(before.size(), ids.size());

        Connection db;
        RecordingUi ui;
        ui.answers = {c.answer};
        const ArchiveOpenResult r = openArchive(db, {path}, ui);
        EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
        EXPECT_FALSE(r.created);
        // These flags follow from the starting widths. 200 and 8 without a file date set all
        // three, while 200 and 19 with one set only the first.
        EXPECT_EQ(r.pathColumnWidened, c.pathWidth < 230);
        EXPECT_EQ(r.diskIdColumnWidened, c.diskIdWidth < 10);
        EXPECT_EQ(r.fileDateColumnAdded, !c.fileDate);
        EXPECT_EQ(r.rereadRequested, !c.fileDate && c.answer);
        EXPECT_EQ(r.fileCount, ids.size());
        EXPECT_EQ(r.widths.artist, 60);
        EXPECT_EQ(r.widths.driveLabel, 30);
        // The dump must be the same text as before, although columns were widened and added in
        // between.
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
            // The three events must be neighbours: the message, the question, then the release of
            // the window.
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
        // The inner select sorts the names first, because group_concat joins them in the order in
        // which they arrive.
        Statement idx(db, QStringLiteral("select group_concat(name) from (select name from sqlite_master "
                                         "where type = 'index' and tbl_name = 'maindata' order by name)"));
        ASSERT_TRUE(idx.next());
        EXPECT_EQ(idx.toText(0), QStringLiteral("maindata_album,maindata_artist,maindata_bitrate,maindata_dateadded,"
                                                "maindata_genre,maindata_length,maindata_year,old_path"));
        EXPECT_GT(appendRow(db, sampleRow(1)), 120); // the deleted top id 119 is never given again

        // The second opening changes nothing.
        db.close();
        // A fresh recorder, so that the messages of the first opening do not count against the
        // second.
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
    // Leaves a gap at 3 and removes the highest id. A rebuild that renumbered rows or lost the id
    // counter would show in the checks below.
    db.exec(QStringLiteral("delete from maindata where id in (3, 60)"));
    const QStringList before = dumpRows(db);

    // A statement a window keeps on the connection works on after the change.
    Statement held(db, QStringLiteral("select dArtist from maindata where id = ?"));
    held.bind(1, 10);
    ASSERT_TRUE(held.next());
    const QString artist = held.toText(0);
    // Ends the read but keeps the binding. A statement still in the middle of its rows would make
    // resizeColumn throw, as the block further down shows.
    held.reset();

    resizeColumn(db, ui, QStringLiteral("dArtist"), 37);
    // Runs on the changed table with id 10 still bound and must find the same artist.
    ASSERT_TRUE(held.next());
    EXPECT_EQ(held.toText(0), artist);
    held.reset();
    EXPECT_EQ(ui.events.last(), QStringLiteral("hide"));
    EXPECT_TRUE(
        ui.events.contains(QStringLiteral("message:Updating database structure, resizing field \"dArtist\"...")));
    EXPECT_EQ(dumpRows(db), before);
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    EXPECT_EQ(findRow(db, sampleRow(10).path, QStringLiteral("ABCD1234")), 10);
    // The next id is 61 although 60 is free, so the counter was carried over and not derived from
    // the highest row.
    EXPECT_EQ(appendRow(db, sampleRow(61)), 61);
    // The unique index was recreated.
    EXPECT_THROW(appendRow(db, sampleRow(61)), DatabaseError);
    {
        Statement idx(db, QStringLiteral(
                              "select count(*) from sqlite_master where type = 'index' and tbl_name = 'maindata'"));
        ASSERT_TRUE(idx.next());
        // Counts all indexes of the table, so one that the rebuild forgot to create again is
        // noticed.
        EXPECT_EQ(idx.toInt(0), 10);
    }

    // Only the six columns, only widths 1..200; nothing changes otherwise.
    for (const auto &[column, width] : {std::pair{QStringLiteral("dPath"), 100},
                                        {QStringLiteral("dArtist"), 0},
                                        {QStringLiteral("dArtist"), 201},
                                        {QStringLiteral("x\"; drop table maindata; --"), 5}})
        EXPECT_THROW(resizeColumn(db, ui, column, width), DatabaseError) << column.toStdString() << width;
    // Still the 37 set above: none of the four refused calls changed the width.
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    // 60 rows less the 2 deleted plus the 1 appended make 59. The column name with SQL in it
    // therefore dropped nothing, and the second insert of row 61 left nothing behind.
    EXPECT_EQ(countArchiveFiles(db), 59);

    // A statement in the middle of its rows blocks the rebuild: an error, and nothing changed.
    {
        Statement reading(db, QStringLiteral("select id from maindata"));
        ASSERT_TRUE(reading.next());
        // Cleared so that the last event below belongs to this call and not to an earlier one.
        ui.events.clear();
        EXPECT_THROW(resizeColumn(db, ui, QStringLiteral("dArtist"), 40), DatabaseError);
        // The message window must be released on the error path as well.
        EXPECT_EQ(ui.events.last(), QStringLiteral("hide"));
        EXPECT_EQ(ui.busyDepth, 0);
    }
    EXPECT_EQ(readColumnWidths(db, ui).artist, 37);
    EXPECT_EQ(countArchiveFiles(db), 59);
    // The reading statement went out of scope with the block, so the same change now succeeds.
    resizeColumn(db, ui, QStringLiteral("dArtist"), 40);
    EXPECT_EQ(readColumnWidths(db, ui).artist, 40);
}

TEST(ArchiveMaintenance, PageSizeIsCheckedOnceAndSmallPagesAreRebuilt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection c;
        c.open(path, Connection::OpenMode::ReadWriteCreate);
        // The order matters: SQLite cannot change the page size in write-ahead-log mode, and
        // outside it a new size takes effect on an existing file only with VACUUM.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM"));
        archiveschema::createSchema(c);
        for (int i = 1; i <= 30; ++i)
            appendRow(c, sampleRow(i));
    }
    Connection db;
    RecordingUi ui;
    // Checked before: nothing happens.
    ArchiveOpenResult r = openArchive(db, {path, 1024}, ui);
    // The stored size of 1024 given to openArchive means the check was done, so the file keeps its
    // 512-byte pages and -1 says there is nothing to store.
    EXPECT_EQ(r.indexPageSizeToStore, -1);
    EXPECT_EQ(archivePageSize(db), 512);

    // Shared by another connection: the rebuild fails with the plain message; nothing stored.
    {
        Connection other;
        other.open(path, Connection::OpenMode::ReadWrite, 200);
        // Closed first, which leaves the other connection as the only one in the way of the
        // rebuild.
        db.close();
        r = openArchive(db, {path, -1, 200}, ui);
        EXPECT_EQ(r.indexPageSizeToStore, -1);
        const QStringList plain = ui.eventsStartingWith(QStringLiteral("plain:"));
        ASSERT_EQ(plain.size(), 1);
        // The 5 in the text is SQLITE_BUSY. Only the rebuild fails: the archive itself is open
        // afterwards, as the page size read below shows.
        EXPECT_TRUE(plain.first().startsWith(QStringLiteral("plain:Error opening the table exclusive:5\n")))
            << plain.first().toStdString();
        EXPECT_EQ(archivePageSize(db), 512);
    }
    // Alone: rebuilt to 1024 and stored; the rows are kept.
    for (int stored : {-1, 0}) {
        db.close();
        // The first round left pages of 1024, so the file is shrunk again for the second. Both -1
        // and 0 must lead to a check.
        if (stored == 0) {
            Connection c;
            c.open(path);
            // Switches back to write-ahead logging at the end, so the rebuild has to leave that
            // mode by itself.
            c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM; PRAGMA journal_mode=WAL"));
        }
        r = openArchive(db, {path, stored}, ui);
        EXPECT_EQ(r.indexPageSizeToStore, 1024);
        EXPECT_EQ(archivePageSize(db), 1024);
        EXPECT_EQ(r.fileCount, 30);
    }
    EXPECT_EQ(checkIndexPageSize(db, ui, -1), 1024); // larger pages are stored as they are
}

} // namespace
