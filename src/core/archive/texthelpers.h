#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

namespace kolvane {

// Small text and time helpers shared by the lists and statements.

// All letters lower case except the first character and every character that follows a blank,
// "&", "." or "/", which are upper case.
QString properCase(const QString &text);

// The decimal digits of value cut to the first `width` characters and left-padded with "0".
QString zeroPad(int value, int width);

// The system's time separator (":" when the locale gives none).
QChar timeSeparator();

// Hours (any number of digits), separator, minutes and seconds in two digits each: "1:02:03".
QString timeText(qint64 seconds, QChar separator = timeSeparator());
// Minutes (any number of digits), separator, seconds in two digits: "62:03".
QString minutesText(qint64 seconds, QChar separator = timeSeparator());
// The time of day that many seconds after midnight, "hh:mm:ss".
QString clockText(qint64 seconds);

// 0 when the two moments differ by less than one millisecond, otherwise (first - second) in seconds.
double secondsBetween(const QDateTime &first, const QDateTime &second);

// The text up to, not including, its first "."; the whole text when it has none.
QString firstDotCut(const QString &text);

// "MP3", "OGG", "APE" or "MAC" for a file name with that extension (any case); empty otherwise.
QString tagFormatName(const QString &fileName);

} // namespace kolvane
