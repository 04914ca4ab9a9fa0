/*
 * Tests the search code directly on an archive, without window or command line. A condition row
 * becomes either a SimpleSearch or part of a validated SearchGrid, that becomes a SearchStatement,
 * and runSearch executes it and hands the rows to a callback; the first test follows this path for
 * many odd values. The others cover the pick lists and their stale marks, the relisting of known
 * ids in batches, and aborting a running search. Expected ids follow the order of the insertions.
 */
#include "searcharchive.h"

#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "search/picklists.h"
#include "search/searchgrid.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolvane;
using kolvane::test::SearchArchive;

namespace {

// Fixed, because the grid case 1/5/24 means 5 January only where the month comes first.
const QLocale kUs(QStringLiteral("en_US"));

// The small archive every case runs against.
void fill(SearchArchive &a)
{
    const QDate d0105(2024, 1, 5);
    a.add({QStringLiteral("The Beatles"),
           QStringLiteral("Let It Be"),
           QStringLiteral("Let It Be"),
           QStringLiteral("Rock"),
           1970,
           128,
           d0105,
           {}});
    a.add({QStringLiteral("O'Brien"),
           QStringLiteral("100% Pure"),
           QStringLiteral("a_b"),
           QStringLiteral("Folk"),
           7,
           128,
           d0105,
           {}});
    // The album axb differs from a_b in row 2 only at the underscore, so a search for a_b finds
    // both when the underscore acts as a wildcard.
    a.add({QStringLiteral("Back\\Slash"),
           QStringLiteral("under_score"),
           QStringLiteral("axb"),
           QStringLiteral("Jazz"),
           12,
           192,
           QDate(2024, 2, 1),
           {}});
    // In upper case Straße becomes STRASSE, one letter longer, so both strasse and STRAßE must
    // find this row.
    a.add({QString::fromUtf8("Émilie Ñandú"),
           QString::fromUtf8("Straße"),
           QString::fromUtf8("Été"),
           QStringLiteral("Pop"),
           1990,
           192,
           QDate(2023, 12, 31),
           {}});
    a.add({QString::fromUtf8("Чайковский"),
           QString::fromUtf8("東京 Nights"),
           QString::fromUtf8("Симфония"),
           QStringLiteral("Classical"),
           1893,
           320,
           QDate(2024, 3, 1),
           {}});
    a.add({QStringLiteral("beatles tribute"),
           QStringLiteral("Say \"Hi\""),
           QStringLiteral("Tribute"),
           QStringLiteral("rock"),
           2000,
           128,
           QDate(2024, 1, 6),
           {}});
    // The row with empty texts and year 0: a Contains search with an empty value must still list
    // it, and a number that cannot be read, such as 12abc, is taken as 0 and finds it.
    a.add({QString(), QStringLiteral("Nothing"), QString(), QString(), 0, 128, d0105, {}});
    // The artist holds 100 but no percent sign, so finding it with 100% shows that the sign is a
    // wildcard.
    a.add({QStringLiteral("100 Percent"),
           QStringLiteral("Plain"),
           QStringLiteral("X"),
           QStringLiteral("Pop"),
           2001,
           128,
           d0105,
           {}});
}

// Sorted, so the tests compare which rows are found and not their order. The column is read by
// name, so the statement must return one called Id.
QList<int> idsOf(Connection &c, const SearchStatement &s)
{
    QList<int> ids;
    runSearch(c, s, [&ids](const Statement &row) { ids << row.toInt(QStringLiteral("Id")); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One search and the ids it must find. The advanced flag chooses the route: false goes through
// simpleOf() with a single row, true through validation and the grid statement.
struct Case {
    QString name;
    bool advanced;
    SearchGrid rows; // the simple form uses rows[0] (a date value in ISO form)
    QList<int> expected;
};

// Turns the texts of a row into what the simple form holds: indexes for field and condition, where
// the condition's index counts within the list for that field's kind. The value is also tried as
// an ISO date; for other text the date stays invalid.
SimpleSearch simpleOf(const SearchCriterion &r)
{
    SimpleSearch s;
    s.field = searchFieldIndex(r.field);
    s.condition = int(searchConditions(searchKindOfCaption(r.field)).indexOf(r.condition));
    s.value = r.value;
    s.date = QDate::fromString(r.value, Qt::ISODate);
    return s;
}

Case simpleCase(const QString &name, const QString &field, const QString &condition, const QString &value,
                QList<int> expected)
{
    return Case{name, false, SearchGrid{SearchCriterion{field, condition, value, QString()}}, expected};
}

SearchCriterion row(const QString &f, const QString &c, const QString &v, const QString &combine)
{
    return {f, c, v, combine};
}

} // namespace

// Every kind of hostile or odd value: the rows the form means, and never an error of the engine.
TEST(SearchArchiveCases, BadInputFindsTheRightRows)
{
    SearchArchive archive;
    fill(archive);
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8};
    const QString a = QStringLiteral("Artist"), t = QStringLiteral("Title"), al = QStringLiteral("Album"),
                  y = QStringLiteral("Year"), d = QStringLiteral("Date Added"), g = QStringLiteral("Genre");
    const QString c = QStringLiteral("Contains"), x = QStringLiteral("Exact match");
    // A QString can hold a NUL in its middle. The cases that use it expect the value to end there,
    // so what follows bea is ignored and the same rows are found as for beat.
    const QString nul = QString(QChar(0));
    // Read once, so that the grid validation and the row added at the end agree even if midnight
    // passes during the test.
    const QDate today = QDate::currentDate();

    // " 13 " is read as 13 and leaves the years 7, 12 and 0. In A OR B AND C, beat gives 1 and 6,
    // after 1980 with pop gives 4 and 8, together 1, 4, 6, 8; read left to right it would be 4 and
    // 8. In the first IGNORE case the year 1970 would drop row 6 if it counted.
    const QList<Case> cases{
        simpleCase("contains ignores case", a, c, "beat", {1, 6}),
        simpleCase("exact match ignores case", a, x, "the beatles", {1}),
        simpleCase("exact match is whole", a, x, "beatles", {}),
        simpleCase("quote inside a word", a, c, "o'brien", {2}),
        simpleCase("a lone quote", a, c, "'", {2}),
        simpleCase("exact match with quote", a, x, "O'BRIEN", {2}),
        simpleCase("double quotes", t, c, "\"hi\"", {6}),
        simpleCase("backslash is an ordinary character", a, c, "\\", {3}),
        simpleCase("backslash in a word", a, c, "back\\slash", {3}),
        simpleCase("percent is a wildcard", a, c, "100%", {8}),
        simpleCase("percent in the text too", t, c, "100%", {2}),
        simpleCase("underscore is one character", al, c, "a_b", {2, 3}),
        simpleCase("underscore alone: any character", t, c, "_", all),
        simpleCase("percent alone: everything", t, c, "%", all),
        simpleCase("empty value: everything", a, c, "", all),
        simpleCase("value ends at NUL", a, c, QStringLiteral("bea") + nul + QStringLiteral("' OR 1=1"), {1, 6}),
        simpleCase("exact match ends at NUL", a, x, QStringLiteral("o'brien") + nul + QStringLiteral("x"), {2}),
        simpleCase("very long text", a, c, QString(100000, QLatin1Char('x')), {}),
        simpleCase("very long exact text", a, x, QString(100000, QLatin1Char('x')), {}),
        simpleCase("very long run of percent", a, c, QString(60000, QLatin1Char('%')), all),
        simpleCase("very long pattern", a, c, QString(30000, QLatin1Char('a')) + QString(30000, QLatin1Char('_')), {}),
        simpleCase("statement text in a value", a, c, "x'); delete from maindata; --", {}),
        simpleCase("accented letters fold", a, c, QString::fromUtf8("émilie ñ"), {4}),
        simpleCase("sharp s folds to SS", t, c, QStringLiteral("strasse"), {4}),
        simpleCase("sharp s in the value", t, x, QString::fromUtf8("STRAßE"), {4}),
        simpleCase("Cyrillic", a, c, QString::fromUtf8("ЧАЙКОВ"), {5}),
        simpleCase("CJK", t, c, QString::fromUtf8("東京"), {5}),
        simpleCase("accented album", al, x, QString::fromUtf8("été"), {4}),
        simpleCase("number with letters is 0", y, "=", "12abc", {7}),
        simpleCase("decimal number is cut", y, "=", "7.9", {2}),
        simpleCase("negative decimal is cut toward zero", y, "=", "-7.9", {}),
        simpleCase("number with blanks", y, "<", " 13 ", {2, 3, 7}),
        simpleCase("statement text as a number", y, "=", "'; drop table maindata; --", {7}),
        simpleCase("greater", y, ">", "1990", {6, 8}),
        simpleCase("greater or equal", y, ">=", "1990", {4, 6, 8}),
        simpleCase("not equal", y, "<>", "0", {1, 2, 3, 4, 5, 6, 8}),
        simpleCase("bit rate", QStringLiteral("Bit rate"), "=", "192", {3, 4}),
        simpleCase("date equal", d, "=", "2024-01-05", {1, 2, 7, 8}),
        simpleCase("date greater", d, ">", "2024-01-05", {3, 5, 6}),
        simpleCase("date less or equal", d, "<=", "2023-12-31", {4}),
        // The advanced grid, validated first as the window does.
        {"A AND B IGNORE C AND: A and B only",
         true,
         {row(a, c, "beat", "AND"), row(g, x, "rock", "IGNORE"), row(y, "=", "1970", "AND")},
         {1, 6}},
        {"first row IGNORE stands alone", true, {row(y, ">", "1990", "IGNORE"), row(a, c, "x", "AND")}, {6, 8}},
        {"A OR B AND C is A OR (B AND C)",
         true,
         {row(a, c, "beat", "OR"), row(y, ">", "1980", "AND"), row(g, x, "pop", "IGNORE")},
         {1, 4, 6, 8}},
        {"grid value with quote and wildcard", true, {row(a, c, "o'b%n", "IGNORE")}, {2}},
        {"grid <= becomes =", true, {row(y, "<=", "7", "IGNORE")}, {2}},
        {"grid number with letters becomes 0", true, {row(y, "=", "12abc", "IGNORE")}, {7}},
        {"grid date in the short format", true, {row(d, "=", "1/5/24", "IGNORE")}, {1, 2, 7, 8}},
        {"grid date as YYYY-MM-DD", true, {row(d, "=", "2024-01-05", "IGNORE")}, {1, 2, 7, 8}},
        {"grid date in another format becomes today", true, {row(d, "=", "05.01.2024", "")}, {}},
        {"grid date that is no date becomes today", true, {row(d, ">", "'); --", "")}, {}},
        {"grid empty", true, {}, {}},
    };

    // Within the loop c is the case and hides the constant for Contains declared above.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        SearchStatement s;
        if (c.advanced) {
            // A copy, because validation rewrites the grid: <= turns into = and a date that cannot
            // be read into today.
            SearchGrid grid = c.rows;
            validateSearchGrid(grid, today, kUs);
            QString error;
            s = advancedSearchStatement(grid, kUs, &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            const SimpleSearch form = simpleOf(c.rows[0]);
            ASSERT_TRUE(form.isComplete());
            s = simpleSearchStatement(form, kUs);
        }
        // An exception counts as a failure of this case alone, and the remaining cases still run.
        try {
            EXPECT_EQ(idsOf(archive.connection(), s), c.expected);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "engine error: " << e.what();
        }
        // Still eight rows after each case: the values that contain delete and drop statements
        // must have been treated as plain text.
        EXPECT_EQ(archive.rowCount(), 8);
    }

    // A row added today is what the corrected date row finds.
    const int todays =
        archive.add({QStringLiteral("New"), QStringLiteral("T"), QStringLiteral("A"), QString(), 1, 128, today, {}});
    // The sample rows have fixed past dates, so the cases above could show only an empty result;
    // this proves that the replacement date is today.
    SearchGrid grid{row(d, "=", "05.01.2024", "")};
    validateSearchGrid(grid, today, kUs);
    EXPECT_EQ(idsOf(archive.connection(), advancedSearchStatement(grid, kUs)), QList<int>{todays});
}

TEST(SearchPickListsTest, FilledOncePerStaleMarkAndInProperCase)
{
    SearchArchive archive;
    fill(archive);
    SearchPickLists lists;
    archive.connection().setContentsChangedHandler([&lists] { lists.markAllStale(); });

    // The column name matches without regard to case. 4 is the index of the artist list, the one
    // the isStale checks below ask about.
    EXPECT_EQ(SearchPickLists::pickListOfColumn(QStringLiteral("dartist")), 4);
    EXPECT_FALSE(SearchPickLists::hasPickList(QStringLiteral("dTitle")));
    EXPECT_TRUE(lists.load(archive.connection(), QStringLiteral("dTitle"), true).isEmpty());

    const QStringList genres = lists.load(archive.connection(), QStringLiteral("dGenre"), true);
    // Rock and rock merge into one entry, and the empty genre of row 7 is kept as a blank first
    // entry.
    EXPECT_EQ(genres, (QStringList{"", "Classical", "Folk", "Jazz", "Pop", "Rock"}));
    const QStringList years = lists.load(archive.connection(), QStringLiteral("dYear"), true);
    // Sorted as numbers: as text, 12 would come before 7.
    EXPECT_EQ(years, (QStringList{"0", "7", "12", "1893", "1970", "1990", "2000", "2001"}));
    // Refreshing is off, yet the list is filled, because it has not been loaded before. Proper
    // case does not capitalise after an apostrophe, hence O'brien below.
    const QStringList artists = lists.load(archive.connection(), QStringLiteral("DARTIST"), false);
    EXPECT_TRUE(artists.contains(QStringLiteral("The Beatles")));
    EXPECT_TRUE(artists.contains(QStringLiteral("O'brien")));
    EXPECT_TRUE(artists.contains(QString::fromUtf8("Émilie Ñandú")));
    EXPECT_FALSE(lists.isStale(4));

    // With refreshing off, a new artist stays out of a list that was filled once...
    archive.add(
        {QStringLiteral("zz top"), QStringLiteral("T"), QStringLiteral("A"), QString(), 1, 128, QDate(2024, 1, 1), {}});
    // The comment has no bearing on the artist list; the statement is run with MarkStale::Yes so
    // that the lists are marked stale.
    runStatement(archive.connection(), QStringLiteral("update maindata set dComment = 'x' where id = 1"),
                 MarkStale::Yes);
    EXPECT_TRUE(lists.isStale(4));
    EXPECT_FALSE(lists.load(archive.connection(), QStringLiteral("dArtist"), false).contains(QStringLiteral("Zz Top")));
    // ... and comes in when stale lists are refreshed.
    EXPECT_TRUE(lists.load(archive.connection(), QStringLiteral("dArtist"), true).contains(QStringLiteral("Zz Top")));
    EXPECT_FALSE(lists.isStale(4));
    // A list never filled is filled even with refreshing off.
    EXPECT_EQ(lists.load(archive.connection(), QStringLiteral("dmpegfrequency"), false), QStringList{"44100"});
}

TEST(SearchRunTest, RelistInBatchesSkipsDeletedRows)
{
    SearchArchive archive;
    for (int i = 0; i < 120; ++i)
        archive.add(
            {QStringLiteral("A%1").arg(i), QStringLiteral("T"), QString(), QString(), i, 128, QDate(2024, 1, 1), {}});
    QList<int> shown;
    for (int id = 120; id >= 1; --id)
        shown << id; // listed in descending order
    // One deleted id falls in each batch: 119 in the first, 60 in the second, 7 in the third.
    runStatement(archive.connection(), QStringLiteral("delete from maindata where id in (7, 60, 119)"), MarkStale::Yes);

    const QList<SearchStatement> batches = relistStatements(shown);
    // A batch holds up to 50 ids: 120 to 71, 70 to 21, and 20 to 1.
    ASSERT_EQ(batches.size(), 3);
    // 119 is still in the text although its row is gone: the statements are built from the given
    // ids alone, and a deleted row simply yields nothing.
    EXPECT_TRUE(
        batches[0].sql.endsWith(QLatin1String("id in (120,119,118,117,116,115,114,113,112,111,110,109,108,107,"
                                              "106,105,104,103,102,101,100,99,98,97,96,95,94,93,92,91,90,89,88,"
                                              "87,86,85,84,83,82,81,80,79,78,77,76,75,74,73,72,71) order by id")));

    QList<int> listed;
    const SearchRunResult r = relistRows(archive.connection(), shown,
                                         [&listed](const Statement &row) { listed << row.toInt(0); });
    EXPECT_EQ(r.rows, 117);
    EXPECT_FALSE(r.aborted);
    QList<int> expected;
    // The batches keep the order of the shown list while each is sorted by id, so the result runs
    // 71 to 120, 21 to 70, then 1 to 20.
    for (int from : {71, 21, 1}) { // each batch ordered by id
        for (int id = from; id < from + (from == 1 ? 20 : 50); ++id) {
            if (id != 7 && id != 60 && id != 119)
                expected << id;
        }
    }
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(relistStatements({}).isEmpty());
}

TEST(SearchRunTest, AbortStopsTheSearchAndKeepsTheRowsSoFar)
{
    SearchArchive archive;
    for (int i = 0; i < 300; ++i)
        archive.add(
            {QStringLiteral("A%1").arg(i), QStringLiteral("T"), QString(), QString(), i, 128, QDate(2024, 1, 1), {}});
    // Condition 0 is Contains, and each artist starts with A, so without an abort all 300 rows
    // match.
    const SearchStatement s =
        simpleSearchStatement(SimpleSearch{searchFieldIndex(QStringLiteral("Artist")), 0, QStringLiteral("a"), {}});
    int asked = 0;
    int seen = 0;
    // The check answers true from its third call on. How often it is asked is left open, so the
    // test demands only that some but not all rows arrived and that the callback saw each counted
    // row.
    const SearchRunResult r = runSearch(
        archive.connection(), s, [&seen](const Statement &) { ++seen; }, [&asked] { return ++asked > 2; });
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.rows, seen);
    EXPECT_GT(r.rows, 0);
    EXPECT_LT(r.rows, 300);

    // A heavy statement is interrupted inside the engine, and the connection stays usable.
    const SearchStatement heavy{QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                               "where i < 100000000) select count(*) from n"),
                                {}};
    int calls = 0;
    // This statement yields its single row after the whole count is done, so a check made only
    // between rows would come too late.
    const SearchRunResult h = runSearch(archive.connection(), heavy, {}, [&calls] { return ++calls > 1; });
    EXPECT_TRUE(h.aborted);
    EXPECT_EQ(idsOf(archive.connection(), s).size(), 300);
    // Without a check nothing is aborted; an empty statement runs nothing.
    EXPECT_EQ(runSearch(archive.connection(), s, {}).rows, 300);
    EXPECT_EQ(runSearch(archive.connection(), SearchStatement{}, {}).rows, 0);
}
