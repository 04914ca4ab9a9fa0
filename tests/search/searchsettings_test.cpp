/*
 * Checks that the search history and the last-used form choices survive being written to a
 * settings file and read back. Each test gets its own fixture, so its own temporary folder and its
 * own list of reported messages. Within a test, every store from the same helper opens the same
 * path, which lets a second store stand in for a restarted program. Failed writes add to the
 * shared list, which the tests compare in order or expect to be empty.
 */
#include "search/searchhistory.h"
#include "search/searchsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

class SearchSettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QStringList reported;

    // The callback captures the fixture, so a store must not outlive the test that made it.
    SettingsStore store()
    {
        return SettingsStore(dir.filePath(QStringLiteral("Kolvane/Kolvane.conf")),
                             [this](const QString &m) { reported << m; });
    }
    SettingsStore blockedStore()
    {
        // A plain file sits where the settings folder would have to be, so the folder can't be
        // created and every write fails, whatever the user's permissions.
        test::writeFile(dir.filePath(QStringLiteral("blocker")), "not a folder");
        return SettingsStore(dir.filePath(QStringLiteral("blocker/Kolvane.conf")),
                             [this](const QString &m) { reported << m; });
    }
};

} // namespace

TEST_F(SearchSettingsTest, HistorySurvivesARestartSlotForSlot)
{
    SearchHistory history;
    // Six entries go into five slots, so "O'BRIEN 0" is pushed out and 1 to 5 remain, with no slot
    // left empty.
    for (int i = 0; i < 6; ++i)
        history.add(makeSimpleHistoryEntry(QStringLiteral("Artist"), QStringLiteral("Exact match"),
                                           QStringLiteral("O'BRIEN %1").arg(i)));
    {
        SettingsStore s = store();
        ASSERT_TRUE(saveSearchHistory(history, s));
        // Five slots of 559 bytes each: 5 * 559 = 2795.
        EXPECT_EQ(s.readBinary(keys::SEARCH_HISTORY)->size(), 2795);
    }
    SearchHistory next;
    next.add(makeSimpleHistoryEntry(QStringLiteral("Year"), QStringLiteral("="), QStringLiteral("1")));
    loadSearchHistory(next, store()); // clears what was there first
    EXPECT_EQ(next, history);
    EXPECT_EQ(next.toBytes(), history.toBytes());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SearchSettingsTest, MissingOrWrongKindOfHistoryIsEmpty)
{
    SearchHistory h;
    h.add(makeSimpleHistoryEntry(QStringLiteral("Year"), QStringLiteral("="), QStringLiteral("1")));
    loadSearchHistory(h, store());
    EXPECT_TRUE(h.menuEntries().isEmpty());

    SettingsStore s = store();
    // The key now exists but holds text, a different case from the missing key above. The history
    // is filled again because the previous load emptied it.
    ASSERT_TRUE(s.writeRegString(keys::SEARCH_HISTORY, QStringLiteral("not binary")));
    h.add(makeSimpleHistoryEntry(QStringLiteral("Year"), QStringLiteral("="), QStringLiteral("1")));
    loadSearchHistory(h, s);
    EXPECT_TRUE(h.menuEntries().isEmpty());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SearchSettingsTest, FailedSaveIsReported)
{
    SettingsStore s = blockedStore();
    EXPECT_FALSE(saveSearchHistory(SearchHistory(), s));
    EXPECT_FALSE(writeLastSearchAdvanced(s, true));
    EXPECT_FALSE(writeLastSearchField(s, 3));
    EXPECT_FALSE(writeLastSearchCondition(s, SearchValueKind::Text, 1));
    EXPECT_FALSE(writeLastSearchCondition(s, SearchValueKind::Date, 1));
    // One message per failed write, in call order. The Date condition is reported under the
    // INTEGER name because dates and numbers share that setting.
    EXPECT_EQ(reported, (QStringList{"Couldn't write the settings (SEARCH_HISTORY).",
                                     "Couldn't write the settings (LAST SEARCH TYPE).",
                                     "Couldn't write the settings (LAST SEARCH FIELD).",
                                     "Couldn't write the settings (LAST SEARCH CONDITION CHAR).",
                                     "Couldn't write the settings (LAST SEARCH CONDITION INTEGER)."}));
}

TEST_F(SearchSettingsTest, LastFormFieldAndConditions)
{
    SettingsStore s = store();
    // Nothing stored: the simple form, no field, no condition.
    EXPECT_FALSE(readLastSearchAdvanced(s));
    EXPECT_EQ(readLastSearchField(s), -1);
    EXPECT_EQ(readLastSearchCondition(s, SearchValueKind::Text), -1);

    ASSERT_TRUE(writeLastSearchAdvanced(s, true));
    ASSERT_TRUE(writeLastSearchField(s, 19));
    ASSERT_TRUE(writeLastSearchCondition(s, SearchValueKind::Text, 1));
    ASSERT_TRUE(writeLastSearchCondition(s, SearchValueKind::Number, 5));
    EXPECT_TRUE(readLastSearchAdvanced(s));
    EXPECT_EQ(s.readRegInt(keys::LASTSEARCHTYPE), 1);
    EXPECT_EQ(readLastSearchField(s), 19);
    EXPECT_EQ(readLastSearchCondition(s, SearchValueKind::Text), 1);
    EXPECT_EQ(readLastSearchCondition(s, SearchValueKind::Date), 5); // numbers and dates share it
    EXPECT_EQ(s.readRegInt(keys::LASTSEARCHCONDITION_INT), 5);
    // Both condition settings are filled by now, yet a field without a value kind still has no
    // condition.
    EXPECT_EQ(readLastSearchCondition(s, SearchValueKind::None), -1);

    // Indexes outside the lists count as nothing chosen.
    ASSERT_TRUE(writeLastSearchField(s, 20));
    ASSERT_TRUE(writeLastSearchCondition(s, SearchValueKind::Text, 2));
    // The writes accepted 20 and 2, so the range is checked on reading. Field 19 was valid above
    // and 20 is the first one rejected; text has two conditions, 0 and 1.
    EXPECT_EQ(readLastSearchField(s), -1);
    EXPECT_EQ(readLastSearchCondition(s, SearchValueKind::Text), -1);
    ASSERT_TRUE(writeLastSearchAdvanced(s, false));
    EXPECT_FALSE(readLastSearchAdvanced(s));
    EXPECT_TRUE(reported.isEmpty());
}
