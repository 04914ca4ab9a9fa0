/*
 * Checks how an archived file is resolved to a path, or to a message saying what to connect.
 * findVolumeConflicts compares the present volumes with each other and with the archive's records;
 * trustedVolumes then leaves out the conflicting ones, and locateArchivedFile works on what
 * remains. It needs the conflicts as well, to explain why a medium that is plugged in is not used.
 */
#include "volumes/filelocation.h"
#include "volumes/volumeconflicts.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Builds a volume whose identifier and serial agree and whose root is /, so no subvolume prefix
// plays a part. Two volumes with one identifier are told apart by their source.
PresentVolume present(const QString &mountPoint, const QString &diskId, const QString &source,
                      const QString &fsType = QStringLiteral("vfat"), const QString &label = {})
{
    PresentVolume v;
    v.mountPoint = mountPoint;
    v.diskId = diskId;
    v.volume.mountPoint = mountPoint;
    v.volume.source = source;
    v.volume.fsType = fsType;
    v.volume.label = label;
    v.volume.serial = diskId;
    v.volume.root = QStringLiteral("/");
    v.volume.typeCode = DriveTypeRemovable;
    return v;
}

KnownVolume known(const QString &diskId, const QString &fsType, qint64 capacity)
{
    KnownVolume k;
    k.diskId = diskId;
    k.fileSystem = fsType;
    k.capacity = capacity;
    return k;
}

} // namespace

// The one check every action on an archived file goes through.
TEST(VolumeCheckTest, PathNowOrTheMediumToInsert)
{
    // Each entry holds the identifier, the share prefix and the mount point. The prefix is cut
    // from the stored path before the mount point is put in front: //NAS/music/x/b.mp3 becomes
    // /mnt/nas/x/b.mp3.
    const MountedVolumes mounted{{QStringLiteral("ABCD1234"), QString(), QStringLiteral("/media/stick")},
                                 {QStringLiteral("//NAS"), QStringLiteral("//NAS/music"), QStringLiteral("/mnt/nas")}};
    // No mounted entry has this identifier, yet the conflict's own text must win over the request
    // to insert the volume.
    const VolumeConflicts conflicts{{QStringLiteral("12345678"), QStringLiteral("Two volumes ...")}};
    // A blank label counts as none, so the message shows the bare identifier. For a network row it
    // names server and share, even when another share of the same server is mounted, as with
    // //NAS/films.
    struct Case {
        const char *diskId;
        const char *label;
        const char *stored;
        const char *path;
        const char *message;
    } cases[] = {
        {"ABCD1234", "STICK", "/Music/a.mp3", "/media/stick/Music/a.mp3", ""},
        {"//NAS", "", "//NAS/music/x/b.mp3", "/mnt/nas/x/b.mp3", ""},
        {"0BAD0BAD", "Holiday 2019", "/a.mp3", "", "Insert volume Holiday 2019 (0BAD0BAD) to use this file"},
        {"0BAD0BAD", " ", "/a.mp3", "", "Insert volume 0BAD0BAD to use this file"},
        {"//NAS", "", "//NAS/films/c.mp3", "", "Connect the share //NAS/films to use this file"},
        {"//BOX", "", "//BOX/share/c.mp3", "", "Connect the share //BOX/share to use this file"},
        {"12345678", "CLONE", "/a.mp3", "", "Two volumes ..."},
    };
    for (const Case &c : cases) {
        const FileLocation at = locateArchivedFile(mounted, conflicts, QString::fromUtf8(c.diskId),
                                                   QString::fromUtf8(c.label), QString::fromUtf8(c.stored));
        EXPECT_EQ(at.path, QString::fromUtf8(c.path)) << c.diskId << c.stored;
        EXPECT_EQ(at.message, QString::fromUtf8(c.message)) << c.diskId << c.stored;
        // Path and message exclude each other in these cases, and a file is available exactly when
        // it has a path.
        EXPECT_EQ(at.isAvailable(), *c.path != 0);
    }
}

// A clone (two media with one identifier) and a reformatted or other medium (filesystem type or
// capacity not as recorded) are in conflict, their files not resolved; a bind mount of one
// volume, a capacity within 1% and network shares are not.
TEST(VolumeCheckTest, ClonesAndReformattedMediaAreInConflict)
{
    // The first two share an identifier but have different sources, which makes them clones. The
    // pair with 33334444 has one source, /dev/sdd1, and so counts as one volume seen twice.
    const PresentVolumes drives{
        present(QStringLiteral("/media/a"), QStringLiteral("11112222"), QStringLiteral("/dev/sdb1"),
                QStringLiteral("vfat"), QStringLiteral("ORIGINAL")),
        present(QStringLiteral("/media/b"), QStringLiteral("11112222"), QStringLiteral("/dev/sdc1"),
                QStringLiteral("vfat"), QStringLiteral("COPY")),
        present(QStringLiteral("/media/c"), QStringLiteral("33334444"), QStringLiteral("/dev/sdd1")),
        present(QStringLiteral("/srv/c"), QStringLiteral("33334444"), QStringLiteral("/dev/sdd1")), // bind mount
        present(QStringLiteral("/media/d"), QStringLiteral("55556666"), QStringLiteral("/dev/sde1"),
                QStringLiteral("exfat")),
        present(QStringLiteral("/media/e"), QStringLiteral("77778888"), QStringLiteral("/dev/sdf1")),
        present(QStringLiteral("/media/f"), QStringLiteral("9999AAAA"), QStringLiteral("/dev/sdg1")),
        present(QStringLiteral("/mnt/nas"), QStringLiteral("//NAS"), QStringLiteral("//NAS/music"),
                QStringLiteral("cifs")),
    };
    // 11112222 has no record here: a clone is recognised from the present volumes alone. The //NAS
    // record differs in both type and size on purpose, to show that shares are not compared.
    const KnownVolumes archive{known(QStringLiteral("33334444"), QStringLiteral("vfat"), 1000000),
                               known(QStringLiteral("55556666"), QStringLiteral("vfat"), 1000000),
                               known(QStringLiteral("77778888"), QStringLiteral("vfat"), 1000000),
                               known(QStringLiteral("9999AAAA"), QStringLiteral("vfat"), 1000000),
                               known(QStringLiteral("//NAS"), QStringLiteral("ext4"), 5)};
    // Against the recorded 1000000, the size 1005000 is off by 0.5% and passes the 1% tolerance,
    // while 2000000 is off by 100% and does not.
    const auto capacity = [](const QString &mountPoint) -> qint64 {
        if (mountPoint == QLatin1String("/media/e"))
            return 2000000; // another, larger medium
        if (mountPoint == QLatin1String("/media/f"))
            return 1005000; // the same medium, sized a little differently
        return 1000000;
    };
    const VolumeConflicts conflicts = findVolumeConflicts(drives, archive, capacity);
    QStringList ids;
    for (const VolumeConflict &c : conflicts)
        ids << c.diskId;
    // Two clones produce one conflict, not two, and the order follows the list of present volumes.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("11112222"), QStringLiteral("55556666"), QStringLiteral("77778888")}));
    ASSERT_EQ(conflicts.size(), 3);
    EXPECT_TRUE(conflicts.at(0).message.contains(QStringLiteral("ORIGINAL at /media/a, COPY at /media/b")))
        << conflicts.at(0).message.toStdString();
    EXPECT_TRUE(
        conflicts.at(1).message.contains(QStringLiteral("its filesystem is exfat, the archive's volume was vfat")))
        << conflicts.at(1).message.toStdString();
    EXPECT_TRUE(conflicts.at(2).message.contains(QStringLiteral("its size is")))
        << conflicts.at(2).message.toStdString();

    QStringList trusted;
    for (const MountedVolume &v : trustedVolumes(drives, conflicts))
        trusted << v.diskId;
    EXPECT_FALSE(trusted.contains(QStringLiteral("11112222")));
    EXPECT_FALSE(trusted.contains(QStringLiteral("77778888")));
    EXPECT_TRUE(trusted.contains(QStringLiteral("33334444")));
    EXPECT_TRUE(trusted.contains(QStringLiteral("//NAS")));
    // Both clones are missing from the volumes passed in, so no path is found and the conflict's
    // message is handed on unchanged.
    const FileLocation onClone = locateArchivedFile(trustedVolumes(drives, conflicts), conflicts,
                                                    QStringLiteral("11112222"), QString(), QStringLiteral("/a.mp3"));
    EXPECT_FALSE(onClone.isAvailable());
    EXPECT_EQ(onClone.message, conflicts.at(0).message);
}
