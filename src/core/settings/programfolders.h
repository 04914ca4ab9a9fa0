#pragma once

#include <QString>

namespace kolvane {

class SettingsStore;

// The archive folder: the setting ARCHIVE_FOLDER when it is set, else <XDG data>/kolvane
// (~/.local/share/kolvane). It holds the archive kolvane.db and errorlog.txt.
QString archiveFolder(const SettingsStore &store);

// The default archive folder, <XDG data>/kolvane.
QString defaultArchiveFolder();

// "kolvane.ini" in the same folder as the settings file.
QString kolvaneIniPath(const SettingsStore &store);

// The time-out of one ping in milliseconds: section SYSTEM, value PING_TIMEOUT of kolvane.ini;
// 1000 when the file or the value is missing, not a number, or not above 0.
int readPingTimeout(const QString &iniPath);

inline constexpr int kDefaultPingTimeoutMs = 1000;

} // namespace kolvane
