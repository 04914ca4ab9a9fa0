/*
 * Checks the questions asked before an operation and the brief help tips that can be switched off.
 * A request carries its text, its help topic and a pointer to the flag in GeneralSettings that
 * governs it; confirmOperation looks at that flag, asks through the ConfirmationAsker and saves
 * the flag when the user wants no more questions. A scripted asker takes the place of the dialog,
 * so each test can see both the outcome and whether anything was asked. Settings are reloaded from
 * the store to prove what was saved.
 */
#include "settings/confirmation.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "settings/tipkinds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Answers with a fixed answer and remembers what it was asked.
class ScriptedAsker : public ConfirmationAsker
{
public:
    explicit ScriptedAsker(ConfirmationAnswer a) : answer(a) {}
    ConfirmationAnswer askConfirmation(const QString &message, int helpContext) override
    {
        asked << message;
        helps << helpContext;
        return answer;
    }
    ConfirmationAnswer answer;
    // Filled together with helps, so equal positions belong to the same question. An empty list
    // proves that nobody was asked.
    QStringList asked;
    QList<int> helps;
};

class ConfirmationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    // Must stay below dir: members are built in the order they are declared, and this path comes
    // from dir.
    SettingsStore store{dir.filePath(QStringLiteral("Kolvane/Kolvane.conf"))};
};

TEST_F(ConfirmationTest, AnswersDecideWhetherToRunAndWhetherToAskAgain)
{
    const struct {
        bool ok;
        bool dontAsk;
        bool runs;
        bool stillAsks;
    } cases[] = {
        {true, false, true, true},
        {true, true, true, false},
        {false, false, false, true},
        {false, true, false, true}, // box checked, then Cancel: nothing stored
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok << c.dontAsk);
        // Each case has to start with the question switched on. Without this the second case would
        // leave it stored as off, and the two cancelled ones after it would run without being
        // asked.
        store.remove(keys::CONFIRM_RENAME_FILES);
        GeneralSettings settings = loadGeneralSettings(store);
        ScriptedAsker asker({c.ok, c.dontAsk});
        EXPECT_EQ(confirmOperation(confirmRenameFiles(3), settings, store, asker), c.runs);
        EXPECT_EQ(asker.asked, QStringList{QStringLiteral("Rename 3 files?")});
        EXPECT_EQ(asker.helps, QList<int>{19});
        // The group in memory has to change along with the file, or the question would come back
        // during the same run.
        EXPECT_EQ(settings.confirmRenameFiles, c.stillAsks);
        // What the next run of the program will do.
        EXPECT_EQ(loadGeneralSettings(store).confirmRenameFiles, c.stillAsks);
    }
}

TEST_F(ConfirmationTest, SwitchedOffSettingRunsWithoutAsking)
{
    // CONFIRM_MASS_UPDATE stored as 2 is not 1: the update runs without asking.
    ASSERT_TRUE(store.writeRegInt(keys::CONFIRM_MASS_UPDATE, 2));
    GeneralSettings settings = loadGeneralSettings(store);
    // The scripted answer is a refusal, so a result of true can't come from the asker.
    ScriptedAsker asker({false, false});
    EXPECT_TRUE(confirmOperation(confirmMassUpdate(10), settings, store, asker));
    EXPECT_TRUE(asker.asked.isEmpty());
}

TEST_F(ConfirmationTest, SwitchingOffOneConfirmationLeavesTheOthers)
{
    GeneralSettings settings = loadGeneralSettings(store);
    ScriptedAsker asker({true, true});
    // Confirmed with the box checked, so this one flag is switched off. The reload then shows that
    // saving it didn't touch its neighbours.
    ASSERT_TRUE(confirmOperation(confirmDeleteTag(), settings, store, asker));
    const GeneralSettings stored = loadGeneralSettings(store);
    EXPECT_FALSE(stored.confirmDeleteTag);
    EXPECT_TRUE(stored.confirmDelete);
    EXPECT_TRUE(stored.confirmMassUpdate);
}

TEST(ConfirmationTexts, TextsSettingsAndHelpTopics)
{
    const struct {
        ConfirmationRequest request;
        // A pointer to member names the flag itself, so a request tied to the wrong setting fails
        // even if its text is right.
        bool GeneralSettings::*setting;
        const char *text;
        int help;
    } cases[] = {
        {confirmDeleteFiles(12), &GeneralSettings::confirmDelete, "Remove 12 file references from the archive?", 18},
        {confirmDeleteFilesInCollections({QStringLiteral("Road trip"), QStringLiteral("Jazz")}),
         &GeneralSettings::confirmDeleteIfInCollections,
         "The items are part of the following collections: \"Road trip\",\"Jazz\". If you "
         "delete the items, the items will also be removed from these collections. Do you "
         "still want to delete?",
         18},
        {confirmDeleteFilesInCollections({QStringLiteral("Jazz")}), &GeneralSettings::confirmDeleteIfInCollections,
         "The items are part of the following collection: \"Jazz\". If you delete the items, the items will "
         "also be removed from this collection. Do you still want to delete?",
         18},
        {confirmRemoveFromCollection(), &GeneralSettings::confirmDeleteIfInCollections,
         "Remove selected items from collection?", -1},
        {confirmDeleteTag(), &GeneralSettings::confirmDeleteTag, "Remove tag?", 18},
        {confirmMassUpdate(5), &GeneralSettings::confirmMassUpdate, "Update 5 files?", 4},
        {confirmMassUpdate(1), &GeneralSettings::confirmMassUpdate, "Update 1 file?", 4},
        {confirmRenameFiles(1), &GeneralSettings::confirmRenameFiles, "Rename 1 file?", 19},
        {confirmOrganizeFiles(7), &GeneralSettings::confirmOrganizeFiles, "Start organizing 7 files?", 4},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.request.text, QString::fromUtf8(c.text));
        EXPECT_EQ(c.request.setting, c.setting) << c.text;
        EXPECT_EQ(c.request.helpContext, c.help) << c.text;
    }
}

TEST_F(ConfirmationTest, BriefHelpHideValuesByKind)
{
    const struct {
        TipKind kind;
        const char *value;
    } cases[] = {
        {TipKind::Collections, "HINT_HIDE_COLLECTIONS"},
        {TipKind::Collection, "HINT_HIDE_COLLECTION"},
        {TipKind::Playlist, "HINT_HIDE_PLAYLIST"},
        {TipKind::Main, "HINT_HIDE_MAIN"},
        {TipKind::Browse, nullptr},
        {TipKind::Search, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_TRUE(shouldShowTip(store, c.kind));
        // Closing with Yes comes first, to show that it leaves nothing behind that hides the tip.
        tipClosed(store, c.kind, ShowTipAgain::Yes);
        EXPECT_TRUE(shouldShowTip(store, c.kind));
        tipClosed(store, c.kind, ShowTipAgain::No);
        if (c.value) {
            EXPECT_EQ(tipHideSetting(c.kind), QString::fromLatin1(c.value));
            EXPECT_FALSE(shouldShowTip(store, c.kind));
            EXPECT_EQ(store.readRegInt(QString::fromLatin1(c.value)), 1);
            // Any value other than 1 shows the help again.
            store.writeRegInt(QString::fromLatin1(c.value), 2);
            EXPECT_TRUE(shouldShowTip(store, c.kind));
        } else {
            // Browse and Search have no value to store the choice in, so their tips come back even
            // after No.
            EXPECT_FALSE(tipHideSetting(c.kind));
            EXPECT_TRUE(shouldShowTip(store, c.kind));
        }
    }
}

} // namespace
