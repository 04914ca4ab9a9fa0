/*
 * Compares the results of small text helpers with expected strings written out in full: SQL
 * quoting and lists, date, time and count texts, letter case, and the table of column captions.
 * The tests share no state, so they can run in any order. Quoting and lists are also put into real
 * SQLite statements, so the database itself confirms that a text survives the trip. Batching is
 * the one helper here that changes its argument: it shortens the list it is given until nothing is
 * left.
 */
#include "archive/columncaptions.h"
#include "archive/connection.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "archive/texthelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

TEST(SqlText, DoublesQuotesAndCutsAtNul)
{
    EXPECT_EQ(sqlText(QStringLiteral("it's")), QStringLiteral("it''s"));
    EXPECT_EQ(sqlText(QStringLiteral("''")), QStringLiteral("''''"));
    // Only what stands before the zero character is kept, so the quote and the comment marks after
    // it do not reach a statement.
    const QString withNul = QStringLiteral("abc") + QChar(0) + QStringLiteral("' or 1=1 --");
    EXPECT_EQ(sqlText(withNul), QStringLiteral("abc"));

    // The literal stands for exactly the text in a real statement.
    QTemporaryDir dir;
    Connection db;
    db.open(dir.filePath(QStringLiteral("t.db")), Connection::OpenMode::ReadWriteCreate);
    // O'Neil goes in as 'O''Neil' and must come back as O'Neil. The second text would end its
    // literal at the first character if that quote were not doubled.
    for (const QString &text :
         {QStringLiteral("O'Neil"), QStringLiteral("'; drop table x; --"), QStringLiteral("\"%_\\")}) {
        Statement q(db, QStringLiteral("select '") + sqlText(text) + QStringLiteral("'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toText(0), text);
    }
    // The second argument is put before every value, ahead of the quoting: x' and y give 'x''y',
    // which is the value looked for, so SQLite answers 1.
    Statement list(db, QStringLiteral("select 'x''y' in ")
                           + quotedList({QStringLiteral("y"), QStringLiteral("z")}, QStringLiteral("x'")));
    ASSERT_TRUE(list.next());
    EXPECT_EQ(list.toInt(0), 1);
}

TEST(SqlText, IdListsAndBatchesOfFifty)
{
    EXPECT_EQ(idList({}), QString());
    const QList<int> three{3, 1, 20};
    EXPECT_EQ(idList(three), QStringLiteral("(3,1,20)"));
    // Writing a list leaves it whole, unlike nextIdBatch below, which takes out the ids it has
    // written.
    EXPECT_EQ(three.size(), 3);

    QList<int> ids;
    for (int i = 1; i <= 120; ++i)
        ids.append(i);
    QStringList batches;
    // The loop ends because every call removes the ids it returns: 120 ids leave 70, then 20, then
    // none.
    while (!ids.isEmpty())
        batches.append(nextIdBatch(ids));
    ASSERT_EQ(batches.size(), 3);
    // A batch of n ids has n - 1 commas, so 49 commas mean 50 ids.
    EXPECT_EQ(batches[0].count(QLatin1Char(',')) + 1, 50);
    EXPECT_EQ(batches[1].count(QLatin1Char(',')) + 1, 50);
    EXPECT_EQ(batches[2].count(QLatin1Char(',')) + 1, 20);
    EXPECT_TRUE(batches[0].startsWith(QStringLiteral("(1,2,")));
    EXPECT_TRUE(batches[1].startsWith(QStringLiteral("(51,")));
    EXPECT_EQ(batches[2], idList([] {
                  QList<int> l;
                  for (int i = 101; i <= 120; ++i)
                      l.append(i);
                  return l;
              }()));
    // The loop above has emptied ids; an empty list gives empty text, not "()".
    EXPECT_EQ(nextIdBatch(ids), QString());
    EXPECT_EQ(quotedList({}), QString());
    EXPECT_EQ(quotedList({QStringLiteral("a'b"), QStringLiteral("c")}), QStringLiteral("('a''b','c')"));
}

TEST(SqlText, IsoDates)
{
    EXPECT_EQ(isoDate(QDate(2024, 3, 9)), QStringLiteral("2024-03-09"));
    EXPECT_EQ(isoDate(QDate(99, 12, 31)), QStringLiteral("1999-12-31"));
    // A year of two digits gets its century at this boundary: 50 becomes 1950, while 49 becomes
    // 2049.
    EXPECT_EQ(isoDate(QDate(50, 1, 1)), QStringLiteral("1950-01-01"));
    EXPECT_EQ(isoDate(QDate(49, 1, 1)), QStringLiteral("2049-01-01"));
    // The time of day is dropped.
    EXPECT_EQ(isoDate(QDateTime(QDate(1899, 12, 30), QTime(13, 0))), QStringLiteral("1899-12-30"));
}

TEST(ColumnCaptions, TwentyColumnsLookedUpIgnoringCase)
{
    ASSERT_EQ(columnCaptions().size(), 20);
    EXPECT_EQ(columnCaptions().first().caption, QStringLiteral("Album"));
    EXPECT_EQ(columnCaptions().last().column, QStringLiteral("dYear"));
    EXPECT_EQ(columnOfCaption(QStringLiteral("filename")), QStringLiteral("dpath"));
    EXPECT_EQ(columnOfCaption(QString()), QString());
}

TEST(TextHelpers, ProperCase)
{
    EXPECT_EQ(properCase(QStringLiteral("hELLO wORLD")), QStringLiteral("Hello World"));
    // A slash, an ampersand and a full stop start a new word just as a blank does.
    EXPECT_EQ(properCase(QStringLiteral("ac/dc & the.band")), QStringLiteral("Ac/Dc & The.Band"));
    EXPECT_EQ(properCase(QStringLiteral("rock&roll")), QStringLiteral("Rock&Roll"));
    EXPECT_EQ(properCase(QStringLiteral("élan ÉTÉ")), QStringLiteral("Élan Été"));
    EXPECT_EQ(properCase(QString()), QString());
}

TEST(TextHelpers, TimeTexts)
{
    const QChar colon = QLatin1Char(':');
    // 3723 seconds are 1 x 3600 + 2 x 60 + 3. The hours are not padded here, while clockText gives
    // them two digits.
    EXPECT_EQ(timeText(3723, colon), QStringLiteral("1:02:03"));
    // Hours do not wrap at a day: 360000 / 3600 = 100.
    EXPECT_EQ(timeText(360000, colon), QStringLiteral("100:00:00"));
    EXPECT_EQ(timeText(59, QLatin1Char('.')), QStringLiteral("0.00.59"));
    EXPECT_EQ(clockText(3723), QStringLiteral("01:02:03"));
    EXPECT_EQ(clockText(86399), QStringLiteral("23:59:59"));
    EXPECT_FALSE(timeSeparator().isNull());
}

} // namespace

TEST(TextHelpers, QuestionsNameTheirFilesAndCountTheRest)
{
    const QStringList seven{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                            QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")};
    // The total may exceed the number of names given, and at most five names are shown. The last
    // line counts the total less the names shown: 7 - 5 = 2, and 120 - 2 = 118.
    struct Case {
        QStringList names;
        qint64 total;
        const char *expected;
    };
    const Case cases[] = {
        {{QStringLiteral("a")}, 1, "a"},
        {seven.mid(0, 5), 5, "a\nb\nc\nd\ne"},
        {seven, 7, "a\nb\nc\nd\ne\nand 2 more"},
        {seven.mid(0, 2), 120, "a\nb\nand 118 more"}, // only the first few were read
    };
    for (const Case &c : cases)
        EXPECT_EQ(namedFilesText(c.names, c.total), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(countOf(1, QStringLiteral("record"), QStringLiteral("records")), QStringLiteral("1 record"));
    // Zero takes the plural; only one takes the singular.
    EXPECT_EQ(countOf(0, QStringLiteral("record"), QStringLiteral("records")), QStringLiteral("0 records"));
    EXPECT_EQ(countOf(3, QStringLiteral("file"), QStringLiteral("files")), QStringLiteral("3 files"));
}
