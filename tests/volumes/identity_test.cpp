/*
 * Checks how a volume gets its identity: the serial from a UUID or filesystem id, the server and
 * share of a network mount, and the drive type. The first tests pass plain strings and numbers to
 * the conversion functions. Two later ones build a temporary folder in the shape of sysfs or of
 * /dev/disk, point a VolumeEnvironment at it and hand a filled-in MountEntry to classifyLocalMount
 * or examineMount. The network mount at the end is examined from its entry alone, with the default
 * environment.
 */
#include "volumes/volumeidentity.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

TEST(VolumeIdentity, SerialFromUuidFollowsTheFilesystemRules)
{
    // Dashes are dropped and letters become upper case before eight digits are chosen. NTFS keeps
    // the last eight, ext4 the first eight, and the ISO 9660 stamp is cut after the day, so
    // 2019-05-02-10-11-12-00 gives 20190502. A UUID without any digits gives an empty serial, not
    // eight zeros.
    const struct {
        const char *uuid, *fs, *serial;
    } cases[] = {
        {"ABCD-1234", "vfat", "ABCD1234"},
        {"1a2b-3c4d", "exfat", "1A2B3C4D"},
        {"0123456789ABCDEF", "ntfs", "89ABCDEF"},    // low 32 bits, as Windows shows them
        {"0123456789ABCDEF", "fuseblk", "89ABCDEF"}, // ntfs-3g mounts show as fuseblk
        {"3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8", "ext4", "3F2A1B4C"},
        {"2019-05-02-10-11-12-00", "iso9660", "20190502"},
        {"1F", "vfat", "0000001F"}, // fewer digits: leading zeros
        {"", "ext4", ""},
        {"--", "ext4", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serialFromUuid(QString::fromLatin1(c.uuid), QString::fromLatin1(c.fs)), QString::fromLatin1(c.serial))
            << c.uuid << " " << c.fs;
}

TEST(VolumeIdentity, SerialFromFsidXorsTheHalves)
{
    // Worked by bytes: 09^dd = d4, 02^b2 = b0, 5d^c8 = 95 and 73^63 = 10, hence D4B09510. The
    // second pair shows that a small result is padded to eight digits.
    EXPECT_EQ(serialFromFsid(0x09025d73u, 0xddb2c863u), QStringLiteral("D4B09510"));
    EXPECT_EQ(serialFromFsid(0x1u, 0x0u), QStringLiteral("00000001"));
}

TEST(VolumeIdentity, DriveTypeTextsAndCodes)
{
    const struct {
        const char *text;
        int code;
    } cases[] = {{"No Type Information", 0},
                 {"Root Directory does not exist", 1},
                 {"Removable", 2},
                 {"Fixed", 3},
                 {"Remote", 4},
                 {"CDROM", 5},
                 {"RamDisk", 6}};
    for (const auto &c : cases)
        EXPECT_EQ(driveTypeText(c.code), QString::fromLatin1(c.text));
    // A code outside 0 to 6 gives an empty text rather than one of the names above.
    EXPECT_EQ(driveTypeText(255), QString());
}

TEST(VolumeIdentity, NetworkSharesFromMountSources)
{
    // Each kind of source is brought to the form //server/path: backslashes turn into slashes, a
    // trailing slash goes, and a user name or URL scheme is dropped. The brackets of an IPv6
    // address stay, so its colons are not taken for the one before the path. The relative sshfs
    // path box:music gets a slash and becomes //box/music. Without a server both results are
    // empty, even if a path is present, as in :/export.
    const struct {
        const char *fs, *source, *server, *prefix;
    } cases[] = {
        {"cifs", "//nas/music", "nas", "//nas/music"},
        {"cifs", "//MEDIASERVER/mp3/sub/", "MEDIASERVER", "//MEDIASERVER/mp3/sub"},
        {"smb3", "\\\\nas\\music", "nas", "//nas/music"},
        {"cifs", "//nas", "nas", "//nas"},
        {"nfs", "fileserver:/export/music", "fileserver", "//fileserver/export/music"},
        {"nfs4", "[fe80::1]:/srv", "[fe80::1]", "//[fe80::1]/srv"},
        {"nfs4", "box:/", "box", "//box"},
        {"fuse.sshfs", "me@box:/home/me/music", "box", "//box/home/me/music"},
        {"fuse.sshfs", "box:music", "box", "//box/music"},
        {"davfs", "https://dav.example.org/remote/music", "dav.example.org", "//dav.example.org/remote/music"},
        {"nfs", "no-server-here", "", ""},
        {"cifs", "//", "", ""},
        {"nfs", ":/export", "", ""},
    };
    for (const auto &c : cases) {
        const NetworkShare s = networkShareOfSource(QString::fromLatin1(c.fs), QString::fromLatin1(c.source));
        EXPECT_EQ(s.server, QString::fromLatin1(c.server)) << c.source;
        EXPECT_EQ(s.sharePrefix, QString::fromLatin1(c.prefix)) << c.source;
    }
    EXPECT_TRUE(isNetworkFilesystem(QStringLiteral("nfs4")));
    EXPECT_TRUE(isNetworkFilesystem(QStringLiteral("fuse.sshfs")));
    EXPECT_FALSE(isNetworkFilesystem(QStringLiteral("ext4")));
}

TEST(VolumeIdentity, NetworkSharesFromGvfsFolders)
{
    // The part after the colon is a list of key=value pairs, so the server is found by its key and
    // not by position: domain=WG may come first. Values are percent-decoded, which turns
    // my%20music into "my music" and %2Fremote into /remote. A share without a server gives
    // nothing.
    const struct {
        const char *name, *server, *prefix;
    } cases[] = {
        {"smb-share:server=nas,share=music", "nas", "//nas/music"},
        {"smb-share:domain=WG,server=nas,share=my%20music,user=me", "nas", "//nas/my music"},
        {"sftp:host=box,user=me", "box", "//box"},
        {"dav:host=dav.example.org,ssl=true,prefix=%2Fremote", "dav.example.org", "//dav.example.org/remote"},
        {"mtp:host=Phone_123", "Phone_123", "//Phone_123"},
        {"smb-share:share=music", "", ""},
        {"no-colon", "", ""},
    };
    for (const auto &c : cases) {
        const NetworkShare s = networkShareOfGvfsName(QString::fromLatin1(c.name));
        EXPECT_EQ(s.server, QString::fromLatin1(c.server)) << c.name;
        EXPECT_EQ(s.sharePrefix, QString::fromLatin1(c.prefix)) << c.name;
    }
}

namespace {

// A small sysfs: one USB stick (sdb, partition sdb1), one internal disk with a removable flag
// on the disk (sdc, partition sdc1), an optical drive (sr0) and a plain disk (sda, sda1).
struct FakeSys {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }

    // Builds one device folder and the dev/block link, named by major:minor, that leads to it. A
    // partition has no removable flag of its own, so the flag is written one level up, in the
    // folder of its disk.
    void addDevice(const QString &devicePath, const QString &numbers, const QString &removable, bool partition)
    {
        const QString full = root() + QStringLiteral("/devices/") + devicePath;
        QDir().mkpath(full);
        if (partition) {
            writeFile(full + QStringLiteral("/partition"), "1\n");
            writeFile(QFileInfo(full).path() + QStringLiteral("/removable"), removable.toUtf8() + '\n');
        } else {
            writeFile(full + QStringLiteral("/removable"), removable.toUtf8() + '\n');
        }
        QDir().mkpath(root() + QStringLiteral("/dev/block"));
        // The link is what ties the numbers of a mount entry to a device folder: 8:17 leads to
        // .../block/sdb/sdb1, and from there both the bus in the path and the flag of the parent
        // disk can be reached.
        QFile::link(full, root() + QStringLiteral("/dev/block/") + numbers);
    }
};

} // namespace

TEST(VolumeIdentity, DriveTypeOfLocalMounts)
{
    FakeSys sys;
    ASSERT_TRUE(sys.dir.isValid());
    // The flag of this stick is 0, the same as for the fixed disk sda, so the Removable expected
    // below cannot come from the flag.
    sys.addDevice(QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/block/sdb/sdb1"),
                  QStringLiteral("8:17"), QStringLiteral("0"), true);
    sys.addDevice(QStringLiteral("pci0000:00/ata2/host1/block/sdc/sdc1"), QStringLiteral("8:33"), QStringLiteral("1"),
                  true);
    sys.addDevice(QStringLiteral("pci0000:00/ata3/host2/block/sr0"), QStringLiteral("11:0"), QStringLiteral("1"),
                  false);
    sys.addDevice(QStringLiteral("pci0000:00/ata1/host0/block/sda/sda1"), QStringLiteral("8:1"), QStringLiteral("0"),
                  true);
    VolumeEnvironment env;
    env.sysDir = sys.root();

    // The cases overlap on purpose. sr0 is a CD-ROM although its flag says removable and its
    // filesystem is ext4. The loop device 7:0 has no folder in the tree, just like 8:99, yet its
    // iso9660 filesystem makes it a CD-ROM while 8:99 falls back to Fixed.
    const struct {
        unsigned major, minor;
        const char *fs, *source;
        int type;
    } cases[] = {
        {8, 17, "vfat", "/dev/sdb1", DriveTypeRemovable}, // on USB
        {8, 33, "ext4", "/dev/sdc1", DriveTypeRemovable}, // the disk says removable
        {11, 0, "ext4", "/dev/sr0", DriveTypeCdrom},      {8, 1, "ext4", "/dev/sda1", DriveTypeFixed},
        {8, 99, "ext4", "/dev/sdz9", DriveTypeFixed}, // a block device sysfs does not list
        {0, 40, "tmpfs", "tmpfs", DriveTypeRamDisk},      {0, 41, "ramfs", "ramfs", DriveTypeRamDisk},
        {7, 0, "iso9660", "/dev/loop0", DriveTypeCdrom},  {0, 42, "overlay", "overlay", DriveTypeUnknown},
    };
    for (const auto &c : cases) {
        MountEntry m;
        m.devMajor = c.major;
        m.devMinor = c.minor;
        m.fsType = QString::fromLatin1(c.fs);
        m.source = QString::fromLatin1(c.source);
        m.mountPoint = QStringLiteral("/x");
        EXPECT_EQ(classifyLocalMount(m, env), c.type) << c.source;
    }
}

TEST(VolumeIdentity, ExamineFindsUuidAndLabelThroughUdevLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("sdb1"));
    const QString other = dir.filePath(QStringLiteral("sdc1"));
    writeFile(device, "device");
    writeFile(other, "other");
    QDir().mkpath(dir.filePath(QStringLiteral("disk/by-uuid")));
    QDir().mkpath(dir.filePath(QStringLiteral("disk/by-label")));
    QDir().mkpath(dir.filePath(QStringLiteral("mnt")));
    // This link names another device, so a lookup that took the first UUID it met, without
    // comparing targets, would give 11112222.
    ASSERT_TRUE(QFile::link(other, dir.filePath(QStringLiteral("disk/by-uuid/1111-2222"))));
    // A relative target, as udev writes them, counts from the folder of the link: ../../sdb1 seen
    // from disk/by-uuid is the sdb1 file at the top of the temporary folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../sdb1"), dir.filePath(QStringLiteral("disk/by-uuid/ABCD-0042"))));
    // udev writes a space in a label as the four characters \x20, and the label has to come back
    // decoded.
    ASSERT_TRUE(QFile::link(device, dir.filePath(QStringLiteral("disk/by-label/My\\x20Stick"))));

    VolumeEnvironment env;
    env.devDiskDir = dir.filePath(QStringLiteral("disk"));
    // This folder is never created, so the numbers 8:17 lead to no device here and the type ends
    // up as Fixed.
    env.sysDir = dir.filePath(QStringLiteral("nosys"));
    env.probeDevices = false;

    MountEntry m;
    m.devMajor = 8;
    m.devMinor = 17;
    m.mountPoint = dir.filePath(QStringLiteral("mnt"));
    m.root = QStringLiteral("/");
    m.fsType = QStringLiteral("vfat");
    m.source = device;
    const VolumeInfo v = examineMount(m, env);
    EXPECT_EQ(v.serial, QStringLiteral("ABCD0042"));
    EXPECT_EQ(v.label, QStringLiteral("My Stick"));
    EXPECT_EQ(v.identitySource, QStringLiteral("by-uuid"));
    EXPECT_EQ(v.typeCode, DriveTypeFixed);

    // Without a udev link: the filesystem id of statfs, 8 hex digits.
    m.source = dir.filePath(QStringLiteral("unknown-device"));
    const VolumeInfo s = examineMount(m, env);
    EXPECT_EQ(s.identitySource, QStringLiteral("statfs"));
    // Only the length can be checked, because the value belongs to whatever filesystem holds the
    // temporary folder.
    EXPECT_EQ(s.serial.size(), 8);
    EXPECT_TRUE(s.label.isEmpty());

    // A mount point that is gone: no identity.
    m.mountPoint = dir.filePath(QStringLiteral("gone"));
    const VolumeInfo g = examineMount(m, env);
    EXPECT_EQ(g.typeCode, DriveTypeNoRoot);
    EXPECT_TRUE(g.serial.isEmpty());
}

TEST(VolumeIdentity, ExamineNetworkMountsGivesComputerAndShare)
{
    MountEntry m;
    m.mountPoint = QStringLiteral("/mnt/music");
    m.fsType = QStringLiteral("cifs");
    m.source = QStringLiteral("//MEDIASERVER/mp3");
    m.root = QStringLiteral("/");
    // The test creates no /mnt/music, so the answer must follow from the filesystem type and the
    // source. The serial of a network volume is the computer with its two slashes, without the
    // share.
    const VolumeInfo v = examineMount(m);
    EXPECT_EQ(v.serial, QStringLiteral("//MEDIASERVER"));
    EXPECT_EQ(v.sharePrefix, QStringLiteral("//MEDIASERVER/mp3"));
    EXPECT_EQ(v.typeCode, DriveTypeRemote);
    EXPECT_TRUE(v.label.isEmpty());
}
