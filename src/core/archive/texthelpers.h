#pragma once

#include <QChar>
#include <QString>

namespace kolvane {

// Small text and time helpers shared by the lists and statements.

// All letters lower case except the first character and every character that follows a blank,
// "&", "." or "/", which are upper case.
QString properCase(const QString &text);

// The system's time separator (":" when the locale gives none).
QChar timeSeparator();

// Hours (any number of digits), separator, minutes and seconds in two digits each: "1:02:03".
QString timeText(qint64 seconds, QChar separator = timeSeparator());
// The time of day that many seconds after midnight, "hh:mm:ss".
QString clockText(qint64 seconds);

} // namespace kolvane
