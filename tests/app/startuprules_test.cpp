/*
 * Checks the startup decisions against a settings file in a temporary folder: whether the welcome
 * is due, which also changes the stored flag, and whether the browse window opens.
 */
#include "app/startuprules.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

TEST(FirstTimeUsage, WelcomeOnceAndTheFlagIsStoredBeforeItShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    GeneralSettings settings = loadGeneralSettings(store);

    // The first call answers true and clears the flag both in `settings` and in the store.
    EXPECT_TRUE(takeFirstTimeUsage(settings, store));
    EXPECT_FALSE(settings.firstTimeUsage);
    EXPECT_EQ(store.readRegInt(keys::FIRST_TIME_USAGE), 0);
    // The whole group is written, not just the one value.
    EXPECT_EQ(store.readRegInt(keys::CONFIRM_DELETE), 1);

    // Asked twice more: with the same settings object, and with one loaded anew as the next start
    // would do.
    EXPECT_FALSE(takeFirstTimeUsage(settings, store));
    GeneralSettings nextRun = loadGeneralSettings(store);
    EXPECT_FALSE(takeFirstTimeUsage(nextRun, store));
}

TEST(FirstTimeUsage, StoredValueOtherThanOneMeansNoWelcome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    // 2 is neither the 1 that asks for a welcome nor the 0 that is written afterwards, so an
    // unwanted write would show.
    ASSERT_TRUE(store.writeRegInt(keys::FIRST_TIME_USAGE, 2));
    GeneralSettings settings = loadGeneralSettings(store);
    EXPECT_FALSE(takeFirstTimeUsage(settings, store));
    EXPECT_EQ(store.readRegInt(keys::FIRST_TIME_USAGE), 2); // nothing written
}

TEST(BrowseAtStartup, OnlyExactlyOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    // Nothing is stored yet, so this covers the missing key.
    EXPECT_FALSE(browseWindowAtStartup(store));
    const struct {
        const char *stored;
        bool opens;
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"yes", false}};
    for (const auto &c : cases) {
        // Written as text, so that a value that is not a number can be tried too.
        ASSERT_TRUE(store.writeRegString(keys::BROWSE_WINDOW_STARTUP, QString::fromLatin1(c.stored)));
        EXPECT_EQ(browseWindowAtStartup(store), c.opens) << c.stored;
    }
}

} // namespace
