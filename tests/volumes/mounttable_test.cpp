/*
 * Checks the way from mountinfo text to the mount that holds a path. parseMountInfo turns lines
 * into entries, with octal escapes as unescapeMountField decodes them; volumeMounts filters and
 * sorts the entries, and mountIndexOfPath searches that result. The tests feed literal text, so
 * nothing depends on the mounts of the running machine.
 */
#include "volumes/mounttable.h"

#include <gtest/gtest.h>

using namespace kolvane;

TEST(MountTable, ParsesFieldsAndUndoesEscapes)
{
    // The first four lines are well formed. The others have too few fields, a device number that
    // is not numeric, no lone dash before the filesystem type, or no content.
    const QByteArray text =
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "61 28 8:17 / /media/me/My\\040Disk rw,nosuid master:3 shared:7 - vfat /dev/sdb1 rw,fmask=0022\n"
        "62 28 8:18 /sub /mnt/tab\\011and\\012newline\\134back rw - ext4 /dev/sdb2 rw\n"
        "70 28 0:50 / /mnt/share rw - cifs //nas/My\\040Music rw,vers=3.0\n"
        "garbage line\n"
        "71 28 x:1 / /mnt/bad rw - ext4 /dev/sdc rw\n"
        "72 28 0:1 / /mnt/no-separator rw ext4 /dev/sdc rw\n"
        "\n";
    const MountTable t = parseMountInfo(text);
    // Eight lines give four entries: a bad line adds none and does not discard the good ones. A
    // wrong size has to end the test here, because the indexes 0 to 3 are used below.
    ASSERT_EQ(t.size(), 4);

    EXPECT_EQ(t[0].mountId, 28);
    EXPECT_EQ(t[0].parentId, 1);
    EXPECT_EQ(t[0].devMajor, 254u);
    EXPECT_EQ(t[0].devMinor, 0u);
    EXPECT_EQ(t[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(t[0].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(t[0].source, QStringLiteral("/dev/vda"));

    // Any number of optional fields before the separator.
    EXPECT_EQ(t[1].mountPoint, QStringLiteral("/media/me/My Disk"));
    EXPECT_EQ(t[1].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(t[1].source, QStringLiteral("/dev/sdb1"));

    EXPECT_EQ(t[2].root, QStringLiteral("/sub"));
    EXPECT_EQ(t[2].mountPoint, QStringLiteral("/mnt/tab\tand\nnewline\\back"));
    EXPECT_EQ(t[3].source, QStringLiteral("//nas/My Music"));
}

TEST(MountTable, UnescapeKeepsWhatIsNoEscape)
{
    // An escape is a backslash and three octal digits; other text stays as it is, backslash
    // included. UTF-8 decoding must come after unescaping: \303\251 gives the bytes C3 A9, which
    // only together form one character.
    const struct {
        QByteArray in;
        QString out;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"a\\040b", QStringLiteral("a b")},
        {"end\\04", QStringLiteral("end\\04")},         // cut short
        {"a\\9xyb", QStringLiteral("a\\9xyb")},         // not octal
        {"caf\\303\\251", QStringLiteral("caf\u00e9")}, // UTF-8 bytes written as octal
    };
    for (const auto &c : cases)
        EXPECT_EQ(unescapeMountField(c.in), c.out) << c.in.constData();
}

TEST(MountTable, VolumeMountsLeavesOutPseudoAndHiddenMountsInMountPointOrder)
{
    // The filesystem type alone does not decide: /run/user/1000 is tmpfs and stays, while /dev/shm
    // and /sys/fs/cgroup are tmpfs too and are left out.
    const QByteArray text = "22 28 0:21 / /proc rw - proc proc rw\n"
                            "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
                            "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                            "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
                            "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                            "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                            "40 28 8:1 / /media/usb rw - vfat /dev/sdb1 rw\n"
                            "41 28 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                            "42 28 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                            "43 28 0:41 / /media/usb rw - vfat /dev/sdc1 rw\n" // hides the first /media/usb
                            "44 28 0:42 / /mnt/q rw - mqueue mqueue rw\n";
    const MountTable t = volumeMounts(parseMountInfo(text));
    QStringList points;
    // The source is appended to show which of the two /media/usb mounts survived.
    for (const MountEntry &e : t)
        points.append(e.mountPoint + u'=' + e.source);
    EXPECT_EQ(points, (QStringList{QStringLiteral("/=/dev/vda"), QStringLiteral("/data=/dev/sda2"),
                                   QStringLiteral("/media/usb=/dev/sdc1"), QStringLiteral("/run/user/1000=tmpfs")}));
}

TEST(MountTable, MountOfPathIsTheLongestMountPointAbove)
{
    const MountTable t = volumeMounts(parseMountInfo("1 0 8:1 / / rw - ext4 /dev/a rw\n"
                                                     "2 1 8:2 / /media/usb rw - vfat /dev/b rw\n"
                                                     "3 1 8:3 / /media/usb2 rw - vfat /dev/c rw\n"));
    const auto mountOf = [&](const QString &p) {
        const qsizetype i = mountIndexOfPath(t, p);
        return i < 0 ? QString() : t.at(i).mountPoint;
    };
    EXPECT_EQ(mountOf(QStringLiteral("/media/usb/a.mp3")), QStringLiteral("/media/usb"));
    EXPECT_EQ(mountOf(QStringLiteral("/media/usb")), QStringLiteral("/media/usb"));
    EXPECT_EQ(mountOf(QStringLiteral("/media/usb2/x")), QStringLiteral("/media/usb2"));
    // A mount point matches whole folder names only, so /media/usb does not claim /media/usbx and
    // the root mount takes it.
    EXPECT_EQ(mountOf(QStringLiteral("/media/usbx/x")), QStringLiteral("/"));
    EXPECT_EQ(mountOf(QStringLiteral("relative/x")), QString());
}
