// The commands "Pack database" and "Empty database".

#include "maintenance/archivepacking.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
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

// Runs packing and emptying on real archives in temporary folders, with a scripted UI that hands
// out prepared answers and records each question and message as text. The tests compare those
// records with exact lists, so both wording and order count, and then look at the rows themselves.
// Events pile up across calls, so a step that checks them clears the list first.
TEST(ArchiveMaintenance, PackingNeedsTheArchiveToItselfAndLosesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path, -1, 300}, ui);
    for (int i = 1; i <= 200; ++i)
        appendRow(db, sampleRow(i));
    // Leaves 100 of the 200 rows, the count the reopened archive must report at the end. The dump
    // is taken after this delete, so later comparisons see just the survivors.
    db.exec(QStringLiteral("delete from maindata where id > 100"));
    const QStringList before = dumpRows(db);

    // Another copy reads the archive: packing fails with the exclusive-rights message.
    {
        Connection other;
        other.open(path, Connection::OpenMode::ReadWrite, 300);
        // A plain BEGIN in SQLite takes no lock yet. The first step of the select below starts the
        // read that stands in the way of packing.
        other.exec(QStringLiteral("BEGIN"));
        Statement read(other, QStringLiteral("select count(*) from maindata"));
        ASSERT_TRUE(read.next());
        ui.events.clear();
        ui.answers = {true};
        EXPECT_FALSE(packArchive(db, ui));
        EXPECT_EQ(ui.windowsClosed, 1);
        // The refusal comes after the windows are closed and the progress message is up, so that
        // message must be hidden again on this path too.
        EXPECT_EQ(ui.events,
                  (QStringList{QStringLiteral("ask:Kolvane needs to close all windows to perform this operation. Other "
                                              "instances of Kolvane must be closed, continue?"),
                               QStringLiteral("message:Packing database"),
                               QStringLiteral(
                                   "info:Kolvane: Exclusive rights to the database is needed. Are there more "
                                   "instances of Kolvane running?"),
                               QStringLiteral("hide")}));
        EXPECT_EQ(dumpRows(other), before);
        // The statement is reset before COMMIT because SQLite keeps a read open while a select is
        // still pending.
        read.reset();
        other.exec(QStringLiteral("COMMIT"));
    }
    EXPECT_EQ(dumpRows(db), before);
    {
        // A failed attempt must leave the journal mode as WAL. The inner block ends this statement
        // before the next packing attempt on the same connection.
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
    // There is no "Packing database" entry here: the attempt ends before that message is shown.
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
    // Closing and opening again reads the file from disk, which shows that the packed archive is
    // still a valid one.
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
    // Measures the index by its stored blocks, in the table where SQLite's FTS5 keeps the data of
    // maindata_text. The empty transaction comes first, or rows still queued would be missing from
    // the sum.
    const auto indexBytes = [&db] {
        Transaction t(db); // a commit indexes the queued rows
        t.commit();
        Statement q(db, QStringLiteral("select sum(length(block)) from maindata_text_data"));
        return q.next() ? q.toInt64(0) : 0;
    };
    const qint64 fresh = indexBytes();
    ASSERT_GT(fresh, 0);
    // Each round commits on its own, so the index takes in 3000 row changes in ten batches. The
    // folder alternates between 0 and 1, which gives every row a new path each time; round 9 is
    // the last, so the final paths start with /moved/1/.
    for (int round = 0; round < 10; ++round) {
        Transaction t(db);
        Statement u(db, QStringLiteral("update maindata set dPath = ? where id = ?"));
        for (int id = 1; id <= 300; ++id) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            u.reset();
            u.bind(1, QStringLiteral("/moved/%1/%2.mp3").arg(round % 2).arg(id)).bind(2, id);
            u.exec();
        }
        t.commit();
    }
    // Proves that the index really grew, since otherwise the size check after packing would pass
    // without packing doing anything.
    ASSERT_GT(indexBytes(), fresh * 2);
    ui.answers = {true};
    ASSERT_TRUE(packArchive(db, ui));
    // Allows half as much again as the fresh index, in whole numbers: 1001 bytes would give a
    // limit of 1501.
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

// Answers the two questions in each way that matters, then checks rows, collections and UI after a
// full yes.
TEST(ArchiveMaintenance, EmptyingKeepsTheCollections)
{
    QTemporaryDir dir;
    Connection db;
    RecordingUi ui;
    openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
    int stale = 0;
    // Set before the rows are appended, so the final count of 1 also shows that neither appending
    // nor a refused run calls it.
    db.setContentsChangedHandler([&stale] { ++stale; });
    for (int i = 1; i <= 5; ++i)
        appendRow(db, sampleRow(i));
    db.exec(QStringLiteral("insert into SubColl (dName) values ('Best'), ('Other');"
                           "insert into SubCollD (dSubCollectionId, dDataId) values (1, 1), (1, 2), (2, 3)"));

    // A "no" to the first question must prevent the second, so the number of questions equals the
    // number of answers: one, then two.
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
    // One row with two counts: the memberships go together with the files they point to, while
    // both collections stay, now without members.
    Statement members(db, QStringLiteral("select (select count(*) from SubCollD), (select count(*) from SubColl)"));
    ASSERT_TRUE(members.next());
    EXPECT_EQ(members.toInt(0), 0);
    EXPECT_EQ(members.toInt(1), 2);
}

} // namespace
