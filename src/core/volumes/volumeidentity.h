#pragma once

#include "mounttable.h"

#include <QString>

#include <cstdint>

namespace kolvane {

// Drive-type codes stored in dDriveType.
enum DriveTypeCode : int {
    DriveTypeUnknown = 0, // "No Type Information"
    DriveTypeNoRoot = 1,  // "Root Directory does not exist"
    DriveTypeRemovable = 2,
    DriveTypeFixed = 3,
    DriveTypeRemote = 4,
    DriveTypeCdrom = 5,
    DriveTypeRamDisk = 6,
    DriveTypeOther = 255,
};

// The text shown for a drive-type code ("Removable", "Fixed", ...); empty for 255 and unknown codes.
QString driveTypeText(int code);

// Where the volume layer looks for what it knows about devices. Tests point these at fixtures.
struct VolumeEnvironment {
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString devDiskDir = QStringLiteral("/dev/disk"); // by-uuid/, by-label/
    QString sysDir = QStringLiteral("/sys");          // dev/block/MAJ:MIN
    bool probeDevices = true;                         // ask libblkid (needs read access to the device)
    bool useStatfs = true;                            // last resort: the filesystem id of statfs
};

// The 8-hex-digit serial of a volume from its filesystem UUID:
//  FAT and exFAT: their serial ("ABCD-1234" -> "ABCD1234");
//  NTFS: the low 32 bits of its 64-bit serial (the last 8 hex digits);
//  others: the first 8 hex digits of the UUID.
// Fewer than 8 digits are padded with leading zeros; empty when the UUID holds no hex digit.
QString serialFromUuid(const QString &uuid, const QString &fsType);

// The 8-hex-digit serial made from statfs's f_fsid: its two 32-bit halves XORed.
QString serialFromFsid(std::uint32_t first, std::uint32_t second);

// A network location: the computer and the share as this program stores them.
struct NetworkShare {
    QString server;      // as written in the source, without user name or port
    QString sharePrefix; // "//server/share" (cifs), "//server/export/path" (nfs, sshfs)
    bool isValid() const { return !server.isEmpty(); }
};

// Whether the filesystem type is a network filesystem (cifs, smb3, nfs, nfs4, sshfs, ...).
bool isNetworkFilesystem(const QString &fsType);

// Whether the filesystem type is GVFS's user-space mount (its folders are network locations).
bool isGvfsFilesystem(const QString &fsType);

// The share of a network mount from its source: "//server/share", "server:/export",
// "user@host:/path", "[v6addr]:/export". Invalid when the source names no server.
NetworkShare networkShareOfSource(const QString &fsType, const QString &source);

// The share of a GVFS folder name such as "smb-share:server=nas,share=music" or
// "sftp:host=box,user=me". Invalid for GVFS locations of other kinds.
NetworkShare networkShareOfGvfsName(const QString &name);

// What the program knows about one mounted volume.
struct VolumeInfo {
    QString mountPoint;
    QString root; // the folder of the filesystem mounted here ("/" for all of it)
    QString source;
    QString fsType;
    QString label;
    QString serial;      // disk identifier: 8 hex digits, or "//SERVER" for a network share
    QString sharePrefix; // "//SERVER/share" for a network share, empty for a local volume
    int typeCode = DriveTypeUnknown;
    QString identitySource; // "blkid", "by-uuid", "statfs", "network" or empty
};

// Examines one mount: identity (libblkid, /dev/disk/by-uuid and by-label, statfs), type and label.
VolumeInfo examineMount(const MountEntry &mount, const VolumeEnvironment &env = {});

// The drive type of a local mount from its filesystem type and device (sysfs).
int classifyLocalMount(const MountEntry &mount, const VolumeEnvironment &env = {});

} // namespace kolvane
