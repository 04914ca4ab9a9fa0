/*
 * Turns texts, seconds and counts into display text with functions that share no state. timeText()
 * uses the separator it is given, by default the system's, while clockText() writes colons in
 * every locale.
 */
#include "archive/texthelpers.h"

#include <QLocale>

#include <algorithm>

namespace kolvane {

QString properCase(const QString &text)
{
    QString out = text.toLower();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i == 0) {
            out[i] = out.at(i).toUpper();
            continue;
        }
        const QChar before = text.at(i - 1);
        if (before == QLatin1Char(' ') || before == QLatin1Char('&') || before == QLatin1Char('.')
            || before == QLatin1Char('/'))
            out[i] = out.at(i).toUpper();
    }
    return out;
}

QChar timeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // The search starts at the hours and skips letters, blanks and quotes: "HH.mm" gives ".".
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    for (qsizetype i = h < 0 ? 0 : h; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

namespace {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString timeText(qint64 seconds, QChar separator)
{
    // A negative duration counts as zero.
    const qint64 s = std::max<qint64>(seconds, 0);
    return QString::number(s / 3600) + separator + twoDigits(s / 60 % 60) + separator + twoDigits(s % 60);
}

QString clockText(qint64 seconds)
{
    // The second remainder brings negative values into the day: -60 becomes 86340, "23:59:00", and
    // 90000 becomes 3600, "01:00:00".
    const qint64 s = ((seconds % 86400) + 86400) % 86400;
    return twoDigits(s / 3600) + QLatin1Char(':') + twoDigits(s / 60 % 60) + QLatin1Char(':') + twoDigits(s % 60);
}

QString countOf(qint64 count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString namedFilesText(const QStringList &names, qint64 total)
{
    const QStringList shown = names.mid(0, kNamedFiles);
    QString text = shown.join(QLatin1Char('\n'));
    // Counted from `total`, which may exceed the names given: three names and a total of 10 end
    // with "and 7 more".
    const qint64 more = total - shown.size();
    if (more > 0)
        text += QStringLiteral("\nand %1 more").arg(more);
    return text;
}

} // namespace kolvane
