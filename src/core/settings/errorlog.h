#pragma once

#include <QDateTime>
#include <QString>

#include "settingsstore.h"

namespace kolvane {

// Appends one line to "errorlog.txt" in the archive folder: the date as eight digits
// (yyyyMMdd), a blank, the time in the system's long time format, and the text directly after
// it. When the file cannot be written, reports the text followed by
// ". Cannot update "errorlog.txt". ", the failure's message, " (" and its kind ")" and
// returns false; it never throws.
bool writeErrorLog(const QString &archiveFolder, const QString &text, const ErrorReporter &reporter,
                   const QDateTime &now = QDateTime::currentDateTime());

// The file writeErrorLog appends to.
QString errorLogPath(const QString &archiveFolder);

} // namespace kolvane
