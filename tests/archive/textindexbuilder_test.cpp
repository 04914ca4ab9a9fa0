// The search index built beside an adding run: installed only when it is the index the queue
// asks for, otherwise the queue stays and is indexed as usual.

#include "archive/textindexbuilder.h"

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

#include <functional>

namespace kolvane {
namespace {

using test::RecordingUi;

int queuedRows(Connection &db)
{
    Statement q(db, QStringLiteral("SELECT count(*) FROM maindata_text_pending"));
    // A count gives one row even for an empty table, so the result of next() needs no check.
    q.next();
    return q.toInt(0);
}

// Every term of the index with the number of rows holding it.
QStringList indexTerms(Connection &db)
{
    // The table is made in temp, so it belongs to the connection and adds nothing to the archive
    // file; that is why its first argument has to name main. The type row gives one line per term,
    // with the number of rows in doc.
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING fts5vocab(main, maindata_text, row)"));
    Statement q(db, QStringLiteral("SELECT term, doc FROM temp.terms ORDER BY term"));
    QStringList terms;
    while (q.next())
        terms << q.toText(0) + u' ' + q.toText(1);
    return terms;
}

// The umlaut, the sharp s and the ligature at the start of the title make the tests depend on how
// letters are folded: a search for "first title" has to find them. The artist repeats every seven
// rows, so row 17 has number 3 (17 % 7).
ArchiveRow rowNumber(int n)
{
    ArchiveRow r = test::sampleRow(n);
    r.artist = QStringLiteral("Ärtist %1 Straße").arg(n % 7);
    r.title = QStringLiteral("ﬁrst Title %1").arg(n);
    return r;
}

// Appends rows first..last in one transaction that the program's commit does not index (as an
// adding run's transactions of many rows) and hands them to the builder when there is one.
void appendNumberedRows(Connection &db, TextIndexBuilder *builder, int first, int last)
{
    // The write lock is taken before the first row, and all blocks up to COMMIT become visible
    // together.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (int n = first; n <= last; n += int(kAppendBatch)) {
        std::vector<ArchiveRow> rows;
        // The last block may be shorter than kAppendBatch; min stops it at last.
        for (int k = n; k <= std::min(last, n + int(kAppendBatch) - 1); ++k)
            rows.push_back(rowNumber(k));
        std::vector<AppendedTexts> texts;
        QList<const ArchiveRow *> rowList;
        QList<const AppendedTexts *> textList;
        // The reserve is needed: textList holds addresses of elements in texts, and a vector that
        // grew in the loop would move them and leave those pointers dangling. For the same reason
        // rows is filled completely before its addresses are taken.
        texts.reserve(rows.size());
        for (const ArchiveRow &r : rows) {
            texts.emplace_back(r);
            rowList.append(&r);
            textList.append(&texts.back());
        }
        const QList<int> ids = appendRows(db, rowList, textList);
        // The texts are moved away only now, after appendRows has had its use of the pointers into
        // them.
        if (builder)
            builder->add(ids, std::move(texts));
    }
    db.exec(QStringLiteral("COMMIT"));
}

// Works off the whole queue in one transaction, repeating the step until it reports nothing more
// done. The commit comes after the last step, so other connections see the finished index at once.
void indexQueue(Connection &db)
{
    Transaction t(db);
    while (textindex::indexPendingStep(db, 1000) > 0) {
    }
    t.commit();
}

class TextIndexBuilderTest : public ::testing::Test
{
protected:
    // Each name is an archive file of its own in the fixture's folder. GoogleTest makes a new
    // fixture for every test, so names may repeat between tests.
    void open(Connection &db, const QString &name)
    {
        RecordingUi ui;
        openArchive(db, {dir.filePath(name)}, ui);
    }
    QTemporaryDir dir;
};

TEST_F(TextIndexBuilderTest, TheIndexBuiltAlongsideIsTheOneTheQueueGives)
{
    Connection built;
    open(built, QStringLiteral("built.db"));
    // A search first: the connection then holds what it read of the empty index.
    EXPECT_TRUE(test::idsContaining(built, QStringLiteral("Artist"), QStringLiteral("ärtist")).isEmpty());
    std::unique_ptr<TextIndexBuilder> builder = TextIndexBuilder::startFor(built);
    ASSERT_TRUE(builder);
    // Two calls mean two committed transactions, so the builder has to gather rows across commits
    // and not only within one.
    appendNumberedRows(built, builder.get(), 1, 150);
    appendNumberedRows(built, builder.get(), 151, 300);
    // A true result means the built index is in place and the queue is emptied, which the count
    // below confirms.
    EXPECT_TRUE(builder->install());
    builder.reset();
    EXPECT_EQ(queuedRows(built), 0);

    Connection queued;
    open(queued, QStringLiteral("queued.db"));
    // The same 300 rows without a builder go only into the queue, and give the index to compare
    // with.
    appendNumberedRows(queued, nullptr, 1, 300);
    indexQueue(queued);
    const QStringList terms = indexTerms(built);
    EXPECT_GT(terms.size(), 100);
    // Both the terms and their row counts have to agree, so a row indexed twice or left out shows
    // even when no term is missing.
    EXPECT_EQ(terms, indexTerms(queued));

    // The connection that searched before finds the rows, and its edits go on from there.
    for (const QString &value :
         {QStringLiteral("ärtist 3 strasse"), QStringLiteral("first title 29"), QStringLiteral("title 300")}) {
        // Each value occurs in only one of the two columns; joining both results lets one loop
        // serve artists and titles.
        const QList<int> ids = test::idsContaining(built, QStringLiteral("Title"), value)
                               + test::idsContaining(built, QStringLiteral("Artist"), value);
        EXPECT_FALSE(ids.isEmpty()) << value.toStdString();
        EXPECT_EQ(ids, test::idsContaining(queued, QStringLiteral("Title"), value)
                           + test::idsContaining(queued, QStringLiteral("Artist"), value));
    }
    // Row 17 was artist number 3 until now. The update only queues the change, so indexQueue has
    // to run before the new name is found and the old one is gone.
    built.exec(QStringLiteral("UPDATE maindata SET dArtist = 'Zebra Crossing' WHERE id = 17"));
    indexQueue(built);
    EXPECT_EQ(test::idsContaining(built, QStringLiteral("Artist"), QStringLiteral("zebra")), QList<int>{17});
    EXPECT_FALSE(test::idsContaining(built, QStringLiteral("Artist"), QStringLiteral("ärtist 3")).contains(17));
    // This is an FTS5 command: it is written as an insert into the column named like the table.
    // With rank 1 it also compares the index with the content it stands for, and a difference
    // raises an error.
    EXPECT_NO_THROW(
        built.exec(QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('integrity-check', 1)")));
}

TEST_F(TextIndexBuilderTest, WhatTheBuilderDidNotSeeLeavesTheQueueForIndexing)
{
    struct Case {
        const char *what;
        // Runs after 40 rows have been handed to the builder and before install(), so it is a
        // change the builder's index does not contain.
        std::function<void(Connection &db, TextIndexBuilder &builder, const QString &path)> change;
        int changedId; // a row that must be found by "Changed Value" afterwards (0: none)
    };
    const Case cases[] = {
        {"another program changes a row",
         [](Connection &, TextIndexBuilder &, const QString &path) {
             // A second connection makes the change, so the one the builder was started for does
             // not carry it out itself. It closes when the function returns.
             Connection other;
             other.open(path);
             other.exec(QStringLiteral("UPDATE maindata SET dArtist = 'Changed Value' WHERE id = 5"));
         },
         5},
        {"this connection changes a row",
         [](Connection &db, TextIndexBuilder &, const QString &) {
             db.exec(QStringLiteral("UPDATE maindata SET dArtist = 'Changed Value' WHERE id = 7"));
         },
         7},
        {"this connection deletes a row",
         [](Connection &db, TextIndexBuilder &, const QString &) {
             db.exec(QStringLiteral("DELETE FROM maindata WHERE id = 3"));
         },
         0},
        {"a row is appended without being handed over",
         [](Connection &db, TextIndexBuilder &, const QString &) {
             ArchiveRow r = test::sampleRow(99);
             r.artist = QStringLiteral("Changed Value");
             // The row gets id 41, after the 40 handed over, but builder.add is not called for it.
             appendRow(db, r);
         },
         41},
        {"the run gives the builder up",
         [](Connection &, TextIndexBuilder &builder, const QString &) { builder.abandon(); }, 0},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a new archive, since a builder starts only on one without rows.
        const QString name = QStringLiteral("case%1.db").arg(++number);
        Connection db;
        open(db, name);
        std::unique_ptr<TextIndexBuilder> builder = TextIndexBuilder::startFor(db);
        ASSERT_TRUE(builder);
        appendNumberedRows(db, builder.get(), 1, 40);
        c.change(db, *builder, dir.filePath(name));
        // A refused index must leave the queue as it is. Indexing the queue afterwards then finds
        // the old rows and the changed one alike.
        EXPECT_FALSE(builder->install());
        builder.reset();
        EXPECT_GT(queuedRows(db), 0);
        indexQueue(db);
        if (c.changedId != 0)
            EXPECT_EQ(test::idsContaining(db, QStringLiteral("Artist"), QStringLiteral("changed value")),
                      QList<int>{c.changedId});
        EXPECT_EQ(test::idsContaining(db, QStringLiteral("Title"), QStringLiteral("title 12")), QList<int>{12});
    }
}

// A builder needs both an archive without rows and an empty queue. The test goes through a queued
// row, an indexed row and a queued removal, and only the last state meets both conditions.
TEST_F(TextIndexBuilderTest, OnlyAnArchiveWithoutRowsGetsOne)
{
    Connection db;
    open(db, QStringLiteral("kolvane.db"));
    appendNumberedRows(db, nullptr, 1, 1);
    EXPECT_FALSE(TextIndexBuilder::startFor(db)); // a row, queued
    indexQueue(db);
    EXPECT_FALSE(TextIndexBuilder::startFor(db)); // a row, indexed
    db.exec(QStringLiteral("DELETE FROM maindata"));
    EXPECT_FALSE(TextIndexBuilder::startFor(db)); // its removal from the index queued
    indexQueue(db);
    EXPECT_TRUE(TextIndexBuilder::startFor(db));
}

} // namespace
} // namespace kolvane
