#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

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

// "1 record", "3 records": a count with the word that fits it.
QString countOf(qint64 count, const QString &one, const QString &many);

// The files a question is about: the first five of `names`, one a line, then "and N more" for the
// rest of `total`.
QString namedFilesText(const QStringList &names, qint64 total);
inline constexpr int kNamedFiles = 5;

} // namespace kolvane
