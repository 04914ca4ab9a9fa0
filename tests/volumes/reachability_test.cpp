/*
 * Checks which computers are asked and which are returned, first with a recording fake, then with
 * real name lookups.
 */
#include "volumes/reachability.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
QStringList gChecked;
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
    // Four entries cause three checks, as only the exact repeat of SERVER is skipped. Both SERVER
    // and server answer, yet the result keeps one: names differing only in case are merged there,
    // and the first spelling stays.
    EXPECT_EQ(gChecked, QStringList({"SERVER", "server", "nas"}));
    EXPECT_EQ(reachable, QStringList({"SERVER"}));
    EXPECT_TRUE(reachableComputersOf({}, 500, fakeCheck).isEmpty());
}

TEST(Reachability, ThisMachineAnswersAndAnUnknownNameDoesNot)
{
    EXPECT_TRUE(isComputerReachable(QStringLiteral("//localhost"), 2000));
    EXPECT_FALSE(isComputerReachable(QStringLiteral("no-such-host.invalid"), 2000));
    EXPECT_FALSE(isComputerReachable(QString(), 2000));
}
