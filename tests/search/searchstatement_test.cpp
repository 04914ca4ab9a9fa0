/*
 * Checks how search input becomes SQL and history entries. Captions, condition words and typed
 * text go into a SimpleSearch or a SearchGrid, the statement builders turn these into SQL text
 * plus a list of bound values, and the history functions store a search and bring it back into a
 * form. The locale is passed to each parser and builder, so results don't hang on the machine's
 * settings. SQL checks come in pairs, the clause first and then the values, because the values
 * must stand in the order of the "?" marks.
 */
#include "search/searchforms.h"
#include "search/searchgrid.h"
#include "search/searchstatement.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kolvane;

namespace {

const QLocale kUs(QStringLiteral("en_US")); // short dates M/d/yy
const QLocale kDe(QStringLiteral("de_DE")); // short dates dd.MM.yy, decimal comma

// Builds the form the way a user would fill it, from a caption and a condition word. For "Artist"
// the word "Contains" becomes index 0; for "Date Added" the word "<=" becomes 4. A word that the
// kind doesn't have gives -1 without any complaint, so a typo in a test shows up as an empty
// statement.
SimpleSearch simple(const QString &caption, const QString &condition, const QString &value, const QDate &date = QDate())
{
    SimpleSearch s;
    s.field = searchFieldIndex(caption);
    // The index counts within the list of the field's own kind, so the same number means different
    // conditions for a text and a date field.
    s.condition = int(searchConditions(searchKindOfCaption(caption)).indexOf(condition));
    s.value = value;
    s.date = date;
    return s;
}

SearchCriterion row(const char *field, const char *condition, const char *value, const char *combine)
{
    // The braces fill the criterion by position and all four parts are texts, so a change in
    // member order would still compile and quietly swap them.
    return {QString::fromUtf8(field), QString::fromUtf8(condition), QString::fromUtf8(value),
            QString::fromUtf8(combine)};
}

// Gives the part after the first " where ", whose length is the 7 skipped here. The search minds
// case, so the upper-case WHERE inside the text index subquery isn't taken for it. Without a
// clause the result is a null string.
QString whereOf(const SearchStatement &s)
{
    const qsizetype at = s.sql.indexOf(QLatin1String(" where "));
    return at < 0 ? QString() : s.sql.mid(at + 7);
}

} // namespace

TEST(SearchFields, CaptionsKindsAndConditions)
{
    // Fatal on purpose: index 19 is used right below and would be out of range in a shorter table.
    ASSERT_EQ(searchFieldCount(), 20);
    EXPECT_EQ(searchField(0).caption, QStringLiteral("Album"));
    EXPECT_EQ(searchField(19).caption, QStringLiteral("Year"));
    EXPECT_EQ(searchFieldIndex(QStringLiteral("yEAR")), 19);
    EXPECT_EQ(searchFieldIndex(QStringLiteral("Nope")), -1);
    EXPECT_EQ(searchKindOfCaption(QStringLiteral("date added")), SearchValueKind::Date);
    EXPECT_EQ(searchKindOfCaption(QStringLiteral("Bit rate")), SearchValueKind::Number);
    EXPECT_EQ(searchKindOfCaption(QStringLiteral("Filename")), SearchValueKind::Text);

    // The order matters as well as the words, because SimpleSearch holds an index into this list.
    EXPECT_EQ(searchConditions(SearchValueKind::Text), (QStringList{"Contains", "Exact match"}));
    EXPECT_EQ(searchConditions(SearchValueKind::Date), (QStringList{"=", ">", "<", "<>", "<=", ">="}));
    EXPECT_TRUE(isGridCondition(SearchValueKind::Number, QStringLiteral("<>")));
    // The grid takes fewer number conditions than the simple form, which accepts ">=" for Year
    // further down. Rows with such a condition are skipped by the advanced search and corrected by
    // the grid validation.
    EXPECT_FALSE(isGridCondition(SearchValueKind::Number, QStringLiteral("<=")));
    EXPECT_FALSE(isGridCondition(SearchValueKind::Text, QStringLiteral("=")));
    EXPECT_FALSE(isGridCondition(SearchValueKind::None, QStringLiteral("Contains")));
}

TEST(SearchFields, NumbersAreReadAndCutTowardZero)
{
    struct Case {
        const char *text;
        qint64 expected;
    };
    // The whole text has to be a number, so "12abc" gives 0 and not 12. "1e30" fits a double but
    // not a qint64 and stops at the largest value; "1e400" doesn't even fit a double and gives 0,
    // as "inf" does. The limit must be applied before the cast, since casting a double that is out
    // of range is undefined in C++.
    const Case cases[] = {
        {"12abc", 0},
        {"7.9", 7},
        {"-7.9", -7},
        {" 42 ", 42},
        {"", 0},
        {"abc", 0},
        {"nan", 0},
        {"inf", 0},
        {"1e3", 1000},
        {"1e400", 0},
        {"0x10", 0},
        {"'1'", 0},
        {"1e30", std::numeric_limits<qint64>::max()},
        {"-1e30", std::numeric_limits<qint64>::min()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(searchNumber(QString::fromUtf8(c.text), kUs), c.expected) << c.text;
    EXPECT_EQ(searchNumber(QStringLiteral("7,9"), kDe), 7); // the locale's own form
    // In German the dot groups thousands, yet the result is 7 and not 79 or 0, so the plain
    // decimal form has to be accepted besides the locale's own.
    EXPECT_EQ(searchNumber(QStringLiteral("7.9"), kDe), 7);
}

TEST(SearchFields, DatesInTheShortFormatOrIso)
{
    struct Case {
        const QLocale *locale;
        const char *text;
        QDate expected; // invalid: not a date
    };
    // The two-digit years pin 49 to 2049 and 75 to 1975 and leave the turning point between them
    // open. "13/5/24" is refused and not reread as 13 May, and the ISO form needs its leading
    // zeros, so "2024-1-5" is no date.
    const Case cases[] = {
        {&kUs, "1/5/24", QDate(2024, 1, 5)},
        {&kUs, "1/5/75", QDate(1975, 1, 5)},
        {&kUs, "12/31/49", QDate(2049, 12, 31)},
        {&kUs, "2024-01-05", QDate(2024, 1, 5)},
        {&kDe, "05.01.24", QDate(2024, 1, 5)},
        {&kDe, "1/5/24", QDate()},
        {&kUs, "13/5/24", QDate()},
        {&kUs, "2024-13-01", QDate()},
        {&kUs, "", QDate()},
        {&kUs, "yesterday", QDate()},
        {&kUs, "2024-1-5", QDate()},
    };
    for (const Case &c : cases) {
        const auto d = readSearchDate(QString::fromUtf8(c.text), *c.locale);
        // An empty result is turned into an invalid QDate, which equals the invalid date that
        // marks a refusal in the table.
        EXPECT_EQ(d.value_or(QDate()), c.expected) << c.text;
    }
    // The way back: the text written for 5 January 2024 is the one the first case reads as that
    // same day.
    EXPECT_EQ(searchDateText(QDate(2024, 1, 5), kUs), QStringLiteral("1/5/24"));
}

TEST(SearchStatements, SimpleFormsBindEveryValue)
{
    // Contains without wildcards is a substring test, narrowed by the text index where it can answer.
    SearchStatement s = simpleSearchStatement(simple("Artist", "Contains", "be"), kUs);
    EXPECT_TRUE(
        s.sql.startsWith(QLatin1String("select ") + searchListColumns() + QLatin1String(" from maindata where ")));
    // Two characters are too few for the three-letter pieces the index is asked for, so the
    // substring test stands alone.
    EXPECT_EQ(whereOf(s), QStringLiteral("kolvane_contains(dArtist, ?)"));
    EXPECT_EQ(s.values, QList<QVariant>{QStringLiteral("be")});
    s = simpleSearchStatement(simple("Artist", "Contains", "beat"), kUs);
    // "beat" is asked for as the overlapping pieces "bea" and "eat". "bear meat" has both pieces
    // without containing "beat", so kolvane_contains still has to decide. The ids in
    // maindata_text_pending are added by the UNION, so those rows reach that test even when the
    // index doesn't find them.
    EXPECT_EQ(whereOf(s),
              QStringLiteral(
                  "id IN (SELECT rowid FROM maindata_text WHERE maindata_text MATCH ? UNION ALL SELECT id FROM "
                  "maindata_text_pending) AND "
                  "kolvane_contains(dArtist, ?)"));
    EXPECT_EQ(s.values, (QList<QVariant>{QStringLiteral("\"bea\" AND \"eat\""), QStringLiteral("beat")}));

    // "%" and "_" keep their wildcard meaning: a LIKE pattern, runs of "%" collapsed.
    s = simpleSearchStatement(simple("Title", "Contains", "a%%%b_c"), kUs);
    // A wildcard switches from kolvane_contains to LIKE, and the text index isn't used. Both sides
    // go through kolvane_upper, so the value is bound in the case it was typed, with "%" put
    // around it.
    EXPECT_EQ(whereOf(s), QStringLiteral("kolvane_upper(dTitle) LIKE kolvane_upper(?)"));
    EXPECT_EQ(s.values, QList<QVariant>{QStringLiteral("%a%b_c%")});

    s = simpleSearchStatement(simple("Genre", "Exact match", "rock"), kUs);
    // AND binds tighter than OR, so this reads as a key match, or a missing key together with a
    // match on the genre itself. The outer parentheses keep the OR from mixing with criteria
    // joined to it. Two "?" marks need the value twice.
    EXPECT_EQ(whereOf(s),
              QStringLiteral("(dGenreKey = kolvane_upper(?) OR dGenreKey IS NULL AND kolvane_upper(dGenre) = "
                             "kolvane_upper(?))"));
    EXPECT_EQ(s.values, (QList<QVariant>{QStringLiteral("rock"), QStringLiteral("rock")}));

    // The number is cut before it is bound, so ">= 7.9" searches from 7 on.
    s = simpleSearchStatement(simple("Year", ">=", "7.9"), kUs);
    EXPECT_EQ(whereOf(s), QStringLiteral("dYear >= ?"));
    EXPECT_EQ(s.values, QList<QVariant>{qint64(7)});

    // For a date field the date member counts and the value text stays empty. It is bound in ISO
    // form whatever the locale, and text in that form sorts in date order.
    s = simpleSearchStatement(simple("File date", "<>", QString(), QDate(2024, 1, 5)), kUs);
    EXPECT_EQ(whereOf(s), QStringLiteral("dFileDate <> ?"));
    EXPECT_EQ(s.values, QList<QVariant>{QStringLiteral("2024-01-05")});

    // Nothing chosen, or a condition of another kind: nothing is searched.
    EXPECT_TRUE(simpleSearchStatement(SimpleSearch{}, kUs).isEmpty());
    SimpleSearch noCondition = simple("Artist", "Contains", "x");
    noCondition.condition = -1;
    EXPECT_TRUE(simpleSearchStatement(noCondition, kUs).isEmpty());
    SimpleSearch textCondition = simple("Year", "=", "1");
    textCondition.condition = 7;
    EXPECT_TRUE(simpleSearchStatement(textCondition, kUs).isEmpty());
    // A date field without a valid date is refused and doesn't become a comparison with an empty
    // text.
    EXPECT_TRUE(simpleSearchStatement(simple("Date Added", "=", QString(), QDate()), kUs).isEmpty());
}

// Runs each value through both text conditions and looks at the SQL alone. Quotes, backslashes and
// NULs can be ruled out there because the builder's own text for these conditions has none, so a
// single one would mean that a value was pasted in.
TEST(SearchStatements, HostileValuesNeverReachTheSqlText)
{
    const QString values[] = {
        QStringLiteral("O'Brien"),
        QStringLiteral("'; drop table maindata; --"),
        QStringLiteral("a\\b"),
        QStringLiteral("\"x\""),
        QStringLiteral("x') or 1=1 or ('"),
        QStringLiteral("bea") + QChar(0) + QStringLiteral("' or 1"),
        QString(100000, QLatin1Char('x')),
        QString(60000, QLatin1Char('_')),
    };
    for (const QString &v : values) {
        for (const char *condition : {"Contains", "Exact match"}) {
            const SearchStatement s =
                simpleSearchStatement(simple(QStringLiteral("Artist"), QString::fromUtf8(condition), v), kUs);
            EXPECT_FALSE(s.sql.contains(QLatin1Char('\''))) << s.sql.left(200).toStdString();
            EXPECT_FALSE(s.sql.contains(QLatin1Char('\\')));
            EXPECT_FALSE(s.sql.contains(QChar(0)));
            // One value has 100000 characters, so this bound fails if the text is pasted in, and
            // also if the clause grows with the length of the value.
            EXPECT_LT(s.sql.size(), 1000);
            for (const QVariant &value : s.values)
                EXPECT_FALSE(value.toString().contains(QChar(0))); // a value ends at its NUL
        }
    }
    // A pattern beyond the engine's limit is guarded by the length it needs.
    const SearchStatement s = simpleSearchStatement(simple("Artist", "Contains", QString(60000, QLatin1Char('_'))),
                                                    kUs);
    EXPECT_TRUE(whereOf(s).startsWith(QLatin1String("CASE WHEN length(kolvane_upper(dArtist)) >= ?")));
    // Each "_" stands for one character, so 60000 of them need a text at least that long. The
    // guard's "?" is the first one in the clause, so its number must be the first value.
    EXPECT_EQ(s.values.first().toLongLong(), 60000);
}

// Rows are walked from the top. The combine word of a counting row decides what follows it:
// exactly "AND" or "OR" goes on to the next counting row, anything else ends the walk after the
// current row. That is why a row with IGNORE is still searched itself.
TEST(SearchStatements, AdvancedWalkJoinsAndStops)
{
    struct Case {
        const char *name;
        SearchGrid rows;
        // Expected text, or "" if no row counts. Texts are upper-cased and quoted, numbers are
        // bare, and dates are quoted in ISO form after two blanks. The comparison is exact, so
        // those blanks matter.
        const char *readable;
    };
    // In the fourth case Artist joins on with OR, the blank row and "Nope" have no known field,
    // and "<=" is no grid condition for Year. All three are passed over without reading their
    // IGNORE, so Date Added still gets joined. The checks after the loop pick a case by index, so
    // add new ones at the end.
    const Case cases[] = {
        {"A AND, B IGNORE, C AND searches A and B",
         {row("Artist", "Contains", "a", "AND"), row("Album", "Exact match", "b", "IGNORE"),
          row("Title", "Contains", "c", "AND")},
         "(Artist Contains 'A') AND (Album Exact match 'B')"},
        {"a first row with IGNORE stands alone",
         {row("Year", ">", "1990", "IGNORE"), row("Title", "Contains", "c", "AND")},
         "(Year > 1990)"},
        {"A OR B AND C",
         {row("Artist", "Contains", "a", "OR"), row("Year", "<", "2000", "AND"),
          row("Genre", "Contains", "rock", "AND")},
         "(Artist Contains 'A') OR (Year < 2000) AND (Genre Contains 'ROCK')"},
        {"rows that do not count are skipped, their combine unread",
         {row("Artist", "Contains", "a", "OR"), row("", "", "", ""), row("Nope", "Contains", "x", "IGNORE"),
          row("Year", "<=", "1", "IGNORE"), row("Date Added", "=", "1/5/24", "IGNORE")},
         "(Artist Contains 'A') OR (Date Added =  '2024-01-05')"},
        {"an unknown combine word ends the walk",
         {row("Artist", "Contains", "a", "XOR"), row("Title", "Contains", "c", "AND")},
         "(Artist Contains 'A')"},
        {"lower-case and is not a join",
         {row("Artist", "Contains", "a", "and"), row("Title", "Contains", "c", "")},
         "(Artist Contains 'A')"},
        {"numbers as whole numbers",
         {row("Bit rate", "<>", "12abc", "OR"), row("Track", "=", "7.9", "")},
         "(Bit rate <> 0) OR (Track = 7)"},
        {"no counting row", {row("Year", "Contains", "x", "AND")}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readableStatement(c.rows, kUs), QString::fromUtf8(c.readable));
        const SearchStatement s = advancedSearchStatement(c.rows, kUs);
        // Both functions walk the same rows and must agree on whether there is anything to search.
        EXPECT_EQ(s.isEmpty(), QByteArray(c.readable).isEmpty());
        // In the simple form an "Exact match" on Genre opens with a parenthesis of its own, so a
        // case starting with such a row could trip this check.
        EXPECT_FALSE(s.sql.contains(QLatin1String("where ("))); // criteria are not put in parentheses
    }

    const SearchStatement s = advancedSearchStatement(cases[2].rows, kUs);
    // Without parentheses SQL groups this as Artist or (Year and Genre). The Genre criterion is
    // itself two tests joined by AND, which fits that grouping unchanged. "a" is too short for the
    // index, while "rock" is asked for as "roc" and "ock".
    EXPECT_EQ(whereOf(s),
              QStringLiteral(
                  "kolvane_contains(dArtist, ?) OR dYear < ? AND "
                  "id IN (SELECT rowid FROM maindata_text WHERE maindata_text MATCH ? UNION ALL SELECT id FROM "
                  "maindata_text_pending) AND "
                  "kolvane_contains(dGenre, ?)"));
    EXPECT_EQ(s.values, (QList<QVariant>{QStringLiteral("a"), qint64(2000), QStringLiteral("\"roc\" AND \"ock\""),
                                         QStringLiteral("rock")}));

    QString error;
    // A date that can't be read ends the whole search with a message, unlike a row with an unknown
    // field, which is just skipped.
    const SearchGrid badDate{row("Date Added", "=", "31.12.2024", "")};
    EXPECT_TRUE(advancedSearchStatement(badDate, kUs, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Row 1: \"31.12.2024\" is not a date."));
}

TEST(SearchGridValidation, RowsAreCorrectedAsTheGridDoes)
{
    // A fixed day makes the replacement for an unreadable date predictable: "12/14/26" in the US
    // short form.
    const QDate today(2026, 12, 14);
    struct Case {
        SearchCriterion before;
        SearchCriterion after;
    };
    // A blank or unknown field loses its condition but keeps its value. A condition that doesn't
    // fit becomes "Contains" for text and "=" for numbers and dates, and an unknown combine word
    // becomes IGNORE. Numbers are judged more strictly than in searchNumber: "7.9" is replaced by
    // 0 and not cut to 7, while " 12 " stays with its blanks.
    const Case cases[] = {
        {row("", "Contains", "x", "AND"), row("", "", "x", "AND")},
        {row("Nope", "=", "x", "OR"), row("Nope", "", "x", "OR")},
        {row("Nope", "=", "x", "maybe"), row("Nope", "", "x", "IGNORE")},
        {row("Artist", "=", "x", "AND"), row("Artist", "Contains", "x", "AND")},
        {row("Artist", "Exact match", "x", ""), row("Artist", "Exact match", "x", "IGNORE")},
        {row("Year", "<=", "1990", "OR"), row("Year", "=", "1990", "OR")},
        {row("Year", ">=", "abc", "AND"), row("Year", "=", "0", "AND")},
        {row("Year", ">", "7.9", "AND"), row("Year", ">", "0", "AND")},
        {row("Year", ">", " 12 ", "AND"), row("Year", ">", " 12 ", "AND")},
        {row("Date Added", "Contains", "2024-31-01", "X"), row("Date Added", "=", "12/14/26", "IGNORE")},
        {row("File date", "<", "1/5/24", "AND"), row("File date", "<", "1/5/24", "AND")},
    };
    for (const Case &c : cases) {
        SearchGrid grid{c.before};
        // The grid is corrected in place and the returned list only reports it, so both are
        // checked. The second run must find nothing, or a replacement would itself be invalid.
        const auto changes = validateSearchGrid(grid, today, kUs);
        EXPECT_EQ(grid[0], c.after) << c.before.field.toStdString() << " " << c.before.condition.toStdString();
        EXPECT_EQ(changes.isEmpty(), c.before == c.after);
        for (const GridCorrection &g : changes) {
            // Correction rows count from 0, while the message text counts from 1.
            EXPECT_EQ(g.row, 0);
            EXPECT_FALSE(g.message.isEmpty());
        }
        // Valid rows stay as they are.
        EXPECT_TRUE(validateSearchGrid(grid, today, kUs).isEmpty());
    }

    SearchGrid grid{row("Year", "<=", "1990", "AND")};
    const auto changes = validateSearchGrid(grid, today, kUs);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].column, GridColumn::Condition);
    EXPECT_EQ(changes[0].before, QStringLiteral("<="));
    EXPECT_EQ(changes[0].after, QStringLiteral("="));
    EXPECT_EQ(changes[0].message, QStringLiteral("Row 1: \"<=\" is not a condition for Year; \"=\" is used."));

    clearSearchGrid(grid);
    EXPECT_EQ(grid, SearchGrid{});
    EXPECT_EQ(gridValueEditor(row("date added", "", "", "")), GridValueEditor::Date);
    EXPECT_EQ(gridValueEditor(row("Year", "", "", "")), GridValueEditor::Number);
    // A row without a field gets a text editor here, whereas the simple form offers none when no
    // field is chosen.
    EXPECT_EQ(gridValueEditor(row("", "", "", "")), GridValueEditor::Text);
}

TEST(SearchStatements, CaptionsAndHistoryEntries)
{
    const SimpleSearch s = simple("Artist", "Contains", "beat");
    // The caption shows the value in the case it is passed in; the history entry below holds it in
    // upper case.
    EXPECT_EQ(simpleSearchCaption(s, QStringLiteral("beat"), 3),
              QStringLiteral("\"Artist Contains beat\" - found 3 rows"));
    EXPECT_EQ(advancedSearchCaption(0), QStringLiteral("Advanced search - found 0 rows"));

    SearchHistoryEntry e = simpleHistoryEntry(s, kUs);
    EXPECT_TRUE(e.used);
    EXPECT_FALSE(e.advanced);
    EXPECT_EQ(e.simple, row("Artist", "Contains", "BEAT", ""));
    EXPECT_EQ(e.description, QStringLiteral("Artist Contains 'BEAT'"));

    e = simpleHistoryEntry(simple("Date Added", ">", QString(), QDate(2024, 1, 5)), kUs);
    // History keeps a date in the locale's short form, not in the ISO form that is bound, so it
    // has to be read back with a matching locale.
    EXPECT_EQ(e.simple.value, QStringLiteral("1/5/24"));

    const SearchGrid grid{row("Year", ">", "1990", "AND"), row("Genre", "Exact match", "rock", "IGNORE")};
    e = advancedHistoryEntry(grid, kUs);
    EXPECT_TRUE(e.advanced);
    // Grid rows are stored as typed, with "rock" in lower case; the upper case appears in the
    // description alone.
    EXPECT_EQ(e.rows, grid);
    EXPECT_EQ(e.description, QStringLiteral("(Year > 1990) AND (Genre Exact match 'ROCK')"));
}

TEST(SearchForms, ValueEditorsOfTheSimpleForm)
{
    // The kind of a field doesn't settle its editor: Track and Bit rate are both numbers, yet one
    // is typed and the other picked from a list.
    const struct {
        const char *caption;
        SimpleValueEditor editor;
    } cases[] = {
        {"Genre", SimpleValueEditor::PickList},
        {"Bit rate", SimpleValueEditor::PickList},
        {"Sample rate (hz)", SimpleValueEditor::PickList},
        {"Year", SimpleValueEditor::PickList},
        {"Artist", SimpleValueEditor::PickList},
        {"Album", SimpleValueEditor::PickList},
        {"Title", SimpleValueEditor::Text},
        {"Track", SimpleValueEditor::Number},
        {"Length (seconds)", SimpleValueEditor::Number},
        {"File date", SimpleValueEditor::Date},
    };
    for (const auto &c : cases)
        EXPECT_EQ(simpleValueEditor(searchFieldIndex(QString::fromUtf8(c.caption))), c.editor) << c.caption;
    EXPECT_EQ(simpleValueEditor(-1), SimpleValueEditor::None);
    // With 20 fields, index 20 is the first one past the end.
    EXPECT_EQ(simpleValueEditor(20), SimpleValueEditor::None);
}

TEST(SearchForms, RestoringAnEntryFillsTheFormWithoutSearching)
{
    SearchHistory h;
    // A place that holds no entry comes back as unused, so callers can ask for any of these slots
    // before it is filled.
    EXPECT_FALSE(restoreSearch(h, 4, kUs).used);

    h.add(simpleHistoryEntry(simple("Title", "Exact match", "let it be"), kUs));
    // Made from raw texts and not through a form, so the entry can hold a value that no number
    // field would give.
    h.add(makeSimpleHistoryEntry(QStringLiteral("Track"), QStringLiteral(">"), QStringLiteral("12abc")));
    h.add(simpleHistoryEntry(simple("Date Added", "<=", QString(), QDate(2024, 1, 5)), kUs));
    h.add(makeSimpleHistoryEntry(QStringLiteral("artist"), QStringLiteral("Contains"), QStringLiteral("X")));
    const SearchGrid grid{row("Year", ">", "1990", "AND"), row("Genre", "Contains", "rock", "IGNORE")};
    h.add(advancedHistoryEntry(grid, kUs));
    // What a restart reads back restores the same way.
    h = SearchHistory::fromBytes(h.toBytes());

    // Entries are numbered in the order they were added, so 0 is the Title search.
    RestoredSearch r = restoreSearch(h, 0, kUs);
    ASSERT_TRUE(r.used);
    EXPECT_FALSE(r.advanced);
    EXPECT_EQ(r.simple.caption(), QStringLiteral("Title"));
    EXPECT_EQ(r.simple.conditionText(), QStringLiteral("Exact match"));
    // The value returns in upper case because the entry stored it so. An exact match compares
    // through kolvane_upper, so the rows found stay the same.
    EXPECT_EQ(r.simple.value, QStringLiteral("LET IT BE"));

    r = restoreSearch(h, 1, kUs);
    EXPECT_EQ(r.simple.caption(), QStringLiteral("Track"));
    EXPECT_EQ(r.simple.conditionText(), QStringLiteral(">"));
    // "12abc" isn't a number as a whole, so the number field is filled with 0.
    EXPECT_EQ(r.simple.value, QStringLiteral("0"));

    r = restoreSearch(h, 2, kUs);
    EXPECT_EQ(r.simple.conditionText(), QStringLiteral("<="));
    EXPECT_EQ(r.simple.date, QDate(2024, 1, 5));
    // The date has gone from QDate to "1/5/24", through the bytes and back, and still binds the
    // same ISO text.
    EXPECT_EQ(simpleSearchStatement(r.simple, kUs).values, QList<QVariant>{QStringLiteral("2024-01-05")});

    r = restoreSearch(h, 3, kUs); // the caption must match exactly
    // searchFieldIndex ignores case, but restoring does not, so "artist" leaves the form without a
    // field and it can't be searched.
    EXPECT_EQ(r.simple.field, -1);
    EXPECT_FALSE(r.simple.isComplete());

    r = restoreSearch(h, 4, kUs);
    EXPECT_TRUE(r.advanced);
    EXPECT_EQ(r.rows, grid);
}
