/*
 * Checks the text and the sort key that list cells get from an archived row. The first three tests
 * run tables of inputs through the helpers for lengths, dates and drives. The last one fills a
 * single row and asks cellText and cellSortKey for a range of column kinds. Drive results depend
 * on the fixed volumes in someVolumes, so a change there shifts expectations in two tests.
 */
#include "archive/archiverow.h"
#include "columns/columncells.h"
#include "columns/listcolumns.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// The list is a local static built on the first call, so the returned reference stays valid for a
// caller that keeps it.
const MountedVolumes &someVolumes()
{
    static const MountedVolumes volumes{
        {QStringLiteral("AAAA0001"), {}, QStringLiteral("/media/usb")},
        {QStringLiteral("//NAS"), QStringLiteral("//NAS/music"), QStringLiteral("/mnt/nas")},
        // A bind mount of a folder of a volume: its files are reached through the prefix only.
        {QStringLiteral("BBBB0002"), QStringLiteral("/srv"), QStringLiteral("/mnt/srv")},
    };
    return volumes;
}

} // namespace

// Seconds are rounded before the split, so 59.6 gives 01:00, not 00:60. Halves go to the even
// second: 90.5 becomes 90 and 91.5 becomes 92. Minutes run past 59 without an hours part, and a
// negative length shows as zero.
TEST(ColumnCells, LengthAsMinutesAndSeconds)
{
    const std::pair<double, const char *> cases[] = {
        {65, "01:05"},   {3725, "62:05"}, {59, "00:59"},   {0, "00:00"},    {6000, "100:00"},
        {59.4, "00:59"}, {-3, "00:00"},   {90.5, "01:30"}, {91.5, "01:32"}, {59.6, "01:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(lengthText(seconds), QString::fromLatin1(text)) << seconds;
}

// A time after a space or "T" is dropped. Unreadable text and 1899-12-30 both give a null date.
TEST(ColumnCells, StoredDates)
{
    const std::pair<const char *, QDate> cases[] = {
        {"2024-05-03", QDate(2024, 5, 3)},
        {"2024-05-03 10:11:12", QDate(2024, 5, 3)},
        {"2024-05-03T10:11:12", QDate(2024, 5, 3)},
        {"1899-12-30", QDate()},
        {"", QDate()},
        {"yesterday", QDate()},
        {"2024-13-40", QDate()},
    };
    for (const auto &[text, date] : cases)
        EXPECT_EQ(storedDate(QString::fromLatin1(text)), date) << text;
    EXPECT_EQ(dateText(QDate()), QString());
    EXPECT_EQ(dateText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QString());
    // The expected text comes from the same system locale, so the test holds on machines with
    // other date formats.
    EXPECT_EQ(dateText(QDateTime(QDate(2024, 5, 3), QTime(10, 0))),
              QLocale::system().toString(QDate(2024, 5, 3), QLocale::ShortFormat));
}

// A network id or a network path is enough for "-", even when the share is not in the list. "?"
// means no mount fits: BBBB0002 is mounted, but only for files below /srv, and /a.mp3 is outside
// it.
TEST(ColumnCells, DriveLetter)
{
    struct Case {
        const char *path, *diskId, *text;
    };
    const Case cases[] =
        {
            {"/a.mp3", "AAAA0001", "/media/usb"},
            {"/a.mp3", "aaaa0001", "/media/usb"}, // identifiers compare without regard to case
            {"/a.mp3", "CCCC0003", "?"},
            {"/a.mp3", "BBBB0002", "?"},
            {"//NAS/music/a.mp3", "//NAS", "-"},
            {"//NAS/music/a.mp3", "", "-"},
            {"/a.mp3", "//OTHER", "-"},
        };
    for (const Case &c : cases)
        EXPECT_EQ(driveLetterText(someVolumes(), QString::fromLatin1(c.path), QString::fromLatin1(c.diskId)),
                  QString::fromLatin1(c.text))
            << c.path << " " << c.diskId;
}

TEST(ColumnCells, EveryKindOfARow)
{
    ArchiveRow row;
    row.artist = QStringLiteral("Artist");
    row.title = QStringLiteral("Title");
    row.year = 1999;
    row.track = 7;
    row.length = 90.5;
    row.fileSize = 4321;
    row.mpegBitRate = 192;
    row.mpegFrequency = 44100;
    row.path = QStringLiteral("/Music/a.mp3");
    row.diskId = QStringLiteral("AAAA0001");
    row.dateAdded = QDateTime(QDate(2024, 5, 3), QTime(10, 0));
    const MountedVolumes &v = someVolumes();
    const QString added = QLocale::system().toString(QDate(2024, 5, 3), QLocale::ShortFormat);
    struct Case {
        int kind;
        QString text;
        QVariant sortKey;
    };
    // Keys keep what the text loses: length sorts by 90.5 though it shows 01:30, and the date
    // added sorts as ISO text, whose alphabetical order is also chronological. The file date is
    // left unset in the row, so its text and key are empty.
    const Case cases[] = {
        {KindArtist, QStringLiteral("Artist"), QStringLiteral("Artist")},
        {KindYear, QStringLiteral("1999"), 1999},
        {KindTrack, QStringLiteral("7"), 7},
        {KindLength, QStringLiteral("01:30"), 90.5},
        {KindSize, QStringLiteral("4321"), 4321},
        {KindBitRate, QStringLiteral("192"), 192},
        {KindFrequency, QStringLiteral("44100"), 44100},
        {KindDateAdded, added, QStringLiteral("2024-05-03")},
        {KindFileDate, QString(), QString()},
        {KindDriveLetter, QStringLiteral("/media/usb"), QStringLiteral("/media/usb")},
        {KindSerialNo, QStringLiteral("AAAA0001"), QStringLiteral("AAAA0001")},
        {KindPath, QStringLiteral("/Music/a.mp3"), QStringLiteral("/Music/a.mp3")},
        {KindPosition, QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cellText(row, c.kind, v), c.text) << c.kind;
        EXPECT_EQ(cellSortKey(row, c.kind, v), c.sortKey) << c.kind;
    }
}
