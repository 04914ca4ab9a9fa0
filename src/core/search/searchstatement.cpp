/*
 * Turns the simple form, the advanced grid or a list of ids into SQL over maindata with its bound
 * values, and words the same search for history entries and captions. Both forms share the
 * criterion builders, which return SQL, values and wording together so that the three stay in
 * step. The advanced form first passes through walkGrid, which picks the counting rows and their
 * joins; its statement and its readable text are each built from such a walk. No search runs here,
 * but building a text criterion may call textIndex.pays.
 */
#include "search/searchstatement.h"

#include "app/countednoun.h"
#include "archive/sortkeys.h"
#include "archive/sqltext.h"
#include "archive/textindex.h"

#include <optional>

namespace kolvane {

namespace {

// The engine refuses LIKE patterns longer than this many bytes (SQLite's default limit).
constexpr int kLikePatternLimit = 50000;

// One criterion: its piece of SQL, its values and its readable text.
struct CriterionSql {
    // Must hold one "?" for each entry of values, in the same order. Pieces are later joined with
    // AND and OR without parentheses, so a piece may use AND at its top level, but a bare OR there
    // would change the meaning of the whole condition.
    QString sql;
    QList<QVariant> values;
    QString readable;
};

// "%" runs collapse to one "%": the same matches, a shorter pattern.
QString collapsePercentRuns(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size());
    for (const QChar c : pattern) {
        // The value "%a%%b", wrapped by the caller, arrives as "%%a%%b%" and leaves as "%a%b%".
        // Runs of "_" are kept, because each one demands a character of its own.
        if (c == QLatin1Char('%') && out.endsWith(QLatin1Char('%')))
            continue;
        out.append(c);
    }
    return out;
}

// Picks the test by condition and value: equality for anything but "Contains", a substring test
// when the value has no wildcards, else LIKE. The text index can narrow the substring test alone;
// the LIKE branches do not use it.
CriterionSql textCriterion(const QString &column, const QString &caption, const QString &condition,
                           const QString &rawValue, const TextIndexUse &textIndex)
{
    const QString value = searchTextValue(rawValue);
    CriterionSql c;
    const bool contains = condition == QLatin1String("Contains");
    c.readable = QLatin1Char('(') + caption + QLatin1Char(' ') + condition + QLatin1String(" '") + value.toUpper()
                 + QLatin1String("')");
    if (!contains) {
        // The artist, album and genre are looked up through their stored keys' indexes.
        if (!sortkeys::keyColumnOf(column).isEmpty()) {
            // The key condition takes the value twice, hence two entries. If its placeholders
            // change, this list must follow, or the values of later criteria move to the wrong
            // places.
            c.sql = sortkeys::equalsCondition(column);
            c.values = {value, value};
            return c;
        }
        c.sql = QLatin1String("kolvane_upper(") + column + QLatin1String(") = kolvane_upper(?)");
        c.values = {value};
        return c;
    }
    if (!value.contains(QLatin1Char('%')) && !value.contains(QLatin1Char('_'))) {
        // Without wildcards "contains" is a plain substring test of the upper-cased texts, with no
        // length limit: kolvane_contains(text, value) answers as instr(kolvane_upper(text),
        // kolvane_upper(value)) > 0 would, without upper-casing a copy of every text.
        const QString substring = QLatin1String("kolvane_contains(") + column + QLatin1String(", ?)");
        const QString match = textIndex.index == TextIndex::Available ? textindex::matchQuery(column, value)
                                                                      : QString();
        // An empty match means that the index is missing or has no query for this value, and the
        // plain test takes over. An unset pays counts as yes. It is asked last, since there is
        // nothing to ask about without a query.
        if (match.isEmpty() || (textIndex.pays && !textIndex.pays(match))) {
            c.sql = substring;
            c.values = {value};
            return c;
        }
        // The text index finds the rows that may contain the value (with the rows still queued for
        // it); the substring test decides.
        c.sql = QLatin1String("id IN (SELECT rowid FROM maindata_text WHERE maindata_text MATCH ? UNION ALL SELECT id "
                              "FROM maindata_text_pending) AND ")
                + substring;
        c.values = {match, value};
        return c;
    }
    const QString pattern = collapsePercentRuns(QLatin1Char('%') + value + QLatin1Char('%'));
    const QString upperPattern = pattern.toUpper();
    // The limit concerns what LIKE receives: the upper-cased pattern in UTF-8 bytes. Counting
    // QChars would be too low for non-ASCII text, and upper-casing can itself change the length.
    if (upperPattern.toUtf8().size() <= kLikePatternLimit) {
        c.sql = QLatin1String("kolvane_upper(") + column + QLatin1String(") LIKE kolvane_upper(?)");
        c.values = {pattern};
        return c;
    }
    // A pattern too long for the engine: only a text at least as long as the pattern's fixed
    // characters can match it, so the LIKE runs on such texts alone (none, in practice).
    qint64 minLength = 0;
    // Counts code points, as SQLite's length() does, so a surrogate pair counts once. "_" needs
    // one character and "%" needs none: "%A_C%" gives 3.
    for (const char32_t ch : upperPattern.toUcs4()) {
        if (ch != U'%')
            ++minLength;
    }
    // CASE keeps the LIKE from running on texts that fail the length test. With a plain AND the
    // engine could evaluate the LIKE first, and the overlong pattern would then fail the whole
    // search.
    c.sql = QLatin1String("CASE WHEN length(kolvane_upper(") + column + QLatin1String(")) >= ? THEN kolvane_upper(")
            + column + QLatin1String(") LIKE kolvane_upper(?) ELSE 0 END");
    c.values = {minLength, pattern};
    return c;
}

CriterionSql numberCriterion(const QString &column, const QString &caption, const QString &op, qint64 number)
{
    CriterionSql c;
    c.sql = column + QLatin1Char(' ') + op + QLatin1String(" ?");
    c.values = {number};
    c.readable = QLatin1Char('(') + caption + QLatin1Char(' ') + op + QLatin1Char(' ') + QString::number(number)
                 + QLatin1Char(')');
    return c;
}

CriterionSql dateCriterion(const QString &column, const QString &caption, const QString &op, const QDate &date)
{
    // Year-month-day texts sort in calendar order, "2023-12-31" before "2024-01-05", so the
    // comparison operators used for numbers also work on dates stored in this form.
    const QString iso = isoDate(date);
    CriterionSql c;
    c.sql = column + QLatin1Char(' ') + op + QLatin1String(" ?");
    c.values = {iso};
    c.readable = QLatin1Char('(') + caption + QLatin1Char(' ') + op + QLatin1String("  '") + iso + QLatin1String("')");
    return c;
}

// The operator of a comparison condition, taken from the fixed list (never the user's text).
QString comparisonOperator(const QString &condition)
{
    // Date conditions are looked up in the number list too, so a new date operator must also be
    // added there. An unknown condition gives an empty string, which is no operator.
    for (const QString &op : searchConditions(SearchValueKind::Number)) {
        if (op == condition)
            return op;
    }
    return QString();
}

// When criteria were found, joins is one entry shorter. After an error criteria is empty while
// joins may still hold entries, so readers must go by criteria.
struct GridWalk {
    QList<CriterionSql> criteria;
    QStringList joins; // joins[i] stands between criteria[i] and criteria[i + 1]
    QString error;
};

GridWalk walkGrid(const SearchGrid &rows, const QLocale &locale, const TextIndexUse &textIndex = TextIndex::Missing)
{
    GridWalk walk;
    // Belongs to the last counting row, and skipped rows leave it alone. With AND in the first
    // row, no field in the second and a valid third row, the first and third are joined by AND.
    QString pendingJoin;
    for (int r = 0; r < kSearchGridRows; ++r) {
        const SearchCriterion &row = rows[size_t(r)];
        const int fieldIndex = searchFieldIndex(row.field);
        if (fieldIndex < 0)
            continue;
        const SearchField &field = searchField(fieldIndex);
        if (!isGridCondition(field.kind, row.condition))
            continue;
        CriterionSql c;
        switch (field.kind) {
        case SearchValueKind::Text:
            c = textCriterion(field.column, row.field, row.condition, row.value, textIndex);
            break;
        case SearchValueKind::Number:
            c = numberCriterion(field.column, row.field, comparisonOperator(row.condition),
                                searchNumber(row.value, locale));
            break;
        case SearchValueKind::Date: {
            const std::optional<QDate> date = readSearchDate(row.value, locale);
            if (!date) {
                walk.error = QStringLiteral("Row %1: \"%2\" is not a date.").arg(r + 1).arg(row.value);
                // Dropping the criteria found so far makes the whole statement empty. Keeping them
                // would run the search with a condition missing and could list too many rows.
                walk.criteria.clear();
                return walk;
            }
            c = dateCriterion(field.column, row.field, comparisonOperator(row.condition), *date);
            break;
        }
        case SearchValueKind::None:
            continue;
        }
        // A join is added once its right-hand criterion exists, so an AND in the last counting row
        // leaves no dangling operator in the SQL.
        if (!walk.criteria.isEmpty())
            walk.joins.append(pendingJoin);
        walk.criteria.append(c);
        if (row.combine == QLatin1String("AND") || row.combine == QLatin1String("OR"))
            pendingJoin = row.combine;
        else
            break; // IGNORE (or anything that is not a join) ends the walk
    }
    return walk;
}

QString selectFrom(const QString &where)
{
    return QLatin1String("select ") + searchListColumns() + QLatin1String(" from maindata where ") + where;
}

} // namespace

const QString &searchListColumns()
{
    static const QString columns = QStringLiteral(
        "Id, dDateAdded, dFileDate, dArtist, dTitle, dAlbum, dComposer, dYear, dTrack, dComment, dGenre, "
        "dEncoder, dCopyright, dLanguage, dLink, dFileSize, dDriveLabel, dDriveSerialnumber, dPath, dFormat, "
        "dDriveLetter, dDriveType, dmpegversion, dmpeglayer, dlength, dMPEGFrames, dmpegcrc, dmpegcopyright, "
        "dmpegoriginal, dmpegemphasis, dchannelmode, dmpegfrequency, dmpegbitrate, dmpegencoder");
    return columns;
}

SearchValueKind SimpleSearch::kind() const
{
    return field >= 0 && field < searchFieldCount() ? searchField(field).kind : SearchValueKind::None;
}

QString SimpleSearch::caption() const
{
    return field >= 0 && field < searchFieldCount() ? searchField(field).caption : QString();
}

QString SimpleSearch::conditionText() const
{
    const QStringList &conditions = searchConditions(kind());
    return condition >= 0 && condition < conditions.size() ? conditions.at(condition) : QString();
}

bool SimpleSearch::isComplete() const
{
    if (conditionText().isEmpty())
        return false;
    return kind() != SearchValueKind::Date || date.isValid();
}

SearchStatement simpleSearchStatement(const SimpleSearch &form, const QLocale &locale, const TextIndexUse &textIndex)
{
    if (!form.isComplete())
        return {};
    // The form is complete here, so the field index is in range and the condition comes from the
    // fixed list. It can therefore serve as the SQL operator directly, without comparisonOperator.
    const SearchField &field = searchField(form.field);
    const QString condition = form.conditionText();
    CriterionSql c;
    switch (field.kind) {
    case SearchValueKind::Text:
        c = textCriterion(field.column, field.caption, condition, form.value, textIndex);
        break;
    case SearchValueKind::Number:
        c = numberCriterion(field.column, field.caption, condition, searchNumber(form.value, locale));
        break;
    case SearchValueKind::Date:
        c = dateCriterion(field.column, field.caption, condition, form.date);
        break;
    case SearchValueKind::None:
        return {};
    }
    return SearchStatement{selectFrom(c.sql), c.values};
}

SearchHistoryEntry simpleHistoryEntry(const SimpleSearch &form, const QLocale &locale)
{
    const QString value = form.kind() == SearchValueKind::Date ? searchDateText(form.date, locale)
                                                               : form.value.toUpper();
    return makeSimpleHistoryEntry(form.caption(), form.conditionText(), value);
}

QString simpleSearchCaption(const SimpleSearch &form, const QString &shownValue, int count)
{
    return QLatin1Char('"') + form.caption() + QLatin1Char(' ') + form.conditionText() + QLatin1Char(' ') + shownValue
           + QLatin1String("\" - found ") + countedNoun(count, QLatin1StringView("row"), QLatin1StringView("rows"));
}

QString advancedSearchCaption(int count)
{
    return QLatin1String("Advanced search - found ")
           + countedNoun(count, QLatin1StringView("row"), QLatin1StringView("rows"));
}

SearchStatement advancedSearchStatement(const SearchGrid &rows, const QLocale &locale, QString *error,
                                        const TextIndexUse &textIndex)
{
    const GridWalk walk = walkGrid(rows, locale, textIndex);
    // Set on success too, which clears an old message in the caller's variable.
    if (error)
        *error = walk.error;
    if (walk.criteria.isEmpty())
        return {};
    SearchStatement s;
    QString where = walk.criteria.first().sql;
    s.values = walk.criteria.first().values;
    // SQL and values must grow in the same order, because the placeholders are bound by position.
    for (qsizetype i = 1; i < walk.criteria.size(); ++i) {
        where += QLatin1Char(' ') + walk.joins.at(i - 1) + QLatin1Char(' ') + walk.criteria.at(i).sql;
        s.values += walk.criteria.at(i).values;
    }
    s.sql = selectFrom(where);
    return s;
}

QString readableStatement(const SearchGrid &rows, const QLocale &locale)
{
    const GridWalk walk = walkGrid(rows, locale);
    QString text;
    for (qsizetype i = 0; i < walk.criteria.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ') + walk.joins.at(i - 1) + QLatin1Char(' ');
        text += walk.criteria.at(i).readable;
    }
    return text;
}

SearchHistoryEntry advancedHistoryEntry(const SearchGrid &rows, const QLocale &locale)
{
    return makeAdvancedHistoryEntry(rows, readableStatement(rows, locale));
}

QList<SearchStatement> relistStatements(QList<int> ids)
{
    // The list is a copy that nextIdBatch uses up, and this is what ends the loop. With 120 ids
    // the statements hold 50, 50 and 20. The ids are integers written into the SQL itself, so
    // there are no values to bind.
    QList<SearchStatement> statements;
    while (!ids.isEmpty())
        statements.append(
            SearchStatement{selectFrom(QLatin1String("id in ") + nextIdBatch(ids) + QLatin1String(" order by id")),
                            {}});
    return statements;
}

} // namespace kolvane
