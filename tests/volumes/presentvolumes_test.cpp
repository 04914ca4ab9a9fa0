/*
 * Checks the list of mounted volumes and the translation between a file's path and the pair that
 * is stored for it, a medium identifier and a path on that medium. FakeMachine writes a mount
 * table and device links into a temporary folder; the fixture fills one for each test and lists
 * its volumes, and the tests then query that list. Other tests give a folder to FolderVolume or
 * take the computer name out of a path. The last one uses the real machine and compares the
 * library's list with the output of the command-line program.
 */
#include "volumes/foldervolume.h"
#include "volumes/presentvolumes.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// A machine made of files: a mount table, /dev/disk links and the mount points.
class FakeMachine
{
public:
    FakeMachine()
    {
        QDir().mkpath(p("disk/by-uuid"));
        QDir().mkpath(p("disk/by-label"));
        QDir().mkpath(p("dev"));
        // Every path of the environment points into the temporary folder, so the listing sees this
        // table and these links instead of those of the real system. The mountinfo file itself
        // appears with the first mount() call.
        env.mountInfoPath = p("mountinfo");
        env.devDiskDir = p("disk");
        env.sysDir = p("nosys");
        env.probeDevices = false;
    }

    QString p(const char *relative) const { return dir.filePath(QString::fromUtf8(relative)); }
    QString p(const QString &relative) const { return dir.filePath(relative); }

    // The label is used as a link name as it stands, so the caller passes it in udev's escaped
    // form. An empty label makes no by-label link, and such a volume has no name.
    void addDevice(const QString &name, const QString &uuid, const QString &label = {})
    {
        writeFile(p(QStringLiteral("dev/") + name), "x");
        // The UUID is a file name here, so two devices need different spellings: a second link of
        // the same name would fail to be created.
        QFile::link(p(QStringLiteral("dev/") + name), p(QStringLiteral("disk/by-uuid/") + uuid));
        if (!label.isEmpty())
            QFile::link(p(QStringLiteral("dev/") + name), p(QStringLiteral("disk/by-label/") + label));
    }

    // One mountinfo line; local mount points are created.
    void mount(const QString &root, const QString &mountPoint, const QString &fs, const QString &source,
               const char *numbers = "8:1", bool create = true)
    {
        if (create)
            QDir().mkpath(mountPoint);
        QString escaped = mountPoint;
        // Fields of mountinfo are separated by spaces, so a space inside a mount point is stored
        // as \040. Left as it is, "media/usb stick" would shift every field after it.
        escaped.replace(u' ', QStringLiteral("\\040"));
        // Fields in order: mount id, parent id, major:minor, root within the filesystem, mount
        // point, options, a dash, filesystem type, source, superblock options. The last five
        // values go in through one arg() call, so a percent sign in one of them is not taken for a
        // placeholder.
        table += QStringLiteral("%1 1 %2 %3 %4 rw,relatime - %5 %6 rw\n")
                     .arg(++m_id)
                     .arg(QString::fromLatin1(numbers), root, escaped, fs, source);
        // The whole table is written again each time, so text put into it directly reaches the
        // file with the next mount().
        writeFile(env.mountInfoPath, table.toUtf8());
    }

    QTemporaryDir dir;
    VolumeEnvironment env;
    QString table;

private:
    int m_id = 20;
};

} // namespace

// Runs SetUp on a new temporary folder for each test, so no test sees the changes of another. The
// mounts cover the cases the tests rely on: a stick and its copy with one serial, two btrfs
// subvolumes, two network shares, a GVFS folder and a RAM disk.
class DriveListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here also keeps the test body from running.
        ASSERT_TRUE(m.dir.isValid());
        m.addDevice(QStringLiteral("sdb1"), QStringLiteral("ABCD-0042"), QStringLiteral("My\\x20Stick"));
        m.addDevice(QStringLiteral("sdc1"), QStringLiteral("abcd-0042")); // a copy of the stick
        m.addDevice(QStringLiteral("sda2"), QStringLiteral("3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8"));
        usb = m.p("media/usb stick");
        // The proc line must not show up among the listed volumes. It is assigned before the
        // mounts because a later assignment would wipe their lines.
        m.table = QStringLiteral("22 1 0:21 / /proc rw - proc proc rw\n");
        m.mount(QStringLiteral("/"), usb, QStringLiteral("vfat"), m.p("dev/sdb1"), "8:17");
        m.mount(QStringLiteral("/"), m.p("media/zcopy"), QStringLiteral("vfat"), m.p("dev/sdc1"), "8:33");
        // Both subvolumes come from one device and so share the serial 3F2A1B4C. Only their roots,
        // /@home and /@, tell their files apart.
        m.mount(QStringLiteral("/@home"), m.p("home"), QStringLiteral("btrfs"), m.p("dev/sda2"), "0:31");
        m.mount(QStringLiteral("/@"), m.p("rootfs"), QStringLiteral("btrfs"), m.p("dev/sda2"), "0:31");
        // The last argument leaves the mount point uncreated: a network volume has to be listed
        // from its table line alone.
        m.mount(QStringLiteral("/"), m.p("mnt/share"), QStringLiteral("cifs"), QStringLiteral("//nas/music"), "0:50",
                false);
        m.mount(QStringLiteral("/"), m.p("mnt/nfs"), QStringLiteral("nfs4"), QStringLiteral("fileserver:/export/audio"),
                "0:51", false);
        m.mount(QStringLiteral("/"), m.p("gvfs"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("gvfsd-fuse"),
                "0:52");
        // GVFS is a single mount whose subfolders are the locations. This one becomes a volume of
        // its own, while the unknown one and the gvfs folder itself are left out.
        QDir().mkpath(m.p("gvfs/smb-share:server=srv,share=mp3"));
        QDir().mkpath(m.p("gvfs/unknown-location"));
        m.mount(QStringLiteral("/"), m.p("ram"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), "0:60");
        // Comes last, since the listing reads the table as it is on disk at this moment.
        drives = listPresentVolumes(m.env);
    }

    FakeMachine m;
    QString usb;
    PresentVolumes drives;
};

TEST_F(DriveListTest, ListsEveryVolumeWithAnIdentifierInMountPointOrder)
{
    QStringList seen;
    for (const PresentVolume &d : drives)
        seen.append(QDir(m.dir.path()).relativeFilePath(d.mountPoint) + u'=' + d.diskId);
    // Stops the test on a wrong count, because the fixed indexes 6 and 7 below would otherwise run
    // past the end.
    ASSERT_EQ(seen.size(), 8) << seen.join(u' ').toStdString();
    // The RAM disk has no UUID, so its identifier cannot be known beforehand and is copied from
    // the list. Its length is checked separately.
    EXPECT_EQ(seen.mid(0, 7).join(u' '),
              (QStringList{QStringLiteral("gvfs/smb-share:server=srv,share=mp3=//srv"), QStringLiteral("home=3F2A1B4C"),
                           QStringLiteral("media/usb stick=ABCD0042"), QStringLiteral("media/zcopy=ABCD0042"),
                           QStringLiteral("mnt/nfs=//fileserver"), QStringLiteral("mnt/share=//nas"),
                           QStringLiteral("ram=") + drives.at(6).diskId})
                  .join(u' '));
    EXPECT_TRUE(seen.at(7).startsWith(QStringLiteral("rootfs=3F2A1B4C")));
    EXPECT_EQ(drives.at(6).volume.typeCode, DriveTypeRamDisk);
    EXPECT_EQ(drives.at(6).diskId.size(), 8);

    // Two media with one serial: the first in mount-point order wins.
    EXPECT_EQ(findVolume(drives, QStringLiteral("ABCD0042")), 2);
    EXPECT_EQ(findVolume(drives, QStringLiteral("abcd0042")), -1); // exact comparison
}

TEST_F(DriveListTest, MediumOfPathAndBackAgain)
{
    // The stored path is what follows the mount point, with the root or share of the mount in
    // front. The stick's root is /, so only /Music/a.mp3 remains; home/me/b.ogg becomes
    // /@home/me/b.ogg; mnt/share/dir/d.mp3 becomes //nas/music/dir/d.mp3.
    const struct {
        QString path, diskId, stored, label;
        int type;
    } cases[] = {
        {usb + QStringLiteral("/Music/a.mp3"), QStringLiteral("ABCD0042"), QStringLiteral("/Music/a.mp3"),
         QStringLiteral("My Stick"), DriveTypeFixed},
        // btrfs subvolumes of one filesystem: anonymous device numbers, no block device to classify.
        {m.p("home/me/b.ogg"), QStringLiteral("3F2A1B4C"), QStringLiteral("/@home/me/b.ogg"), QString(),
         DriveTypeUnknown},
        {m.p("rootfs/srv/c.ape"), QStringLiteral("3F2A1B4C"), QStringLiteral("/@/srv/c.ape"), QString(),
         DriveTypeUnknown},
        {m.p("mnt/share/dir/d.mp3"), QStringLiteral("//nas"), QStringLiteral("//nas/music/dir/d.mp3"), QString(),
         DriveTypeRemote},
        {m.p("mnt/nfs/e.wav"), QStringLiteral("//fileserver"), QStringLiteral("//fileserver/export/audio/e.wav"),
         QString(), DriveTypeRemote},
        {m.p("gvfs/smb-share:server=srv,share=mp3/f.mp3"), QStringLiteral("//srv"), QStringLiteral("//srv/mp3/f.mp3"),
         QString(), DriveTypeRemote},
    };
    for (const auto &c : cases) {
        const PathMedium medium = mediumOfPath(drives, c.path);
        EXPECT_EQ(medium.diskId, c.diskId) << c.path.toStdString();
        EXPECT_EQ(medium.storedPath, c.stored) << c.path.toStdString();
        EXPECT_EQ(medium.label, c.label) << c.path.toStdString();
        EXPECT_EQ(medium.typeCode, c.type) << c.path.toStdString();
        EXPECT_EQ(pathBelowMountPoint(drives, c.path), c.stored);
        // The stored row leads back to the same file.
        EXPECT_EQ(fullPath(drives, c.diskId, c.stored), c.path) << c.stored.toStdString();
    }
    EXPECT_EQ(mediumOfPath(drives, usb + QStringLiteral("/a.mp3")).mountPoint, usb);
    EXPECT_EQ(mountPointOfPath(drives, usb + QStringLiteral("/a.mp3")), usb);
    EXPECT_EQ(mountPointOfPath(drives, m.p("mnt/share/a.mp3")), m.p("mnt/share"));
    // For a network file the medium carries no mount point, although mountPointOfPath still finds
    // the local folder.
    EXPECT_EQ(mediumOfPath(drives, m.p("mnt/share/a.mp3")).mountPoint, QString());

    // A network path as such: the computer, type Remote, the whole path.
    const PathMedium unc = mediumOfPath(drives, QStringLiteral("//SERVER/music/a.mp3"));
    EXPECT_EQ(unc.diskId, QStringLiteral("//SERVER"));
    EXPECT_EQ(unc.typeCode, DriveTypeRemote);
    EXPECT_EQ(unc.storedPath, QStringLiteral("//SERVER/music/a.mp3"));
    EXPECT_TRUE(unc.label.isEmpty());

    // No identifier: relative paths, paths on no listed volume, GVFS locations of unknown kinds.
    for (const QString &bad : {QStringLiteral("music/a.mp3"), QStringLiteral("/elsewhere/a.mp3"),
                               m.p("gvfs/unknown-location/a.mp3"), QStringLiteral("//")}) {
        const PathMedium none = mediumOfPath(drives, bad);
        EXPECT_FALSE(none.isValid()) << bad.toStdString();
        EXPECT_FALSE(none.error.isEmpty());
    }
}

TEST_F(DriveListTest, FullPathFollowsTheMediumToItsMountPointNow)
{
    // A medium absent: nothing. A network row whose share is not mounted: nothing.
    EXPECT_EQ(fullPath(drives, QStringLiteral("12345678"), QStringLiteral("/a.mp3")), QString());
    EXPECT_EQ(fullPath(drives, QStringLiteral("//nas"), QStringLiteral("//nas/other/a.mp3")), QString());
    // //nas/musicx begins with the same characters as the mounted //nas/music, but a prefix counts
    // only up to a whole folder name.
    EXPECT_EQ(fullPath(drives, QStringLiteral("//nas"), QStringLiteral("//nas/musicx/a.mp3")), QString());
    EXPECT_EQ(fullPath(drives, QString(), QStringLiteral("/a.mp3")), QString());

    // The stick archived at one mount point and later mounted elsewhere.
    FakeMachine later;
    later.addDevice(QStringLiteral("sdd1"), QStringLiteral("ABCD-0042"));
    later.mount(QStringLiteral("/"), later.p("run/media/me/STICK"), QStringLiteral("vfat"), later.p("dev/sdd1"),
                "8:49");
    // The stored row is the same, yet the result follows the new list: the device name, numbers
    // and mount point have all changed, and only the serial still matches. The share mounted on
    // the first machine is missing here, so its row gives nothing.
    const PresentVolumes now = listPresentVolumes(later.env);
    EXPECT_EQ(fullPath(now, QStringLiteral("ABCD0042"), QStringLiteral("/Music/a.mp3")),
              later.p("run/media/me/STICK/Music/a.mp3"));
    EXPECT_EQ(fullPath(now, QStringLiteral("//nas"), QStringLiteral("//nas/music/a.mp3")), QString());
}

TEST_F(DriveListTest, MountedVolumesCarryShareAndFolderPrefixes)
{
    const MountedVolumes v = mountedVolumesOf(drives);
    ASSERT_EQ(v.size(), drives.size());
    // sharePrefix holds the part that goes in front of a path below the mount point: the share for
    // a network volume, the subvolume for btrfs, and nothing for the stick, whose root is /.
    for (const MountedVolume &mv : v) {
        if (mv.mountPoint == m.p("mnt/share")) {
            EXPECT_EQ(mv.diskId, QStringLiteral("//nas"));
            EXPECT_EQ(mv.sharePrefix, QStringLiteral("//nas/music"));
        } else if (mv.mountPoint == usb) {
            EXPECT_EQ(mv.diskId, QStringLiteral("ABCD0042"));
            EXPECT_TRUE(mv.sharePrefix.isEmpty());
        } else if (mv.mountPoint == m.p("home")) {
            EXPECT_EQ(mv.sharePrefix, QStringLiteral("/@home"));
        }
    }
}

TEST_F(DriveListTest, DiskInfoExaminesTheVolumeOfAFolder)
{
    FolderVolume info(m.env);
    // The trailing slash is dropped from the stored folder, so drive equals the mount point
    // exactly.
    info.setDrive(usb + QStringLiteral("/"));
    EXPECT_EQ(info.drive, usb);
    EXPECT_EQ(info.serialNumber, QStringLiteral("ABCD0042"));
    EXPECT_EQ(info.volumeName, QStringLiteral("My Stick"));
    EXPECT_EQ(info.fileSystemType, QStringLiteral("vfat"));
    EXPECT_EQ(info.driveType, QStringLiteral("Fixed"));

    info.setDrive(m.p("gvfs/smb-share:server=srv,share=mp3"));
    EXPECT_EQ(info.serialNumber, QStringLiteral("//srv"));
    EXPECT_EQ(info.driveType, QStringLiteral("Remote"));

    // The same object is used again, so this also shows that a missing folder clears the values
    // left by the share before it.
    info.setDrive(m.p("no/such/folder"));
    EXPECT_TRUE(info.serialNumber.isEmpty());
    EXPECT_TRUE(info.volumeName.isEmpty());
    EXPECT_TRUE(info.fileSystemType.isEmpty());
    EXPECT_EQ(info.driveType, QStringLiteral("Root Directory does not exist"));
}

TEST(DriveListPaths, ComputerOfPath)
{
    // The two slashes are part of the identifier and are kept by default; Strip returns the bare
    // name. Local, relative and empty paths name no computer and give an empty text in both forms.
    const struct {
        const char *path, *kept, *stripped;
    } cases[] = {
        {"//MEDIASERVER/mp3/a.mp3", "//MEDIASERVER", "MEDIASERVER"},
        {"//MEDIASERVER", "//MEDIASERVER", "MEDIASERVER"},
        {"/media/usb/a.mp3", "", ""},
        {"relative", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(computerOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.kept)) << c.path;
        EXPECT_EQ(computerOfPath(QString::fromUtf8(c.path), ComputerName::Strip), QString::fromUtf8(c.stripped))
            << c.path;
    }
}

TEST(DriveListThisMachine, EveryListedVolumeHasAnIdentifierAndTheCliShowsThem)
{
    const PresentVolumes drives = listPresentVolumes();
    // Two forms are allowed: exactly eight upper-case hex digits, or // and a computer name
    // without a further slash. An empty identifier matches neither.
    const QRegularExpression serial(QStringLiteral("^([0-9A-F]{8}|//[^/]+)$"));
    for (const PresentVolume &d : drives)
        EXPECT_TRUE(serial.match(d.diskId).hasMatch()) << d.diskId.toStdString();
    // The root folder is on some volume, with a path below it.
    const PathMedium root = mediumOfPath(drives, QStringLiteral("/"));
    // The root may lie on a filesystem that is not listed, so its path is checked only when its
    // identifier is found.
    if (findVolume(drives, root.diskId) >= 0) {
        EXPECT_TRUE(root.storedPath.startsWith(u'/'));
    }

    const RunResult json = runProgram(cliPath(), {QStringLiteral("volumes"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonArray list = QJsonDocument::fromJson(json.out).array();
    // The program makes its own list, so the two agree only while no volume is mounted or removed
    // in between. The equal sizes are also what keeps drives.at(i) in range below.
    ASSERT_EQ(list.size(), drives.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list.at(i).toObject().value(QStringLiteral("identifier")).toString(), drives.at(i).diskId);
        EXPECT_EQ(list.at(i).toObject().value(QStringLiteral("mountPoint")).toString(), drives.at(i).mountPoint);
    }
    const RunResult text = runProgram(cliPath(), {QStringLiteral("volumes")});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith("MOUNT POINT"));
    // An unknown option must end with exit code 2, not with the normal table.
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("volumes"), QStringLiteral("--bogus")}).exitCode, 2);
}
