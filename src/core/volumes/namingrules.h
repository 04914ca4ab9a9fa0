#pragma once

#include "volumes/presentvolumes.h"

#include <QString>

namespace kolvane {

// What a file system makes of the names it is given.
struct NamingRules {
    // "Abba" and "ABBA" name one entry: FAT, exFAT, NTFS, SMB shares, and casefolded folders of
    // ext4 and f2fs.
    bool foldsCase = false;
    // The Windows family (FAT, exFAT, NTFS, SMB): a trailing dot or space of a name is lost.
    bool dropsTrailingDots = false;
};

// The rules of a mount type as the mount table gives it ("vfat", "exfat", "ntfs3", "cifs",
// "fuse.exfat", "fuseblk.ntfs", ...). A plain "fuseblk" says nothing by itself: `deviceType` is
// then the type libblkid reads on its device ("exfat", "ntfs", ...).
NamingRules namingRulesOfType(const QString &fsType, const QString &deviceType = {});

// Whether an existing folder finds a name under another letter case, looked at without writing:
// an entry of the folder is looked up with its letter case swapped (or, in an empty folder, the
// folder's own name in the folder above on the same file system). Unknown when there is no name
// to try.
enum class CaseFolding { Unknown, Folds, Keeps };
CaseFolding probeCaseFolding(const QString &folder);

// The rules for a folder (existing or still to be made) on one of the present volumes: from its
// mount's type; for plain FUSE mounts from the device's type or, failing that, a look at the
// nearest existing folder; on ext4 and f2fs from the casefold flag of that folder.
NamingRules namingRulesOfFolder(const PresentVolumes &drives, const QString &folder);

} // namespace kolvane
