#pragma once

#include "volumeidentity.h"

#include <QString>

namespace kolvane {

// Examines the volume that holds one folder; setDrive reads everything at once.
// When nothing can be read (no such folder, or nothing mounted there that has an identity),
// VolumeName, SerialNumber and FileSystemType are empty.
class TDiskInfo
{
public:
    explicit TDiskInfo(const VolumeEnvironment &env = {}) : m_env(env) {}

    void setDrive(const QString &folder);

    QString Drive;            // the mount point of the volume examined
    QString VolumeName;
    QString SerialNumber;     // 8 hex digits, or "//SERVER" for a network share
    QString FileSystemType;
    QString DriveType;        // "Fixed", "Removable", "Remote", ...
    VolumeInfo volume;        // everything that was learnt

private:
    VolumeEnvironment m_env;
};

} // namespace kolvane
