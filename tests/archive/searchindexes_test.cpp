// The search indexes: built once at opening for an archive without them, kept by every writer.

#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "archivetestutil.h"
#include "indexedsearch.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kolvane {
namespace {

using test::RecordingUi;

// The ids the text index itself gives for a value (its trigrams in any column).
QList<int> indexedArtists(Connection &db, const QString &phrase)
{
    // Sorting by rowid lets callers compare the result with a literal id list. The query goes
    // straight to the index, so a row still waiting in maindata_text_pending shows up here with
    // its old text or not at all.
    Statement q(db, QStringLiteral("select rowid from maindata_text where maindata_text match ? order by rowid"));
    q.bind(1, textindex::matchQuery(QStringLiteral("dArtist"), phrase));
    QList<int> ids;
    while (q.next())
        ids.append(q.toInt(0));
    return ids;
}

// What this program does whenever it commits: index the queued rows.
void commitOnce(Connection &db)
{
    // No statement runs inside the transaction: the commit itself moves the queue into the index.
    // Tests call this after raw SQL and before they look at the index directly.
    Transaction t(db);
    t.commit();
}

// Counts rows waiting for the text index, not changes: an insert and a later update of the same
// row leave one entry between them.
int queuedRows(Connection &db)
{
    Statement q(db, QStringLiteral("select count(*) from maindata_text_pending"));
    q.next();
    return q.toInt(0);
}

// A sorted snapshot of index and trigger names plus the two text tables, so that two states of the
// schema compare with a plain ==. It compares names, not definitions, and the tables FTS5 creates
// for itself are left out.
QStringList schemaNames(Connection &db)
{
    QStringList names;
    Statement q(db, QStringLiteral("select name from sqlite_master where type in ('index', 'trigger') "
                                   "or name in ('maindata_text', 'maindata_text_pending') order by name"));
    while (q.next())
        names << q.toText(0);
    return names;
}

TEST(SearchIndexes, AnArchiveWithoutThemGetsThemOnceAtOpening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    QStringList complete;
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        // Taken before the drops below, as the measure of what the second opening must restore.
        complete = schemaNames(db);
        for (int i = 1; i <= 25000; ++i) {
            // One transaction spans all 25000 appends and ends with the COMMIT after the loop, so
            // the rows don't each pay for a commit of their own.
            if (i == 1)
                db.exec(QStringLiteral("BEGIN"));
            ArchiveRow r = test::sampleRow(i);
            // The remainder is 7 for i = 7, 1007, 2007 and so on up to 24007, which gives 25 rare
            // rows. The table starts empty, so the ids follow i.
            r.artist = i % 1000 == 7 ? QStringLiteral("Rare Straße %1").arg(i) : QStringLiteral("Common %1").arg(i);
            appendRow(db, r);
        }
        db.exec(QStringLiteral("COMMIT"));
        // As an earlier version left it: no text index, no indexes of the numbers.
        db.exec(QStringLiteral(
            "DROP TABLE maindata_text; DROP TABLE maindata_text_pending; DROP TRIGGER maindata_text_insert; "
            "DROP TRIGGER maindata_text_delete; DROP TRIGGER maindata_text_update; "
            "DROP INDEX maindata_year; DROP INDEX maindata_bitrate; "
            "DROP INDEX maindata_dateadded; DROP INDEX maindata_length"));
    }
    // Guards the comparison further down: if the first opening had created neither trigger nor
    // index, two equally incomplete lists would still match.
    ASSERT_TRUE(complete.contains(QStringLiteral("maindata_text_update")));
    ASSERT_TRUE(complete.contains(QStringLiteral("maindata_year")));

    Connection db;
    RecordingUi ui;
    const ArchiveOpenResult r = openArchive(db, {path}, ui);
    EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
    EXPECT_EQ(schemaNames(db), complete);
    // Progress in the system message, released at the end.
    const QStringList progress = ui.eventsStartingWith(QStringLiteral("message:Building the search index"));
    // The list is compared whole, so an extra message fails too. Progress is reported at 0 and at
    // 20000; reaching 25000 brings no message of its own, just the hide checked next.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("message:Building the search index: 0 of 25000 files"),
                                     QStringLiteral("message:Building the search index: 20000 of 25000 files")}));
    EXPECT_EQ(ui.events.last(), QStringLiteral("hide"));
    EXPECT_EQ(ui.busyDepth, 0);
    // The stored text is "Rare Straße", so a match needs both case folding and ß folded to ss, on
    // the indexed text and on the phrase alike.
    const QList<int> rare = indexedArtists(db, QStringLiteral("rare strasse"));
    EXPECT_EQ(rare.size(), 25);
    EXPECT_EQ(rare.first(), 7);
    // The phrase begins inside the word "Common", which trigrams can find and an index of whole
    // words could not.
    EXPECT_EQ(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("mmon 2499")).size(),
              11); // 2499, 24990..24999
    {
        // FTS5 takes commands as inserts into the column named after the table. A failed check
        // comes back as an SQL error, so not throwing is the passing result.
        Statement check(db, QStringLiteral(
                                "INSERT INTO maindata_text (maindata_text, rank) VALUES ('integrity-check', 1)"));
        EXPECT_NO_THROW(check.exec());
    }

    // Once built, the next opening leaves it alone.
    db.close();
    // A fresh recorder, because the messages of the building run would otherwise be counted
    // against this opening.
    RecordingUi again;
    openArchive(db, {path}, again);
    EXPECT_TRUE(again.eventsStartingWith(QStringLiteral("message:")).isEmpty())
        << again.events.join(QLatin1Char('\n')).toStdString();
}

TEST(SearchIndexes, TheTextIndexIsMergedLessEagerlyAndAnOlderOneIsSetSoAtOpening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    // Reads FTS5's own configuration table. A key that was never set has no row there and yields
    // -1, which keeps "absent" apart from a stored value.
    const auto setting = [](Connection &db, const char *key) {
        Statement q(db, QStringLiteral("SELECT v FROM maindata_text_config WHERE k = ?"));
        q.bind(1, QString::fromLatin1(key));
        return q.next() ? q.toInt(0) : -1;
    };
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        EXPECT_TRUE(textindex::hasMergeSettings(db));
        // Higher numbers let more segments pile up before FTS5 merges them: its defaults are 4 for
        // automerge and 16 for crisismerge. Writes get cheaper, while a query may have more
        // segments to visit.
        EXPECT_EQ(setting(db, "automerge"), 16);
        EXPECT_EQ(setting(db, "crisismerge"), 64);
        // As an earlier version made it: FTS5's own settings.
        db.exec(QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('automerge', 4); "
                               "DELETE FROM maindata_text_config WHERE k = 'crisismerge'"));
        // Shows that the undoing worked; without it the checks after the second opening could pass
        // with nothing repaired. The two settings are undone differently: automerge is
        // overwritten, crisismerge loses its row.
        EXPECT_FALSE(textindex::hasMergeSettings(db));
    }
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    EXPECT_EQ(setting(db, "automerge"), 16);
    EXPECT_EQ(setting(db, "crisismerge"), 64);
}

// SQLite drops a table's triggers along with the table, so a rebuild has to leave them in place on
// the new one. The test covers a row from before the resize, a row appended after it and an update
// after it.
TEST(SearchIndexes, ATableRebuildKeepsTheTriggers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    ArchiveRow before = test::sampleRow(1);
    before.artist = QStringLiteral("Before Rebuild");
    const int first = appendRow(db, before);
    resizeColumn(db, ui, QStringLiteral("dArtist"), 60);
    ArchiveRow after = test::sampleRow(2);
    after.artist = QStringLiteral("After Rebuild");
    const int second = appendRow(db, after);
    commitOnce(db);
    // The id returned before the resize still finds the row, so the rebuild must keep ids: the
    // text index knows rows by nothing else.
    EXPECT_EQ(indexedArtists(db, QStringLiteral("before rebuild")), QList<int>{first});
    EXPECT_EQ(indexedArtists(db, QStringLiteral("after rebuild")), QList<int>{second});
    // Written as raw SQL, so the trigger alone can tell the queue about the change.
    db.exec(QStringLiteral("UPDATE maindata SET dArtist = 'Renamed' WHERE id = %1").arg(first));
    commitOnce(db);
    // Finding the new name is not enough: the trigrams of the old text must have been taken out as
    // well.
    EXPECT_TRUE(indexedArtists(db, QStringLiteral("before rebuild")).isEmpty());
    EXPECT_EQ(indexedArtists(db, QStringLiteral("renamed")), QList<int>{first});
}

TEST(SearchIndexes, AnotherSqliteToolKeepsTheTextIndexRight)
{
    // The triggers use built-in functions only: a writer that knows nothing of the program (here
    // plain SQLite, with the folded indexes out of its way) keeps the text index in step.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        db.exec(QStringLiteral("DROP INDEX maindata_artist; DROP INDEX maindata_album; DROP INDEX maindata_genre"));
    }
    sqlite3 *plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Four writes touch two rows: row 1 is inserted and deleted, row 2 inserted and renamed. That
    // is why the queue holds 2 entries below, one of them for a row that no longer exists.
    const char *writes =
        "INSERT INTO maindata (id, dPath, dDriveSerialNumber, dArtist) VALUES (1, '/a.mp3', 'AB', 'Ǝrst Straße');"
        "INSERT INTO maindata (id, dPath, dDriveSerialNumber, dArtist) VALUES (2, '/b.mp3', 'AB', 'Second');"
        "UPDATE maindata SET dArtist = 'Zweite' WHERE id = 2;"
        "DELETE FROM maindata WHERE id = 1;";
    EXPECT_EQ(sqlite3_exec(plain, writes, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(plain);
    sqlite3_close_v2(plain);

    Connection db;
    // A bare open() rather than openArchive(), which would index the queue before it could be
    // looked at.
    db.open(path);
    // Queued, not yet indexed: searches take the queued rows as candidates.
    EXPECT_EQ(queuedRows(db), 2);
    EXPECT_EQ(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("zweite")), QList<int>{2});
    EXPECT_TRUE(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("second")).isEmpty());
    db.close();
    RecordingUi ui;
    openArchive(db, {path}, ui); // opening indexes the queue
    EXPECT_EQ(queuedRows(db), 0);
    EXPECT_TRUE(indexedArtists(db, QStringLiteral("strasse")).isEmpty());
    EXPECT_TRUE(indexedArtists(db, QStringLiteral("second")).isEmpty());
    EXPECT_EQ(indexedArtists(db, QStringLiteral("zweite")), QList<int>{2});
    Statement check(db,
                    QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('integrity-check', 1)"));
    EXPECT_NO_THROW(check.exec());
}

TEST(SearchIndexes, TheQueueKeepsWhatTheIndexHoldsThroughManyChanges)
{
    // Several changes to one row between two commits, an id used again after a deletion, and a
    // row deleted before it was ever indexed: after the commit the index holds exactly the rows'
    // present texts (a wrong text given to a contentless index would leave stale entries behind).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    for (int i = 1; i <= 4; ++i) {
        ArchiveRow r = test::sampleRow(i);
        r.artist = QStringLiteral("Origin %1").arg(i);
        appendRow(db, r);
    }
    // Puts the four "Origin" texts into the index first, so the changes that follow have old
    // entries to remove.
    commitOnce(db);
    ASSERT_EQ(indexedArtists(db, QStringLiteral("origin")), (QList<int>{1, 2, 3, 4}));
    // Row 1 changes twice, and what has to leave the index is "Origin 1", not the passing
    // "Middle". Row 3 changes its text and then its id, so its entry must vanish under 3 and
    // appear under 9. Row 2 is deleted here and its id given to a new row below.
    db.exec(QStringLiteral("UPDATE maindata SET dArtist = 'Middle' WHERE id = 1;"
                           "UPDATE maindata SET dArtist = 'Final' WHERE id = 1;"
                           "DELETE FROM maindata WHERE id = 2;"
                           "UPDATE maindata SET dArtist = 'Moved' WHERE id = 3;"
                           "UPDATE maindata SET id = 9 WHERE id = 3;"));
    ArchiveRow fresh = test::sampleRow(5);
    fresh.artist = QStringLiteral("Short Lived");
    const int shortLived = appendRow(db, fresh);
    db.exec(QStringLiteral("DELETE FROM maindata WHERE id = %1").arg(shortLived));
    db.exec(QStringLiteral("INSERT INTO maindata (id, dPath, dDriveSerialNumber, dArtist) "
                           "VALUES (2, '/again.mp3', 'AB', 'Again')"));
    // Before the commit the search still answers right, from the index and the queue.
    EXPECT_EQ(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("origin")), QList<int>{4});
    EXPECT_EQ(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("final")), QList<int>{1});
    commitOnce(db);
    EXPECT_EQ(queuedRows(db), 0);
    // Row 4 is the one left untouched. An id 1, 2 or 3 here would mean an old text was not
    // removed, including that of the deleted row whose id is in use again.
    EXPECT_EQ(indexedArtists(db, QStringLiteral("origin")), QList<int>{4});
    EXPECT_TRUE(indexedArtists(db, QStringLiteral("middle")).isEmpty());
    EXPECT_EQ(indexedArtists(db, QStringLiteral("final")), QList<int>{1});
    EXPECT_EQ(indexedArtists(db, QStringLiteral("moved")), QList<int>{9});
    EXPECT_TRUE(indexedArtists(db, QStringLiteral("short lived")).isEmpty());
    EXPECT_EQ(indexedArtists(db, QStringLiteral("again")), QList<int>{2});
    Statement check(db,
                    QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('integrity-check', 1)"));
    EXPECT_NO_THROW(check.exec());
}

} // namespace
} // namespace kolvane
