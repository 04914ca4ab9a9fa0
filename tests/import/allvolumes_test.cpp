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
