/*
 * Turns captions, conditions and typed values into what the search code works with. The field
 * table is built once from columnCaptions, and lookups by index or by caption go through it; the
 * kind found there decides which conditions apply. Numbers and dates are read independently of the
 * table: each reader trims the text, tries one notation and then a second, and answers 0 or
 * nothing when neither fits.
 */
#include "search/searchfields.h"

#include "archive/columncaptions.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

namespace kolvane {

namespace {

// The search fields: columnCaptions with their kinds as an enumeration.
const std::vector<SearchField> &fields()
{
    static const std::vector<SearchField> table = [] {
        std::vector<SearchField> t;
        for (const ColumnCaption &c : columnCaptions()) {
            const SearchValueKind kind = c.kind == QLatin1Char('C')   ? SearchValueKind::Text
                                         : c.kind == QLatin1Char('I') ? SearchValueKind::Number
                                         : c.kind == QLatin1Char('D') ? SearchValueKind::Date
                                                                      : SearchValueKind::None;
            t.push_back(SearchField{c.caption, c.column, kind});
        }
        return t;
    }();
    return table;
}

} // namespace

int searchFieldCount()
{
    return int(fields().size());
}

const SearchField &searchField(int index)
{
    // at() throws for an index outside the table; a -1 from searchFieldIndex becomes a huge size_t
    // and throws too.
    return fields().at(size_t(index));
}

int searchFieldIndex(const QString &caption)
{
    for (int i = 0; i < searchFieldCount(); ++i) {
        if (searchField(i).caption.compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

SearchValueKind searchKindOfCaption(const QString &caption)
{
    const int i = searchFieldIndex(caption);
    return i < 0 ? SearchValueKind::None : searchField(i).kind;
}

const QStringList &searchConditions(SearchValueKind kind)
{
    // The lists are static because callers receive references to them.
    static const QStringList none;
    static const QStringList text{QStringLiteral("Contains"), QStringLiteral("Exact match")};
    static const QStringList compare{QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<"),
                                     QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
    switch (kind) {
    case SearchValueKind::Text:
        return text;
    case SearchValueKind::Number:
    case SearchValueKind::Date:
        return compare;
    case SearchValueKind::None:
        break;
    }
    return none;
}

bool isGridCondition(SearchValueKind kind, const QString &condition)
{
    // The match is exact, so "contains" in lower case does not count.
    if (kind == SearchValueKind::Text)
        return searchConditions(kind).contains(condition);
    if (kind == SearchValueKind::Number || kind == SearchValueKind::Date)
        return condition == QLatin1String("=") || condition == QLatin1String(">") || condition == QLatin1String("<")
               || condition == QLatin1String("<>");
    return false;
}

qint64 searchNumber(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The C locale goes first, so a point is read as the decimal sign even where the locale groups
    // thousands with it: "1.234" gives 1.
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        d = locale.toDouble(t, &ok);
    // Infinity and NaN can be read as numbers but have no whole value, so they also give 0.
    if (!ok || !std::isfinite(d))
        return 0;
    d = std::trunc(d);
    // Beyond the 64-bit range: the nearest whole number that is in it.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    // Both range checks must come before this cast, since converting a double outside the 64-bit
    // range is undefined. The upper check uses >= because its bound, 2^63, is one more than the
    // largest qint64.
    return qint64(d);
}

QString searchDateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
}

std::optional<QDate> readSearchDate(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(t, format);
    // With a two-digit format, "49" is read as 1949 and becomes 2049, while "50" stays 1950.
    if (date.isValid()) {
        // A two-digit year reads as 19xx; count it from 1950 to 2049 instead.
        if (!format.contains(QLatin1String("yyyy")) && date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    // The pattern fixes the shape, and the ISO parser then rejects impossible days such as
    // 2023-02-30.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(t).hasMatch()) {
        date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

QString searchTextValue(const QString &value)
{
    const qsizetype nul = value.indexOf(QChar(0));
    return nul < 0 ? value : value.left(nul);
}

} // namespace kolvane
