/*
 * Works out what a mounted volume is: its identifier, label, drive type and, for a network mount,
 * its share. examineMount takes one mount entry and leads the way. Network mounts are identified
 * from the text of their source alone. Local ones try the /dev/disk links, then libblkid, then the
 * filesystem id from statfs and last the device numbers, and identitySource notes which one
 * supplied the identifier. The UUID or id found is reduced to eight upper-case hex digits.
 */
#include "volumeidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <blkid/blkid.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace kolvane {

namespace {

struct TypeName {
    int code;
    const char *text;
};

constexpr TypeName kTypeNames[] = {
    {DriveTypeUnknown, "No Type Information"},
    {DriveTypeNoRoot, "Root Directory does not exist"},
    {DriveTypeRemovable, "Removable"},
    {DriveTypeFixed, "Fixed"},
    {DriveTypeRemote, "Remote"},
    {DriveTypeCdrom, "CDROM"},
    {DriveTypeRamDisk, "RamDisk"},
};

// Drops dashes and other separators and unifies the case, so "1a2b-3c4d" becomes "1A2B3C4D".
// Identifiers are compared exactly, so the case matters.
QString hexDigitsOf(const QString &text)
{
    QString hex;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toUpper());
    }
    return hex;
}

// Names in /dev/disk/by-* escape unsafe bytes as \xHH.
QString decodeUdevName(const QString &name)
{
    // Works on bytes, since one UTF-8 character can be spread over several escapes that only make
    // sense once joined. "My\x20Disk" becomes "My Disk".
    QByteArray in = QFile::encodeName(name), out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The bound makes sure both hex digits exist; an incomplete or malformed escape is copied
        // as it stands.
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

QString readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Trimming removes the line end, so callers can compare with "1" directly. A file that cannot
    // be opened reads as empty.
    return QString::fromUtf8(f.read(256)).trimmed();
}

// The block device of a mount: its device numbers, or those of its source when the mount
// reports an anonymous device (btrfs and others show major 0).
bool blockDeviceOf(const MountEntry &m, unsigned &major, unsigned &minor)
{
    // On false the outputs are left untouched, so callers must test the result before they use the
    // numbers.
    if (m.devMajor != 0) {
        major = m.devMajor;
        minor = m.devMinor;
        return true;
    }
    if (!m.source.startsWith(QLatin1String("/dev/")))
        return false;
    struct stat st {
    };
    if (::stat(QFile::encodeName(m.source).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    major = ::major(st.st_rdev);
    minor = ::minor(st.st_rdev);
    return true;
}

// Compares the resolved paths first, then the device numbers, which also match when two different
// nodes stand for the same device. A dangling link resolves to an empty path and matches nothing.
bool sameDevice(const QString &linkPath, const QString &deviceCanonical, unsigned major, unsigned minor,
                bool haveNumbers)
{
    const QFileInfo target(linkPath);
    const QString canonical = target.canonicalFilePath();
    if (!deviceCanonical.isEmpty() && canonical == deviceCanonical)
        return true;
    if (!haveNumbers || canonical.isEmpty())
        return false;
    struct stat st {
    };
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    return ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor;
}

// The name of the link in /dev/disk/<kind> that points at the mount's device.
QString udevLinkName(const VolumeEnvironment &env, const QString &kind, const MountEntry &m)
{
    const QDir dir(env.devDiskDir + u'/' + kind);
    if (!dir.exists())
        return {};
    unsigned major = 0, minor = 0;
    const bool haveNumbers = blockDeviceOf(m, major, minor);
    // A source that is no path, such as "tmpfs", gives no canonical path; without device numbers
    // either there is nothing to compare.
    const QString deviceCanonical = m.source.startsWith(u'/') ? QFileInfo(m.source).canonicalFilePath() : QString();
    if (deviceCanonical.isEmpty() && !haveNumbers)
        return {};
    // QDir::System is needed because Qt counts device nodes as system files and would leave out
    // links to them. Sorting by name makes the choice repeatable when several links point at one
    // device.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (sameDevice(dir.filePath(name), deviceCanonical, major, minor, haveNumbers))
            return decodeUdevName(name);
    }
    return {};
}

struct ProbeResult {
    QString uuid, label, type;
};

ProbeResult probeWithBlkid(const QString &device)
{
    ProbeResult r;
    // Opening the device needs read permission; without it the result stays empty and the caller
    // goes on to its other sources.
    blkid_probe pr = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!pr)
        return r;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    // Anything but 0 means that nothing was found, that the signatures were ambiguous or that an
    // error occurred; no value is taken then.
    if (blkid_do_safeprobe(pr) == 0) {
        const char *value = nullptr;
        // The returned text belongs to the probe, so it is copied into a QString before the probe
        // is freed.
        if (blkid_probe_lookup_value(pr, "UUID", &value, nullptr) == 0 && value)
            r.uuid = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "LABEL", &value, nullptr) == 0 && value)
            r.label = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "TYPE", &value, nullptr) == 0 && value)
            r.type = QString::fromUtf8(value);
    }
    blkid_free_probe(pr);
    return r;
}

} // namespace

QString driveTypeText(int code)
{
    // Searches by code, so the order of the table is free; a code it does not hold gives an empty
    // text.
    for (const TypeName &t : kTypeNames) {
        if (t.code == code)
            return QString::fromLatin1(t.text);
    }
    return {};
}

// Forms the eight-digit serial from a UUID. A UUID without any hex digit gives an empty serial,
// which sends examineMount on to statfs.
QString serialFromUuid(const QString &uuid, const QString &fsType)
{
    const QString hex = hexDigitsOf(uuid);
    if (hex.isEmpty())
        return {};
    const QString type = fsType.toLower();
    QString serial;
    // NTFS takes the last eight digits: "01D2A3B4C5D6E7F8" gives "C5D6E7F8". Sixteen digits
    // without a dash count as NTFS too, since the type may be reported as "fuseblk" when a FUSE
    // driver mounts it. Other UUIDs take the first eight digits.
    const bool ntfsLike = type == QLatin1String("ntfs") || type == QLatin1String("ntfs3")
                          || (hex.size() == 16 && !uuid.contains(u'-'));
    if (ntfsLike)
        serial = hex.right(8);
    else
        serial = hex.left(8);
    // Pads short values on the left, so "ABC" becomes "00000ABC" and the length is always eight.
    return serial.rightJustified(8, u'0');
}

QString serialFromFsid(std::uint32_t first, std::uint32_t second)
{
    // Folds both halves into one number: 12345678 and 0000FFFF give "1234A987".
    return QStringLiteral("%1").arg(first ^ second, 8, 16, QLatin1Char('0')).toUpper();
}

bool isNetworkFilesystem(const QString &fsType)
{
    // The match is exact and case-sensitive. GVFS is not in the set because one such mount holds
    // many shares and has its own test.
    static const QSet<QString> network{
        QStringLiteral("cifs"),        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),       QStringLiteral("nfs"),
        QStringLiteral("nfs4"),        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),         QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),   QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.sshfs"),  QStringLiteral("sshfs"),
        QStringLiteral("davfs"),       QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.rclone"), QStringLiteral("fuse.curlftpfs"),
    };
    return network.contains(fsType);
}

bool isGvfsFilesystem(const QString &fsType)
{
    return fsType == QLatin1String("fuse.gvfsd-fuse");
}

// Brings the source spellings of the different network filesystems to one form, "//server/path". A
// source that names no server returns an invalid share.
NetworkShare networkShareOfSource(const QString &fsType, const QString &sourceText)
{
    NetworkShare share;
    QString source = sourceText;
    // Backslashes are turned only for SMB types or a text that starts with two of them; elsewhere
    // they may belong to a folder name.
    if (fsType == QLatin1String("cifs") || fsType == QLatin1String("smb3") || fsType == QLatin1String("smbfs")
        || source.startsWith(QLatin1String("\\\\")))
        source.replace(u'\\', u'/');

    QString server, path;
    if (source.startsWith(QLatin1String("//"))) {
        // //server/share/sub
        const qsizetype slash = source.indexOf(u'/', 2);
        // "//nas/music/sub" gives the server "nas" and the path "/music/sub".
        server = slash < 0 ? source.mid(2) : source.mid(2, slash - 2);
        path = slash < 0 ? QString() : source.mid(slash);
    } else if (source.contains(QLatin1String("://"))) {
        // davs://host/path, https://host:port/path
        const QUrl url(source);
        server = url.host();
        path = url.path();
    } else {
        // [user@]host:/path, [v6addr]:/path, host:relative
        qsizetype colon = -1;
        // An IPv6 address contains colons itself, so the separator is the colon right after the
        // closing bracket. The brackets stay part of the server name.
        if (source.startsWith(u'[')) {
            const qsizetype close = source.indexOf(u']');
            if (close > 0 && close + 1 < source.size() && source.at(close + 1) == u':')
                colon = close + 1;
        } else {
            colon = source.indexOf(u':');
        }
        if (colon <= 0)
            return share;
        server = source.left(colon);
        path = source.mid(colon + 1);
        // The user name is dropped, so that "user@host:/srv" and "host:/srv" both become
        // "//host/srv".
        const qsizetype at = server.lastIndexOf(u'@');
        if (at >= 0)
            server = server.mid(at + 1);
        if (!path.isEmpty() && !path.startsWith(u'/'))
            path.prepend(u'/');
    }
    // A slash in the server part means the colon belonged to a path, not to a "host:" front.
    if (server.isEmpty() || server.contains(u'/'))
        return share;
    // Without trailing slashes the rest of a path, which starts with its own slash, can be
    // appended directly; "host:/" becomes just "//host".
    while (path.endsWith(u'/'))
        path.chop(1);
    share.server = server;
    share.sharePrefix = QLatin1String("//") + server + path;
    return share;
}

// Reads the key=value pairs after the first colon; the scheme before it is not looked at, and
// pairs with unknown keys are passed over.
NetworkShare networkShareOfGvfsName(const QString &name)
{
    NetworkShare share;
    const qsizetype colon = name.indexOf(u':');
    if (colon <= 0)
        return share;
    QString server, shareName, prefix;
    for (const QString &pair : name.mid(colon + 1).split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = pair.left(eq);
        // Decoded only after the split, so an encoded comma or equals sign inside a value does not
        // break the pairs apart.
        const QString value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        if (key == QLatin1String("server") || key == QLatin1String("host"))
            server = value;
        else if (key == QLatin1String("share"))
            shareName = value;
        else if (key == QLatin1String("prefix"))
            prefix = value;
    }
    if (server.isEmpty() || server.contains(u'/'))
        return share;
    QString path;
    if (!shareName.isEmpty())
        path = u'/' + shareName;
    // The prefix is the folder below the share, or the whole path where there is no share:
    // "dav:host=cloud,prefix=%2Fdav" gives "//cloud/dav".
    if (!prefix.isEmpty() && prefix != QLatin1String("/"))
        path += prefix.startsWith(u'/') ? prefix : u'/' + prefix;
    while (path.endsWith(u'/'))
        path.chop(1);
    share.server = server;
    share.sharePrefix = QLatin1String("//") + server + path;
    return share;
}

// Judges by filesystem type first, since a RAM filesystem has no block device to look up, and then
// by what sysfs says of the device.
int classifyLocalMount(const MountEntry &m, const VolumeEnvironment &env)
{
    const QString fs = m.fsType;
    if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs"))
        return DriveTypeRamDisk;
    if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf"))
        return DriveTypeCdrom;
    unsigned major = 0, minor = 0;
    if (!blockDeviceOf(m, major, minor))
        return DriveTypeUnknown;
    const QString link = env.sysDir + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    // The link resolves to the device's folder in sysfs, whose path runs through the bus it hangs
    // on; the USB test below relies on that.
    const QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return DriveTypeFixed;
    // Comes before the "removable" flag is read, because USB hard disks commonly report themselves
    // as not removable.
    if (device.contains(QLatin1String("/usb")))
        return DriveTypeRemovable;
    // A partition's own folder has a "partition" file; the disk is its parent folder.
    QString disk = device;
    // For a partition such as sda1 the files read below lie in the folder of sda, one level up.
    if (QFileInfo::exists(device + QLatin1String("/partition")))
        disk = QFileInfo(device).path();
    const QString diskName = QFileInfo(disk).fileName();
    if (diskName.startsWith(QLatin1String("sr"))
        || readSmallFile(disk + QLatin1String("/device/type")) == QLatin1String("5"))
        return DriveTypeCdrom;
    if (readSmallFile(disk + QLatin1String("/removable")) == QLatin1String("1"))
        return DriveTypeRemovable;
    return DriveTypeFixed;
}

// Fills in what can be found out and never fails as a whole: an empty serial tells the caller that
// the mount has no identifier.
VolumeInfo examineMount(const MountEntry &m, const VolumeEnvironment &env)
{
    VolumeInfo v;
    v.mountPoint = m.mountPoint;
    v.root = m.root.isEmpty() ? QStringLiteral("/") : m.root;
    v.source = m.source;
    v.fsType = m.fsType;

    // Network mounts return before the mount point is touched, so a server that is gone cannot
    // hold up the examination here. A GVFS mount gets only its type, because each folder in it is
    // a share of its own.
    if (isNetworkFilesystem(m.fsType) || isGvfsFilesystem(m.fsType)) {
        v.typeCode = DriveTypeRemote;
        if (isNetworkFilesystem(m.fsType)) {
            const NetworkShare share = networkShareOfSource(m.fsType, m.source);
            if (share.isValid()) {
                v.serial = QLatin1String("//") + share.server;
                v.sharePrefix = share.sharePrefix;
                v.identitySource = QStringLiteral("network");
            }
        }
        // Network mounts keep their whole share path; the mounted folder is part of it.
        v.root = QStringLiteral("/");
        return v;
    }

    if (!QFileInfo(m.mountPoint).isDir()) {
        v.typeCode = DriveTypeNoRoot;
        return v;
    }
    v.typeCode = classifyLocalMount(m, env);

    QString uuid = udevLinkName(env, QStringLiteral("by-uuid"), m);
    if (!uuid.isEmpty())
        v.identitySource = QStringLiteral("by-uuid");
    v.label = udevLinkName(env, QStringLiteral("by-label"), m);
    QString probedType;
    // Probing also runs when just the label is missing; the UUID from the link and its
    // identitySource are then kept.
    if ((uuid.isEmpty() || v.label.isEmpty()) && env.probeDevices && m.source.startsWith(QLatin1String("/dev/"))) {
        const ProbeResult p = probeWithBlkid(m.source);
        if (uuid.isEmpty() && !p.uuid.isEmpty()) {
            uuid = p.uuid;
            v.identitySource = QStringLiteral("blkid");
        }
        if (v.label.isEmpty())
            v.label = p.label;
        probedType = p.type;
    }
    // The probed type goes first because the mount table may name only the driver, such as
    // "fuseblk", and not the format on the disk.
    if (!uuid.isEmpty())
        v.serial = serialFromUuid(uuid, probedType.isEmpty() ? m.fsType : probedType);

    // Also reached when a UUID was found but held no hex digits; identitySource is then
    // overwritten with the source that did supply the serial.
    if (v.serial.isEmpty() && env.useStatfs) {
        struct statfs sf {
        };
        if (::statfs(QFile::encodeName(m.mountPoint).constData(), &sf) == 0) {
            std::uint32_t halves[2] = {0, 0};
            static_assert(sizeof(sf.f_fsid) == sizeof(halves));
            // The members of f_fsid are not portably accessible, so its bytes are copied; the
            // assertion above guarantees that the sizes agree.
            std::memcpy(halves, &sf.f_fsid, sizeof(halves));
            // Two zero halves mean the filesystem reports no id. Taken as one, they would give all
            // such volumes the same serial.
            if (halves[0] != 0 || halves[1] != 0) {
                v.serial = serialFromFsid(halves[0], halves[1]);
                v.identitySource = QStringLiteral("statfs");
            }
        }
        // The minor number fills the low 20 bits and the major number those above, so they do not
        // overlap: device 0:45 gives "0000002D".
        if (v.serial.isEmpty()) {
            // No filesystem id at all (some RAM filesystems): the device numbers, stable while mounted.
            v.serial = serialFromFsid((m.devMajor << 20) | (m.devMinor & 0xFFFFF), 0);
            v.identitySource = QStringLiteral("device");
        }
    }
    return v;
}

} // namespace kolvane
