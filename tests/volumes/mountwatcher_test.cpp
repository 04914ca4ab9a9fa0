#include "volumes/mountwatcher.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

using namespace kolvane;

TEST(MountWatcher, WatchesTheMountTable)
{
    MountWatcher watcher;
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_TRUE(watcher.lastTable().contains(" / "));

    MountWatcher missing(nullptr, QStringLiteral("/no/such/mountinfo"));
    EXPECT_FALSE(missing.isWatching());
}

// Mounts a RAM filesystem in a private mount namespace of this test process and waits for the
// watcher's signal. Needs the right to create a mount namespace (root, or a sandbox that allows it).
TEST(MountWatcher, SignalsWhenAVolumeIsMountedAndUnmounted)
{
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    // Keep every mount of this namespace away from the rest of the system.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make the mounts private";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray point = QFile::encodeName(dir.path());

    MountWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    int changes = 0;
    QEventLoop loop;
    QObject::connect(&watcher, &MountWatcher::mountsChanged, &loop, [&] {
        ++changes;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a guard against waiting forever, not a timing check

    if (::mount("kolvane-test", point.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a RAM filesystem is not allowed here";
    loop.exec();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(watcher.lastTable().contains(point));

    ASSERT_EQ(::umount(point.constData()), 0);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(watcher.lastTable().contains(point));
}
