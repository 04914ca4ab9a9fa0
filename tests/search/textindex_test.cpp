// "Contains" answered from the text index finds exactly the rows the substring test finds.

#include "searcharchive.h"

#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kolvane;
using kolvane::test::SearchArchive;

namespace {

// Passed to each statement built here, so that the outcome does not hang on the locale of the
// machine that runs the tests.
const QLocale kUs(QStringLiteral("en_US"));

// Builds a criterion the way the search form holds it, with field and condition as positions in
// their lists. Both are looked up by text instead of being written as numbers, so reordering a
// list does not silently turn these tests into tests of another condition.
SimpleSearch contains(const QString &caption, const QString &value)
{
    SimpleSearch s;
    s.field = searchFieldIndex(caption);
    s.condition = int(searchConditions(SearchValueKind::Text).indexOf(QStringLiteral("Contains")));
    s.value = value;
    return s;
}

// Takes the first column of each result row as the id. The ids are sorted because the statement
// chooses its own row order while scannedIds delivers by id. Duplicates stay in, so a search that
// returned a row twice would fail the comparison.
QList<int> idsOf(Connection &db, const SearchStatement &s)
{
    QList<int> ids;
    runSearch(db, s, [&ids](const Statement &row) { ids.append(row.toInt(0)); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The rows whose column, upper-cased by the program, contains the upper-cased value: every row
// read, no index.
QList<int> scannedIds(Connection &db, const QString &column, const QString &value)
{
    // A column name cannot be bound as a parameter, so it is pasted in and must be a plain column
    // name given by the test; the value is bound. instr counts from 1 and gives 0 when nothing is
    // found. For a NULL column it gives NULL, which is not greater than 0, so such rows are left
    // out.
    Statement q(db, QStringLiteral("select id from maindata where instr(kolvane_upper(%1), kolvane_upper(?)) > 0 "
                                   "order by id")
                        .arg(column));
    q.bind(1, value);
    QList<int> ids;
    while (q.next())
        ids.append(q.toInt(0));
    return ids;
}

// Derives the expected table from Qt's own upper-casing of each code point from 0x80 up that is
// outside the alphabet, then demands equality, so a missing entry fails as well as a surplus one.
// ß, for example, must be listed because its upper case is "SS". A Qt release with other case
// mappings would show up here.
TEST(TextIndex, ExpandedCharactersAreEveryCharacterWhoseUpperCaseReachesTheAlphabet)
{
    std::map<char32_t, std::u32string> expected;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates are halves of UTF-16 pairs and not characters, so they have no upper case to
        // look at.
        if ((c >= 0xD800 && c <= 0xDFFF) || textindex::isSearchableCharacter(c))
            continue;
        const QList<uint> upper = QString::fromUcs4(&c, 1).toUpper().toUcs4();
        bool reaches = false;
        // One searchable character in the result is enough: ŉ becomes U+02BC followed by N, and
        // the N alone puts it in the table.
        for (const uint u : upper)
            reaches = reaches || textindex::isSearchableCharacter(char32_t(u));
        if (reaches)
            expected[c] = std::u32string(upper.begin(), upper.end());
    }
    // The copy into a map makes the comparison independent of the order of the table. begin() and
    // end() come from separate calls, so expandedCharacters() has to hand out the same container
    // each time.
    std::map<char32_t, std::u32string> table(textindex::expandedCharacters().begin(),
                                             textindex::expandedCharacters().end());
    EXPECT_EQ(table, expected);
    // Inside the alphabet upper case stays one character of it.
    for (char32_t c = 1; c < 0x100; ++c) {
        if (!textindex::isSearchableCharacter(c))
            continue;
        const QList<uint> upper = QString::fromUcs4(&c, 1).toUpper().toUcs4();
        // Stops the test when the size is not one, since first() below needs an element.
        ASSERT_EQ(upper.size(), 1) << unsigned(c);
        EXPECT_TRUE(textindex::isSearchableCharacter(char32_t(upper.first()))) << unsigned(c);
    }
}

// Puts every value into every indexed column and lets SQLite compare the two ways of building the
// index text, row by row, inside one query.
TEST(TextIndex, ProgramsIndexTextIsByteForByteTheTriggersText)
{
    // The triggers hand the index back the text a row was indexed with: if the program's function
    // and the built-in expression differed by one byte, a deleted row would corrupt the index.
    SearchArchive a;
    // These are SQL expressions, not texts to bind. They are pasted into the INSERT so that SQLite
    // itself makes the NULLs, numbers, blobs and broken UTF-8, which a bound QString could not
    // carry.
    const char *values[] = {
        "NULL",
        "''",
        "'plain ASCII'",
        "'Straße'",
        "'ßß'",
        "'xßﬁyǰz'",
        "'ﬀﬁﬂﬃﬄﬅﬆ ŉ ſ ı ẖẗẘẙẚ'",
        "'ÉDITH ÿ Ÿ é'",
        "'a' || char(0) || 'ß'",            // an embedded NUL
        "CAST(x'C39FFFC3' AS TEXT)",        // not UTF-8: ß, a stray byte, half a character
        "CAST(x'E1BA' AS TEXT)",            // the first two bytes of ẖ, at the end
        "CAST(x'EFAC' || x'C39F' AS TEXT)", // half a ligature before ß
        "42",
        "-1.5e300",
        "x'C39F41'", // a blob holding ß
    };
    const QStringList columns = textindex::columns();
    // Paths and disk identifiers take hostile values too: they need not be unique here.
    a.connection().exec(QStringLiteral("DROP INDEX maindata_path_disk"));
    // Counts the inserted rows and also shifts the choice of neighbours, so that the other columns
    // get a different mix in each row.
    int row = 0;
    for (const char *value : values) {
        // The value in each column in turn, the others holding their neighbours in the table.
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QStringList assignments;
            for (qsizetype k = 0; k < columns.size(); ++k) {
                // The remainder keeps the position inside the table of 15 values: with row 14 and
                // k 2 it is 16 % 15 = 1, the empty text.
                const char *v = values[(row + k) % std::size(values)];
                assignments << (k == c ? QString::fromUtf8(value) : QString::fromUtf8(v));
            }
            a.connection().exec(QStringLiteral("INSERT INTO maindata (%1) VALUES (%2)")
                                    .arg(columns.join(QStringLiteral(", ")), assignments.join(QStringLiteral(", "))));
            ++row;
        }
    }
    // IS NOT yields 0 or 1 even when a side is NULL, where != would yield NULL and drop out of the
    // sum unnoticed. The last sum checks that the function returns text whatever mix of NULL,
    // number and blob it is given.
    Statement q(a.connection(),
                QStringLiteral("SELECT count(*), sum(%1(%2) IS NOT %3), sum(typeof(%1(%2)) != 'text') FROM maindata")
                    .arg(QLatin1String(textindex::kIndexTextFunction), columns.join(QStringLiteral(", ")),
                         textindex::builtInIndexText()));
    ASSERT_TRUE(q.next());
    // Shows that the zeros below come from a full table: each insert must have arrived.
    EXPECT_EQ(q.toInt(0), row);
    EXPECT_EQ(q.toInt(1), 0);
    EXPECT_EQ(q.toInt(2), 0);
}

// matchQuery cuts a value into quoted groups of three characters joined by AND, or returns an
// empty text when the index cannot answer. "édith" gives "édi" and then its last three characters
// "ith", overlapping so that the end is covered. The value of 30 characters gives its first seven
// groups and its last three characters, leaving out "vwxyz0". A match is therefore only a
// candidate for the substring test. A quote inside a group is doubled.
TEST(TextIndex, WhichValuesTheIndexAnswers)
{
    const struct {
        QString column, value, query;
    } cases[] = {
        {QStringLiteral("dArtist"), QStringLiteral("the"), QStringLiteral("\"the\"")},
        {QStringLiteral("dpath"), QStringLiteral("say \"hi\""),
         QStringLiteral("\"say\" AND \" \"\"h\" AND \"hi\"\"\"")},
        {QStringLiteral("dTitle"), QStringLiteral("édith"), QStringLiteral("\"édi\" AND \"ith\"")},
        {QStringLiteral("dTitle"), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"),
         QStringLiteral("\"abc\" AND \"def\" AND \"ghi\" AND \"jkl\" AND \"mno\" AND \"pqr\" AND \"stu\" AND "
                        "\"123\"")},
        {QStringLiteral("dArtist"), QStringLiteral("th"), QString()},     // too short for trigrams
        {QStringLiteral("dArtist"), QStringLiteral("a%b"), QString()},    // wildcards
        {QStringLiteral("dArtist"), QStringLiteral("a_bc"), QString()},   // wildcards
        {QStringLiteral("dArtist"), QStringLiteral("straße"), QString()}, // upper case of two letters
        {QStringLiteral("dArtist"), QStringLiteral("Чайк"), QString()},   // outside the alphabet
        {QStringLiteral("dArtist"), QStringLiteral("東京 Nights"), QString()},
        {QStringLiteral("dYear"), QStringLiteral("1999"), QString()}, // not an indexed column
    };
    for (const auto &c : cases)
        EXPECT_EQ(textindex::matchQuery(c.column, c.value), c.query) << c.value.toStdString();
}

// Checks two things for each value: whether the statement uses the index, and whether its rows
// equal those of the full scan. "straße" has no index query, yet it must find "STRASSE" because
// both sides are upper-cased.
TEST(TextIndex, IndexedContainsFindsExactlyWhatTheSubstringTestFinds)
{
    SearchArchive a;
    // Some names meet once upper-cased, such as ß with SS, ſ with S and ı with I. Others only look
    // alike: the Kelvin sign U+212A is its own upper case and does not become the letter K. The
    // last entry is a null text.
    const QString artists[] = {
        QStringLiteral("Straße der Musik"),
        QStringLiteral("STRASSE"),
        QStringLiteral("ſtraſſe"),
        QStringLiteral("ﬁne ﬂowers"),
        QStringLiteral("FINE FLOWERS"),
        QStringLiteral("ıstanbul"),
        QStringLiteral("ISTANBUL"),
        QStringLiteral("ÉDITH PIAF"),
        QStringLiteral("édith piaf"),
        QStringLiteral("Kelvin"),
        QStringLiteral("\u212Aelvin"),
        QStringLiteral("O'Brien \"x\" [a]"),
        QStringLiteral("The Beatles"),
        QStringLiteral("Ångström"),
        QStringLiteral("\u212Bngström"),
        QStringLiteral("Ǆemal"),
        QStringLiteral("Ÿves"),
        QStringLiteral("ÿves"),
        QString(),
    };
    for (const QString &artist : artists)
        a.add({artist, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("g"), 1, 128, QDate(2024, 1, 1), {}});
    const QString values[] = {
        QStringLiteral("strasse"),  QStringLiteral("asse"),    QStringLiteral("fine"),    QStringLiteral("flo"),
        QStringLiteral("ist"),      QStringLiteral("stanbul"), QStringLiteral("édith"),   QStringLiteral("ÉDI"),
        QStringLiteral("kel"),      QStringLiteral("\"x\""),   QStringLiteral("[a]"),     QStringLiteral("o'b"),
        QStringLiteral("the beat"), QStringLiteral("ångs"),    QStringLiteral("ngström"), QStringLiteral("DŽEM"),
        QStringLiteral("ves"),      QStringLiteral("ÿve"),     QStringLiteral("straße"),  QStringLiteral("nothing"),
    };
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const SearchStatement s = simpleSearchStatement(contains(QStringLiteral("Artist"), value), kUs);
        // Without this check the comparison below would also pass if the index were never used. No
        // planned use is handed over here, so a non-empty matchQuery alone decides.
        EXPECT_EQ(s.sql.contains(QLatin1String("maindata_text")),
                  !textindex::matchQuery(QStringLiteral("dArtist"), value).isEmpty());
        EXPECT_EQ(idsOf(a.connection(), s), scannedIds(a.connection(), QStringLiteral("dArtist"), value));
    }
    // Two criteria from the index joined as the grid joins them.
    SearchGrid grid;
    // Each title is "t", so the third criterion holds for every row, and the result is the OR of
    // the first two however AND and OR bind. One letter is too short for the index, so the grid
    // mixes both ways of testing.
    grid[0] = {QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("asse"), QStringLiteral("OR")};
    grid[1] = {QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("the"), QStringLiteral("AND")};
    grid[2] = {QStringLiteral("Title"), QStringLiteral("Contains"), QStringLiteral("t"), QStringLiteral("IGNORE")};
    // The lists are simply joined. That works because no artist above holds both "asse" and "the";
    // one that did would be listed twice here and fail the comparison. Joining breaks the id
    // order, hence the sort.
    QList<int> either = scannedIds(a.connection(), QStringLiteral("dArtist"), QStringLiteral("asse"))
                        + scannedIds(a.connection(), QStringLiteral("dArtist"), QStringLiteral("the"));
    std::sort(either.begin(), either.end());
    EXPECT_EQ(idsOf(a.connection(), advancedSearchStatement(grid, kUs)), either);
}

} // namespace

// Takes the index through three states: queue worked off, long queue, and queue table gone. The
// plan is asked for again after each change, because the choice depends on the state at that
// moment.
TEST(TextIndex, CommonValuesAreFoundByTestingEveryRowRareOnesThroughTheIndex)
{
    SearchArchive a;
    for (int i = 0; i < 1100; ++i) {
        // Multiples of 50 from 0 to 1050 get the rare name: 22 rows, which leaves 1,078 with "The
        // Band".
        const QString artist = i % 50 ? QStringLiteral("The Band %1").arg(i) : QStringLiteral("Zyxwv %1").arg(i);
        a.add({artist, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("g"), 1, 128, QDate(2024, 1, 1), {}});
    }
    Connection &db = a.connection();
    {
        // The queue is worked off until a step reports nothing more done. Rows left in it would
        // count as candidates and could push even the rare value over the threshold.
        Transaction indexing(db);
        while (textindex::indexPendingStep(db, 5000) > 0) {
        }
        indexing.commit();
    }
    const TextIndexUse planned = plannedTextIndexUse(db);
    const auto statementOf = [&](const QString &value) {
        return simpleSearchStatement(contains(QStringLiteral("Artist"), value), kUs, planned);
    };
    // 1,078 rows hold "the", more than the threshold of 1,000: every row is tested.
    const SearchStatement common = statementOf(QStringLiteral("the"));
    EXPECT_FALSE(common.sql.contains(QLatin1String("maindata_text")));
    EXPECT_EQ(idsOf(db, common), scannedIds(db, QStringLiteral("dArtist"), QStringLiteral("the")));
    const SearchStatement rare = statementOf(QStringLiteral("zyxw"));
    EXPECT_TRUE(rare.sql.contains(QLatin1String("maindata_text")));
    EXPECT_EQ(idsOf(db, rare).size(), 22);

    // Rows still queued for the index count as candidates: with a long queue the index does not pay.
    db.exec(QStringLiteral("BEGIN"));
    // Doubles the table to 2,200 rows, with the 1,100 new ones fresh for the queue. The suffix on
    // the path keeps path and disk distinct from the source row, and the longer artist still
    // contains "zyxw", so 22 matches become 44.
    db.exec(QStringLiteral("INSERT INTO maindata (dArtist, dPath, dDriveSerialNumber) "
                           "SELECT dArtist || ' again', dPath || '.2', dDriveSerialNumber FROM maindata"));
    db.exec(QStringLiteral("COMMIT"));
    ASSERT_GT(textindex::pendingRows(db, 2000), 1000);
    const SearchStatement queued = simpleSearchStatement(contains(QStringLiteral("Artist"), QStringLiteral("zyxw")),
                                                         kUs, plannedTextIndexUse(db));
    EXPECT_FALSE(queued.sql.contains(QLatin1String("maindata_text")));
    EXPECT_EQ(idsOf(db, queued).size(), 44);

    // Without the index every value is tested row by row.
    EXPECT_EQ(plannedTextIndexUse(db).index, TextIndex::Available);
    // Removing the queue table alone is enough for the index to count as missing, although
    // maindata_text itself is not dropped.
    db.exec(QStringLiteral("DROP TABLE maindata_text_pending"));
    EXPECT_EQ(plannedTextIndexUse(db).index, TextIndex::Missing);
}
