#include "volumes/reachability.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
QStringList g_checked;
bool fakeCheck(const QString &name, int)
{
    g_checked << name;
    return name.compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0;
}
} // namespace

TEST(Reachability, EachDistinctSpellingIsCheckedAndListedOnce)
{
    g_checked.clear();
    const QStringList reachable = reachableComputersOf(
        {QStringLiteral("//SERVER"), QStringLiteral("//server"), QStringLiteral("//SERVER"), QStringLiteral("//nas")},
        500, fakeCheck);
    EXPECT_EQ(g_checked, QStringList({"SERVER", "server", "nas"}));
    EXPECT_EQ(reachable, QStringList({"SERVER"}));
    EXPECT_TRUE(reachableComputersOf({}, 500, fakeCheck).isEmpty());
}

TEST(Reachability, ThisMachineAnswersAndAnUnknownNameDoesNot)
{
    EXPECT_TRUE(isComputerReachable(QStringLiteral("//localhost"), 2000));
    EXPECT_FALSE(isComputerReachable(QStringLiteral("no-such-host.invalid"), 2000));
    EXPECT_FALSE(isComputerReachable(QString(), 2000));
}
