/*
 * Works out where the archive and kolvane.ini lie, and reads the ping time-out from that file.
 */
#include "programfolders.h"

#include "settingnames.h"
#include "settingsstore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kolvane {

QString defaultArchiveFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kolvane");
}

QString archiveFolder(const SettingsStore &store)
{
    // Trimming makes a value of blanks count as not set; cleanPath then turns "/music//kolvane/"
    // into "/music/kolvane".
    const QString configured = store.readRegString(keys::ARCHIVE_FOLDER).trimmed();
    if (!configured.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(configured));
    return defaultArchiveFolder();
}

QString kolvaneIniPath(const SettingsStore &store)
{
    return QDir(store.configFolder()).filePath(QStringLiteral("kolvane.ini"));
}

int readPingTimeout(const QString &iniPath)
{
    // A missing file needs no check: QSettings then simply holds no keys.
    QSettings ini(iniPath, QSettings::IniFormat);
    const std::optional<int> v = settingAsInt(ini.value(QStringLiteral("SYSTEM/PING_TIMEOUT")));
    if (!v || *v <= 0)
        return kDefaultPingTimeoutMs;
    return *v;
}

} // namespace kolvane
