#include "app/runregistry.h"

#include <QList>

#include <gtest/gtest.h>

using namespace kolvane;

// Adding and re-reading hold the archive one at a time; organizing runs beside anything.
TEST(RunRegistry, OneRunThatChangesRowsAtATime)
{
    struct Case {
        RunKind first, second;
        bool secondAcquired;
    };
    const Case cases[] = {
        {RunKind::Adding, RunKind::Adding, false},        {RunKind::Adding, RunKind::Rereading, false},
        {RunKind::Rereading, RunKind::Adding, false},     {RunKind::Rereading, RunKind::Rereading, false},
        {RunKind::Adding, RunKind::Organizing, true},     {RunKind::Organizing, RunKind::Rereading, true},
        {RunKind::Organizing, RunKind::Organizing, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
        EXPECT_FALSE(RunRegistry::anyRunning());
        {
            const RunRegistry::Claim first(c.first);
            EXPECT_TRUE(first.acquired());
            EXPECT_TRUE(RunRegistry::isRunning(c.first));
            EXPECT_TRUE(RunRegistry::anyRunning());
            {
                const RunRegistry::Claim second(c.second);
                EXPECT_EQ(second.acquired(), c.secondAcquired);
                EXPECT_EQ(RunRegistry::isRunning(c.second), c.secondAcquired || c.second == c.first);
            }
            // A refused claim or an ended second run leaves the first as it was.
            EXPECT_TRUE(RunRegistry::isRunning(c.first));
            const RunRegistry::Claim third(c.first == RunKind::Organizing ? RunKind::Adding : RunKind::Rereading);
            EXPECT_EQ(third.acquired(), c.first == RunKind::Organizing);
        }
        EXPECT_FALSE(RunRegistry::anyRunning());
    }
}

// The callback of a claim runs when the run is registered and when it no longer is; never for a
// refused claim.
TEST(RunRegistry, ChangesAreToldAfterTheRegistryChanged)
{
    QList<bool> told; // whether adding was registered at each call
    const auto changed = [&told] { told << RunRegistry::isRunning(RunKind::Adding); };
    {
        const RunRegistry::Claim adding(RunKind::Adding, changed);
        const RunRegistry::Claim refused(RunKind::Adding, changed);
        EXPECT_FALSE(refused.acquired());
    }
    EXPECT_EQ(told, (QList<bool>{true, false}));
}
