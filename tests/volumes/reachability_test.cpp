/*
 * Checks how computers are judged reachable, through a check by name, through a mounted share that
 * can be read, and through both combined. Fake checks record what they were asked, so the tests
 * can verify which computers were contacted as well as the result; one test uses the real check
 * instead.
 */
#include "volumes/reachability.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
// Shared by the fake check and the test, which must clear it before each use.
QStringList gChecked;
// Ignores case, so SERVER and server both answer and any merging of the two is left to the code
// under test.
bool fakeCheck(const QString &name, int)
{
    gChecked << name;
    return name.compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0;
}
} // namespace

TEST(Reachability, EachDistinctSpellingIsCheckedAndListedOnce)
{
    gChecked.clear();
    const QStringList reachable = reachableComputersOf({QStringLiteral("//SERVER"), QStringLiteral("//server"),
                                                        QStringLiteral("//SERVER"), QStringLiteral("//nas")},
                                                       500, fakeCheck);
    // Names reach the check without their slashes. Of the four inputs the repeated //SERVER is
    // dropped, while server is checked as a spelling of its own; both answer, but only the first
    // spelling is listed.
    EXPECT_EQ(gChecked, QStringList({"SERVER", "server", "nas"}));
    EXPECT_EQ(reachable, QStringList({"SERVER"}));
    EXPECT_TRUE(reachableComputersOf({}, 500, fakeCheck).isEmpty());
}

TEST(Reachability, ThisMachineAnswersAndAnUnknownNameDoesNot)
{
    EXPECT_TRUE(isComputerReachable(QStringLiteral("//localhost"), 2000));
    // The .invalid domain is reserved and never resolves.
    EXPECT_FALSE(isComputerReachable(QStringLiteral("no-such-host.invalid"), 2000));
    EXPECT_FALSE(isComputerReachable(QString(), 2000));
}

// A computer whose mounted share can be read is reachable without a ping; a share whose folder is
// gone, or a local volume, names none; a computer is listed once whatever the case of its shares.
TEST(Reachability, ComputersWithAReadableShareAreReachableWithoutAPing)
{
    QTemporaryDir mount;
    ASSERT_TRUE(mount.isValid());
    // Never created, so it is a path inside an existing directory that cannot be read.
    const QString gone = mount.filePath(QStringLiteral("gone"));
    const MountedVolumes volumes{
        {QStringLiteral("//NAS"), QStringLiteral("//NAS/music"), mount.path()},
        {QStringLiteral("//nas"), QStringLiteral("//nas/films"), mount.path()},
        {QStringLiteral("//AWAY"), QStringLiteral("//AWAY/music"), gone},
        {QStringLiteral("ABCD1234"), QString(), mount.path()},
    };
    EXPECT_EQ(computersWithReadableShares(volumes, 2000), QStringList{QStringLiteral("NAS")});
    EXPECT_TRUE(isShareReadable(mount.path(), 2000));
    EXPECT_FALSE(isShareReadable(gone, 2000));

    struct Case {
        const char *name;
        QStringList ids;
        QStringList pingAnswers;
        QStringList expectPinged;
        QStringList expectReachable;
    };
    // Identifiers carry slashes, while ping answers and results do not. In the first case //NAS is
    // spared the ping by its readable share, //AWAY and //OTHER are pinged, and OTHER answers. In
    // the last case NAS is listed although only //AWAY was asked for, because readable shares
    // count regardless of the identifiers.
    const Case cases[] = {
        {"share and ping", {"//NAS", "//AWAY", "//OTHER"}, {"OTHER"}, {"//AWAY", "//OTHER"}, {"NAS", "OTHER"}},
        {"only the share", {"//nas"}, {}, {}, {"NAS"}},
        {"no answer", {"//AWAY"}, {}, {"//AWAY"}, {"NAS"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList pinged;
        // Collects the identifiers handed over, so pinged stays empty when there is nothing left
        // to ping.
        const QStringList reachable = findReachableComputers(c.ids, volumes, 2000, [&](const QStringList &ids, int) {
            pinged += ids;
            return c.pingAnswers;
        });
        EXPECT_EQ(pinged, c.expectPinged);
        EXPECT_EQ(reachable, c.expectReachable);
    }
}
