/*
 * Works out how a folder's file system treats names, going from the cheapest evidence to the
 * dearest. The mount's type is mapped to rules first, with libblkid asked for the device's type
 * when the mount names only plain FUSE. If that does not show case folding, FUSE mounts are probed
 * by looking up an existing name in swapped case, and ext4 and f2fs folders are asked for their
 * casefold flag. Nothing is written to the volume, and where the evidence is lacking the rules
 * stay at their defaults.
 */
#include "volumes/namingrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {

namespace {

#ifndef FS_CASEFOLD_FL
constexpr long kCasefoldFlag = 0x40000000;
#else
constexpr long kCasefoldFlag = FS_CASEFOLD_FL;
#endif

bool isWindowsFamily(const QString &type)
{
    static const QSet<QString> kTypes{QStringLiteral("vfat"),       QStringLiteral("msdos"),
                                      QStringLiteral("exfat"),      QStringLiteral("exfat-fuse"),
                                      QStringLiteral("fusefat"),    QStringLiteral("ntfs"),
                                      QStringLiteral("ntfs3"),      QStringLiteral("ntfs-3g"),
                                      QStringLiteral("lowntfs-3g"), QStringLiteral("cifs"),
                                      QStringLiteral("smb3"),       QStringLiteral("smbfs")};
    return kTypes.contains(type.toLower());
}

QString deviceTypeOf(const QString &device)
{
    // Opening the device usually needs read permission on it; without a probe the type stays empty
    // and the caller falls back to looking at the folder.
    blkid_probe pr = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!pr)
        return {};
    QString type;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_TYPE);
    const char *value = nullptr;
    // Only 0 means one clear result; nothing found, an ambiguous result or an error leave the type
    // empty. The value belongs to the probe, so it is copied before the probe is freed.
    if (blkid_do_safeprobe(pr) == 0 && blkid_probe_lookup_value(pr, "TYPE", &value, nullptr) == 0 && value)
        type = QString::fromUtf8(value);
    blkid_free_probe(pr);
    return type;
}

// The name with the case of each letter swapped; empty when no letter changes.
QString swappedCase(const QString &name)
{
    QString out = name;
    bool changed = false;
    for (QChar &c : out) {
        const QChar upper = c.toUpper();
        // "Abba 1" becomes "aBBA 1": a character with an upper case form takes it, any other is
        // lowered, and digits and blanks stay.
        const QChar swapped = upper != c ? upper : c.toLower();
        changed = changed || swapped != c;
        c = swapped;
    }
    return changed ? out : QString();
}

CaseFolding lookUpSwapped(const QString &folder, const QString &name)
{
    struct stat st {
    };
    const QString other = folder + u'/' + swappedCase(name);
    // lstat looks at the entry itself, so a symbolic link whose target is missing still counts as
    // found.
    return ::lstat(QFile::encodeName(other).constData(), &st) == 0 ? CaseFolding::Folds : CaseFolding::Keeps;
}

// Cuts names off the end until a folder exists: "/mnt/usb/New/Album" gives "/mnt/usb" when "New"
// is still to be made. Ends at "/" at the latest.
QString nearestExisting(const QString &path)
{
    QString p = QDir::cleanPath(path);
    while (!QFileInfo(p).isDir()) {
        const qsizetype slash = p.lastIndexOf(u'/');
        if (slash <= 0)
            return QStringLiteral("/");
        p = p.left(slash);
    }
    return p;
}

// The flag belongs to the single folder, not to the whole file system. A folder that cannot be
// opened or asked counts as not folding.
bool hasCasefoldFlag(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    long flags = 0;
    const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & kCasefoldFlag) != 0;
    ::close(fd);
    return folds;
}

} // namespace

NamingRules namingRulesOfType(const QString &fsType, const QString &deviceType)
{
    QString type = fsType;
    // FUSE mounts name their driver after a dot ("fuse.exfat", "fuseblk.ntfs").
    if (type.startsWith(QLatin1String("fuse.")) || type.startsWith(QLatin1String("fuseblk.")))
        type = type.mid(type.indexOf(u'.') + 1);
    else if (type == QLatin1String("fuseblk") || type == QLatin1String("fuse"))
        type = deviceType;
    NamingRules r;
    if (isWindowsFamily(type)) {
        r.foldsCase = true;
        r.dropsTrailingDots = true;
    }
    return r;
}

CaseFolding probeCaseFolding(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                     | QDir::System);
    const QSet<QString> listed(names.begin(), names.end());
    for (const QString &name : names) {
        const QString other = swappedCase(name);
        // Both spellings listed: two entries, so the case is kept.
        if (!other.isEmpty())
            return listed.contains(other) ? CaseFolding::Keeps : lookUpSwapped(folder, name);
    }
    // An empty folder: its own name in the folder above, when that is on the same file system.
    const QFileInfo self(folder);
    const QString parent = self.absolutePath();
    struct stat a {
    };
    struct stat b {
    };
    // The root has no folder above it, and a mount point's name lives in another file system,
    // which would answer for itself; differing device numbers reveal the latter.
    if (self.fileName().isEmpty() || swappedCase(self.fileName()).isEmpty() || parent == self.absoluteFilePath()
        || ::stat(QFile::encodeName(folder).constData(), &a) != 0
        || ::stat(QFile::encodeName(parent).constData(), &b) != 0 || a.st_dev != b.st_dev)
        return CaseFolding::Unknown;
    return lookUpSwapped(parent, self.fileName());
}

NamingRules namingRulesOfFolder(const PresentVolumes &drives, const QString &folder)
{
    const qsizetype i = volumeIndexOfPath(drives, folder);
    if (i < 0)
        return {};
    const VolumeInfo &v = drives.at(i).volume;
    const bool plainFuse = v.fsType == QLatin1String("fuseblk") || v.fsType == QLatin1String("fuse");
    const QString deviceType = plainFuse && v.source.startsWith(QLatin1String("/dev/")) ? deviceTypeOf(v.source)
                                                                                        : QString();
    NamingRules r = namingRulesOfType(v.fsType, deviceType);
    // Folding known from the type needs no look at the disk.
    if (r.foldsCase)
        return r;
    // The folder may not exist yet, so its nearest existing ancestor answers for it.
    const QString existing = nearestExisting(folder);
    if (plainFuse || v.fsType.startsWith(QLatin1String("fuse"))) {
        // A driver the type does not name: look.
        r.foldsCase = probeCaseFolding(existing) == CaseFolding::Folds;
    } else if (v.fsType == QLatin1String("ext4") || v.fsType == QLatin1String("f2fs")) {
        r.foldsCase = hasCasefoldFlag(existing);
    }
    return r;
}

} // namespace kolvane
