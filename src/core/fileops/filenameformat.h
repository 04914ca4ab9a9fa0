#pragma once

#include <QString>
#include <QStringList>

namespace kolvane {

struct ArchiveRow;

// The two texts a file-name format expands to: the explanation ("Artist - Title") and the value
// taken from one archive row ("Abba - Waterloo").
struct FormatExpansion {
    QString explanation;
    QString value;
};

// Expands "%0".."%8" (artist, title, album, track, genre, comment, file name, year, composer);
// every other character, a "%" before anything but a digit 0-8 and a trailing "%" are copied as
// they stand. Without a row the value is empty. Text fields enter the value unchanged.
FormatExpansion expandFileNameFormat(const QString &format, const ArchiveRow *row = nullptr);

// The extension of a stored path: from the last "." of its last component on, as stored
// ("Song.MP3" gives ".MP3"); empty when the last component holds no ".".
QString extensionOfPath(const QString &path);

// The user's saved formats (RENAME_FORMAT_PREDEFINED): each format followed by one ";"
// ('%0 - %1;%1;'). Reading takes the text before each ";" and ignores what follows the last one.
QStringList parsePredefinedFormats(const QString &stored);
QString joinPredefinedFormats(const QStringList &formats);

// The last component of a "/"-separated path.
QString lastPathComponent(const QString &path);

} // namespace kolvane
