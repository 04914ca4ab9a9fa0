#pragma once

#include "volumeidentity.h"

#include <QString>

namespace kolvane {

// Examines the volume that holds one folder; setDrive reads everything at once.
// When nothing can be read (no such folder, or nothing mounted there that has an identity),
// volumeName, serialNumber and fileSystemType are empty.
class FolderVolume
{
public:
    explicit FolderVolume(const VolumeEnvironment &env = {}) : m_env(env) {}

    void setDrive(const QString &folder);

    QString drive; // the mount point of the volume examined
    QString volumeName;
    QString serialNumber; // 8 hex digits, or "//SERVER" for a network share
    QString fileSystemType;
    QString driveType; // "Fixed", "Removable", "Remote", ...
    VolumeInfo volume; // everything that was learnt

private:
    VolumeEnvironment m_env;
};

} // namespace kolvane
