/*
 * Turns ids, texts and dates into fragments that are pasted into SQL statement text. The list
 * builders answer an empty list with an empty text rather than (), so a caller must check for it
 * before writing one after IN. Items of a quoted list go through sqlText together with their
 * prefix.
 */
#include "archive/sqltext.h"

namespace kolvane {

QString sqlText(const QString &text)
{
    QString s = text;
    // SQLite stops reading a statement at a NUL, which would leave the literal unclosed.
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0)
        s.truncate(nul);
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

QString idList(const QList<int> &ids)
{
    if (ids.isEmpty())
        return QString();
    QStringList parts;
    parts.reserve(ids.size());
    for (int id : ids)
        parts.append(QString::number(id));
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString nextIdBatch(QList<int> &ids)
{
    // With 120 ids the calls take 50, 50 and 20; a further call returns an empty text.
    const qsizetype n = std::min<qsizetype>(ids.size(), kIdBatchSize);
    const QString batch = idList(ids.mid(0, n));
    ids.remove(0, n);
    return batch;
}

QString quotedList(const QStringList &items, const QString &prefix)
{
    if (items.isEmpty())
        return QString();
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items)
        parts.append(QLatin1Char('\'') + sqlText(prefix + item) + QLatin1Char('\''));
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString isoDate(const QDate &date)
{
    int year = date.year();
    // 49 becomes 2049, 50 becomes 1950, and 100 stays.
    if (year >= 0 && year < 100)
        year += year >= 50 ? 1900 : 2000;
    return QString::number(year) + QLatin1Char('-') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
           + QLatin1Char('-') + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString isoDate(const QDateTime &date)
{
    return isoDate(date.date());
}

QString placeholderList(qsizetype count)
{
    QString text;
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        text += i ? QLatin1String(",?") : QLatin1String("?");
    return text;
}

} // namespace kolvane
