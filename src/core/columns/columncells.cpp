/*
 * Turns archive rows into what a list column shows and what it sorts by, chosen by the column kind
 * code. cellText builds the displayed text; cellSortKey returns numbers or ISO dates where that
 * text would sort wrongly, and falls back to cellText for the rest. Lengths, dates and drive
 * letters go through small formatters that can also be called on their own. Nothing is kept
 * between calls except the system locale used for dates.
 */
#include "columns/columncells.h"

#include "archive/archiverow.h"
#include "archive/statement.h"
#include "columns/listcolumns.h"

#include <QLocale>

#include <cmath>

namespace kolvane {

namespace {

const QLocale &systemLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

// The mounted local volume with this disk identifier (compared without regard to case).
const MountedVolume *localVolume(const MountedVolumes &volumes, const QString &diskId)
{
    // Volumes with a share prefix are passed over even when the identifier matches. The result
    // points into the caller's list, so it holds only while that list lives unchanged.
    for (const MountedVolume &v : volumes) {
        if (v.sharePrefix.isEmpty() && v.diskId.compare(diskId, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

bool isNetworkText(const QString &text)
{
    return text.startsWith(QLatin1String("//"));
}

} // namespace

QString lengthText(double seconds)
{
    // Rounding comes before the split, so the seconds part never reaches 60: 59.6 becomes 60 and
    // reads 01:00. A negative length counts as 0, and minutes are not folded into hours, so 6000
    // gives 100:00.
    const long long whole = static_cast<long long>(std::nearbyint(seconds < 0 ? 0 : seconds));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QDate storedDate(const QString &text)
{
    const QDate zero(1899, 12, 30);
    // Only the first ten characters are read here, so "2027-03-28 14:05:00" gives 28 March 2027
    // and the time is ignored. Text that fails the checks, such as "2027-02-30", goes on to
    // parseIsoDateTime below.
    if (text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-') {
        bool okYear = false;
        bool okMonth = false;
        bool okDay = false;
        const QDate date(QStringView(text).mid(0, 4).toInt(&okYear), QStringView(text).mid(5, 2).toInt(&okMonth),
                         QStringView(text).mid(8, 2).toInt(&okDay));
        if (okYear && okMonth && okDay && date.isValid())
            return date == zero ? QDate() : date;
    }
    // Anything unusual takes the long way.
    const QDateTime d = parseIsoDateTime(text);
    return isZeroDate(d) ? QDate() : d.date();
}

QString dateText(const QDate &date)
{
    return date.isValid() ? systemLocale().toString(date, QLocale::ShortFormat) : QString();
}

QString dateText(const QDateTime &stored)
{
    return isZeroDate(stored) ? QString() : dateText(stored.date());
}

QString driveLetterText(const MountedVolumes &volumes, const QString &path, const QString &diskId)
{
    // Tested before the volume search, so "?" is left for files that are not on the network.
    if (isNetworkText(path) || isNetworkText(diskId))
        return QStringLiteral("-");
    const MountedVolume *v = localVolume(volumes, diskId);
    return v ? v->mountPoint : QStringLiteral("?");
}

QString cellText(const ArchiveRow &row, int kind, const MountedVolumes &volumes)
{
    switch (kind) {
    case KindArtist:
        return row.artist;
    case KindTitle:
        return row.title;
    case KindAlbum:
        return row.album;
    case KindComposer:
        return row.composer;
    case KindYear:
        return QString::number(row.year);
    case KindTrack:
        return QString::number(row.track);
    case KindComment:
        return row.comment;
    case KindGenre:
        return row.genre;
    case KindEncoder:
        return row.encoder;
    case KindCopyright:
        return row.copyright;
    case KindLanguage:
        return row.language;
    case KindLength:
        return lengthText(row.length);
    case KindLink:
        return row.link;
    case KindFrequency:
        return QString::number(row.mpegFrequency);
    case KindSize:
        return QString::number(row.fileSize);
    case KindLabel:
        return row.driveLabel;
    case KindSerialNo:
        return row.diskId;
    case KindBitRate:
        return QString::number(row.mpegBitRate);
    case KindDateAdded:
        return dateText(row.dateAdded);
    case KindPath:
        return row.path;
    case KindDriveLetter:
        return driveLetterText(volumes, row.path, row.diskId);
    case KindFileDate:
        return dateText(row.fileDate);
    default:
        return {};
    }
}

QVariant cellSortKey(const ArchiveRow &row, int kind, const MountedVolumes &volumes)
{
    // Numbers stay numbers, so track 9 sorts before track 10, which text order would reverse.
    // Lengths keep their unrounded seconds: 90.2 and 90.4 both read 01:30 but still have an order.
    switch (kind) {
    case KindYear:
        return row.year;
    case KindTrack:
        return row.track;
    case KindFrequency:
        return row.mpegFrequency;
    case KindSize:
        return row.fileSize;
    case KindBitRate:
        return row.mpegBitRate;
    case KindLength:
        return row.length;
    case KindDateAdded:
        // ISO text sorts by date even when compared as plain text, which the system's short format
        // need not do. A zero date gives empty text, which sorts ahead of the real dates.
        return isZeroDate(row.dateAdded) ? QString() : row.dateAdded.date().toString(Qt::ISODate);
    case KindFileDate:
        return isZeroDate(row.fileDate) ? QString() : row.fileDate.date().toString(Qt::ISODate);
    default:
        return cellText(row, kind, volumes);
    }
}

QStringList typicalCellTexts(int kind)
{
    switch (kind) {
    case KindDateAdded:
    case KindFileDate: {
        // The short date format may name the month: every month, on a two-digit day.
        QStringList dates;
        // Day 28 exists in every month, so all twelve dates are valid; an invalid one would add an
        // empty text.
        for (int month = 1; month <= 12; ++month)
            dates << dateText(QDate(2027, month, 28));
        return dates;
    }
    case KindBitRate:
        return {QStringLiteral("320")};
    case KindFrequency:
        return {QStringLiteral("44100"), QStringLiteral("192000")};
    case KindSize:
        return {QStringLiteral("123456")};
    case KindYear:
        return {QStringLiteral("2027")};
    case KindTrack:
        return {QStringLiteral("99")};
    case KindLength:
        // Gives 100:00, which leaves room for three digits of minutes.
        return {lengthText(6000)};
    case KindSerialNo:
        return {QStringLiteral("ABCD1234")};
    case KindDriveLetter:
        return {QStringLiteral("/media/disc")};
    case KindLabel:
        return {QStringLiteral("MUSIC 2027")};
    case KindPosition:
        return {QStringLiteral("9999")};
    default:
        return {};
    }
}

} // namespace kolvane
