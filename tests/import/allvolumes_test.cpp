#include "import/allvolumes.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// The mount point goes into both the outer and the inner structure, and the disk id doubles as the
// serial, so the two levels agree whichever one is read. Two calls with the same disk id stand for
// one volume mounted twice.
PresentVolume volume(const QString &mountPoint, const QString &diskId, const QString &fsType, int typeCode)
{
    PresentVolume v;
    v.mountPoint = mountPoint;
    v.diskId = diskId;
    v.volume.mountPoint = mountPoint;
    v.volume.fsType = fsType;
    v.volume.typeCode = typeCode;
    v.volume.serial = diskId;
    return v;
}

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// choice.
QStringList mountPoints(const PresentVolumes &drives)
{
    QStringList out;
    for (const PresentVolume &d : drives)
        out << d.mountPoint;
    return out;
}

} // namespace

// A desktop's mount table as the program lists it: each local volume once, no network share, no
// RAM disk, nothing below /run except the media a desktop mounts there.
TEST(AllVolumesTest, EachLocalVolumeOnceAndNoSystemOrNetworkMount)
{
    const PresentVolumes drives{
        volume(QStringLiteral("/"), QStringLiteral("1A2B3C4D"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/home"), QStringLiteral("5E6F7A8B"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/media/usb"), QStringLiteral("ABCD1234"), QStringLiteral("vfat"), DriveTypeRemovable),
        // The same stick bound a second time, and the home volume bound into a container folder.
        volume(QStringLiteral("/mnt/again"), QStringLiteral("ABCD1234"), QStringLiteral("vfat"), DriveTypeRemovable),
        volume(QStringLiteral("/srv/home"), QStringLiteral("5E6F7A8B"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/mnt/nas"), QStringLiteral("//NAS"), QStringLiteral("cifs"), DriveTypeRemote),
        volume(QStringLiteral("/mnt/nfs"), QStringLiteral("//FILER"), QStringLiteral("nfs4"), DriveTypeRemote),
        volume(QStringLiteral("/run/user/1000/gvfs"), QStringLiteral("//BOX"), QStringLiteral("fuse.gvfsd-fuse"),
               DriveTypeRemote),
        volume(QStringLiteral("/tmp"), QStringLiteral("00112233"), QStringLiteral("tmpfs"), DriveTypeRamDisk),
        volume(QStringLiteral("/run/lock"), QStringLiteral("44556677"), QStringLiteral("tmpfs"), DriveTypeRamDisk),
        volume(QStringLiteral("/run/snapd/ns"), QStringLiteral("8899AABB"), QStringLiteral("nsfs"), DriveTypeUnknown),
        volume(QStringLiteral("/run/credentials"), QStringLiteral("CCDDEEFF"), QStringLiteral("ext4"),
               DriveTypeUnknown),
        volume(QStringLiteral("/run/media/anna/STICK"), QStringLiteral("0F0F0F0F"), QStringLiteral("exfat"),
               DriveTypeRemovable),
        volume(QStringLiteral("/mnt/cd"), QStringLiteral("13572468"), QStringLiteral("iso9660"), DriveTypeCdrom),
        volume(QStringLiteral("/mnt/none"), QString(), QStringLiteral("ext4"), DriveTypeFixed),
    };
    // Fifteen entries go in and five come out, in list order. ABCD1234 stands at /media/usb and
    // again at /mnt/again, and the entry listed first is the one expected; the same holds for
    // /home and /srv/home. /mnt/none has no disk id and is left out although it is a fixed ext4
    // volume.
    EXPECT_EQ(mountPoints(volumesToScan(drives)),
              (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/media/usb"),
                           QStringLiteral("/run/media/anna/STICK"), QStringLiteral("/mnt/cd")}));
}

// A scan that stays on its volume enters no volume mounted below it, nor one a link leads to,
// nor an excluded folder (found by path, also when it is a plain folder); a folder scan does.
TEST(AllVolumesTest, ScanOfOneVolumeNeverLeavesIt)
{
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount a filesystem in a private mount namespace";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    const QString inner = root + QStringLiteral("/inner");
    const QString elsewhere = tmp.path() + QStringLiteral("-elsewhere");
    for (const QString &folder :
         QStringList{inner, elsewhere, root + QStringLiteral("/run/user"), root + QStringLiteral("/sub")})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(inner).constData(), "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(elsewhere).constData(), "tmpfs", 0, "size=1m"), 0);
    for (const QString &file : QStringList{root + QStringLiteral("/a.mp3"), root + QStringLiteral("/sub/b.mp3"),
                                           inner + QStringLiteral("/c.mp3"), elsewhere + QStringLiteral("/d.mp3"),
                                           root + QStringLiteral("/run/user/e.mp3")})
        writeFile(file, QByteArray(100, 'x'));
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/sub/link")));
    const PresentVolumes drives = listPresentVolumes();

    auto scan = [&](bool stay) {
        AddProgress progress;
        ScanResult result;
        ScanOptions options;
        options.masks = {QStringLiteral("MP3")};
        options.stayOnVolume = stay;
        if (stay)
            options.excludedFolders = {root + QStringLiteral("/run")};
        scanFolder(root, options, 0, drives, progress, result);
        QStringList names;
        for (const FoundFile &f : result.found)
            names << QFileInfo(f.fileName).fileName();
        names.sort();
        return std::make_pair(names, result.skippedOtherVolumes);
    };
    const auto crossing = scan(false);
    EXPECT_EQ(crossing.first, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3"),
                                           QStringLiteral("d.mp3"), QStringLiteral("e.mp3")}));
    const auto staying = scan(true);
    EXPECT_EQ(staying.first, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    EXPECT_EQ(staying.second, 3); // inner, the link to elsewhere, run
    ::umount(QFile::encodeName(inner).constData());
    ::umount(QFile::encodeName(elsewhere).constData());
    QDir(elsewhere).removeRecursively();
}

// What the scan of all volumes leaves out: the system's own trees and the homes of other users,
// by path, whatever the folder is (a plain folder, a mount point); the user's own home and the
// rest of the machine are walked.
TEST(AllVolumesTest, SystemTreesAndOtherUsersHomesAreLeftOut)
{
    const QStringList homes =
        otherUsersHomes({QStringLiteral("/home/anna"), QStringLiteral("/home/anna/")},
                        {QStringLiteral("/home/anna"), QStringLiteral("/home/bob"), QStringLiteral("/home/lost+found")},
                        // passwd: root, a system account at "/", daemons below the system trees, another user
                        // outside /home, a relative nonsense entry and one holding the user's own home.
                        {QStringLiteral("/root"), QStringLiteral("/"), QStringLiteral("/var/lib/colord"),
                         QStringLiteral("/srv/carl"), QStringLiteral("nowhere"), QStringLiteral("/home"),
                         QStringLiteral("/home/bob")});
    EXPECT_EQ(homes,
              (QStringList{QStringLiteral("/home/bob"), QStringLiteral("/home/lost+found"), QStringLiteral("/root"),
                           QStringLiteral("/var/lib/colord"), QStringLiteral("/srv/carl")}));
    const QStringList leftOut = systemFolders() + homes;
    const struct {
        const char *path;
        bool leftOut;
    } cases[] = {
        {"/proc/1", true},
        {"/sys", true},
        {"/dev/shm", true},
        {"/run/user/1000", true},
        {"/usr/share/sounds", true},
        {"/var/cache", true},
        {"/etc", true},
        {"/boot/efi", true},
        {"/snap/core", true},
        {"/tmp/other-user", true},
        {"/home/bob/Music", true},
        {"/root/a.mp3", true},
        {"/srv/carl", true},
        {"/home/anna/Music", false},
        {"/home/anna", false},
        {"/home", false},
        {"/", false},
        {"/media/usb", false},
        {"/mnt/data", false},
        {"/usrlocal", false},
        {"/srv", false},
        {"/home/bobby", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLeftOut(QString::fromLatin1(c.path), leftOut), c.leftOut) << c.path;
    // A medium the desktop mounted below /run is walked whole; / is walked without the system trees.
    EXPECT_FALSE(leftOutBelow(QStringLiteral("/run/media/anna/STICK"), leftOut).contains(QStringLiteral("/run")));
    EXPECT_EQ(leftOutBelow(QStringLiteral("/"), leftOut), leftOut);
    // Volumes mounted there are not scanned, but for the media mounted for the user.
    const PresentVolumes drives{
        volume(QStringLiteral("/"), QStringLiteral("1A2B3C4D"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/boot/efi"), QStringLiteral("ABCD0001"), QStringLiteral("vfat"), DriveTypeFixed),
        volume(QStringLiteral("/var"), QStringLiteral("ABCD0002"), QStringLiteral("xfs"), DriveTypeFixed),
        volume(QStringLiteral("/home/bob"), QStringLiteral("ABCD0003"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/home/anna/disk"), QStringLiteral("ABCD0004"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/run/media/anna/STICK"), QStringLiteral("0F0F0F0F"), QStringLiteral("exfat"),
               DriveTypeRemovable),
    };
    EXPECT_EQ(mountPoints(volumesToScan(drives, leftOut)),
              (QStringList{QStringLiteral("/"), QStringLiteral("/home/anna/disk"),
                           QStringLiteral("/run/media/anna/STICK")}));
}

// The first run offers the music folder and the media mounted now, not the whole machine.
TEST(AllVolumesTest, FirstRunOffersTheMusicFolderAndTheMountedMedia)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString music = tmp.filePath(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(music));
    const PresentVolumes drives{
        volume(QStringLiteral("/"), QStringLiteral("1A2B3C4D"), QStringLiteral("ext4"), DriveTypeFixed),
        volume(QStringLiteral("/media/usb"), QStringLiteral("ABCD1234"), QStringLiteral("vfat"), DriveTypeRemovable),
        volume(QStringLiteral("/mnt/again"), QStringLiteral("ABCD1234"), QStringLiteral("vfat"), DriveTypeRemovable),
        volume(QStringLiteral("/mnt/nas"), QStringLiteral("//NAS"), QStringLiteral("cifs"), DriveTypeRemote),
        volume(QStringLiteral("/media/cd"), QStringLiteral("13572468"), QStringLiteral("iso9660"), DriveTypeCdrom),
        volume(music + QStringLiteral("/stick"), QStringLiteral("0F0F0F0F"), QStringLiteral("vfat"),
               DriveTypeRemovable),
    };
    EXPECT_EQ(firstRunFolders(drives, music + u'/'),
              (QStringList{music, QStringLiteral("/media/usb"), QStringLiteral("/media/cd")}));
    // No music folder: only the media.
    EXPECT_EQ(firstRunFolders(drives, tmp.filePath(QStringLiteral("Nothing"))),
              (QStringList{QStringLiteral("/media/usb"), QStringLiteral("/media/cd"),
                           music + QStringLiteral("/stick")}));
}
