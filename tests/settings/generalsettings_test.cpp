/*
 * Checks how the general settings travel between the GeneralSettings struct and the settings file.
 * Reading starts from a set of values and replaces those the file holds in readable form; writing
 * stores the whole group, with some flags kept under names of the opposite sense and therefore
 * turned round on the way. Tests either prepare a small INI file through storeWith or write with
 * one store and read again.
 */
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

class GeneralSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString confPath() const { return dir.filePath(QStringLiteral("Kolvane/Kolvane.conf")); }
    // A file of its own per call (QSettings caches a file while its size and time stay).
    SettingsStore storeWith(const QByteArray &general)
    {
        const QString folder = dir.filePath(QStringLiteral("case%1").arg(++cases));
        // The folder has to exist before the file can be written into it.
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/Kolvane.conf"), "[General]\n" + general);
        // The callback keeps a pointer to the fixture, so the store must not outlive the test.
        return SettingsStore(folder + QStringLiteral("/Kolvane.conf"), [this](const QString &m) { reported << m; });
    }
    int cases = 0;
    QTemporaryDir dir;
    QStringList reported;
};

TEST_F(GeneralSettingsTest, FreshProfileAsksEverythingAndUsesTheUsualTags)
{
    // No file exists at this path, so everything must come from the defaults.
    const GeneralSettings s = loadGeneralSettings(SettingsStore(confPath()));
    EXPECT_EQ(s, setGeneralDefaults());
    EXPECT_TRUE(s.confirmDelete && s.confirmDeleteIfInCollections && s.confirmDeleteTag && s.confirmMassUpdate
                && s.confirmRenameFiles && s.confirmOrganizeFiles);
    EXPECT_TRUE(s.firstTimeUsage);
    EXPECT_TRUE(s.searchRefreshPicklists);
    EXPECT_EQ(s.mp3PrimaryTag, 0);                         // ID3v2
    EXPECT_FALSE(s.oggUseId3);                             // Vorbis comments
    EXPECT_EQ(s.macPrimaryTag, 0);                         // APE
    EXPECT_FALSE(s.diskOrgReplaceDeleteIllegalCharacters); // File Organizer skips such names
    EXPECT_TRUE(s.diskOrgReplaceIllegalCharacters);
    EXPECT_EQ(s.diskOrgReplaceWithCharacter, QLatin1Char(' '));
}

TEST_F(GeneralSettingsTest, FlagsAreOnOnlyForExactlyOneAndInvertedOnesOnlyForZero)
{
    // A plain flag is on for 1 alone, and an inverted one is on for a stored 0 alone. A stored 2
    // therefore turns both off, so the two are not simply opposites. "x" isn't an integer and
    // leaves the defaults, which are on for both.
    const struct {
        const char *stored;
        bool plain;    // CONFIRM_MASS_UPDATE
        bool inverted; // DISKORG_DELETE_ILLEGAL_CHARACTERS held as "replace"
    } cases[] = {
        {"1", true, false},
        {"0", false, true},
        {"2", false, false},
        {"-1", false, false},
        {"x", true, true} /* malformed: defaults */,
    };
    for (const auto &c : cases) {
        SettingsStore store = storeWith(QByteArray("CONFIRM_MASS_UPDATE=") + c.stored
                                        + "\nDISKORG_DELETE_ILLEGAL_CHARACTERS=" + c.stored
                                        + "\nSEARCH_DONT_USE_COMBOS=" + c.stored + "\n");
        const GeneralSettings s = loadGeneralSettings(store);
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(s.confirmMassUpdate, c.plain);
        EXPECT_EQ(s.diskOrgReplaceIllegalCharacters, c.inverted);
        EXPECT_EQ(s.searchUseCombos, c.inverted);
    }
}

TEST_F(GeneralSettingsTest, OneMalformedValueOnlyResetsThatSetting)
{
    // "ID3v1" isn't an integer, so that tag falls back to 0, while the values around it are still
    // taken. Of "_-+" one character is kept, since the field holds a single QChar.
    SettingsStore store = storeWith("MP3_PRIMARY_TAG=ID3v1\nMAC_PRIMARY_TAG=2\nCONFIRM_DELETE=0\n"
                                    "OGG_USE_ID3=1\nDISKORG_REPLACE_WITH_CHARACTER=_-+\n");
    const GeneralSettings s = loadGeneralSettings(store);
    EXPECT_EQ(s.mp3PrimaryTag, 0);
    EXPECT_EQ(s.macPrimaryTag, 2);
    EXPECT_FALSE(s.confirmDelete);
    EXPECT_TRUE(s.oggUseId3);
    EXPECT_EQ(s.diskOrgReplaceWithCharacter, QLatin1Char('_')); // first character only
}

TEST_F(GeneralSettingsTest, EmptyReplacementKeepsTheBlank)
{
    // An empty text has no first character to take, so the default stays.
    const GeneralSettings s = loadGeneralSettings(storeWith("DISKORG_REPLACE_WITH_CHARACTER=\n"));
    EXPECT_EQ(s.diskOrgReplaceWithCharacter, QLatin1Char(' '));
}

TEST_F(GeneralSettingsTest, ReadingStartsFromTheValuesGiven)
{
    // Starts with values that differ from the defaults, so a reader that resets the group first
    // would be caught.
    GeneralSettings s;
    s.confirmRenameFiles = false;
    s.mp3PrimaryTag = 1;
    readGeneralSettings(storeWith("CONFIRM_DELETE=0\n"), s);
    EXPECT_FALSE(s.confirmRenameFiles); // absent: left as it was
    EXPECT_EQ(s.mp3PrimaryTag, 1);
    EXPECT_FALSE(s.confirmDelete);
}

TEST_F(GeneralSettingsTest, WriteThenReadGivesTheSameGroupWithInvertedValuesStoredBack)
{
    SettingsStore store(confPath(), [this](const QString &m) { reported << m; });
    // The fields set here all differ from their defaults, so one that is missed in writing or
    // reading breaks the comparison.
    GeneralSettings s;
    s.confirmDelete = false;
    s.confirmOrganizeFiles = false;
    s.firstTimeUsage = false;
    s.searchUseCombos = false;
    s.oggUseId3 = true;
    // Stored and read back as it is; the number isn't checked against a range.
    s.mp3PrimaryTag = 7;
    s.macPrimaryTag = 1;
    s.diskOrgReplaceDeleteIllegalCharacters = true;
    s.diskOrgReplaceIllegalCharacters = false;
    s.diskOrgReplaceWithCharacter = QChar(0x00e9);
    ASSERT_TRUE(writeGeneralSettings(store, s));
    EXPECT_EQ(loadGeneralSettings(store), s);

    // searchUseCombos is false in memory and its stored name has the opposite sense, so the file
    // holds 1. CONFIRM_DELETE has the same sense on both sides and holds 0.
    EXPECT_EQ(store.readRegInt(keys::SEARCH_DONT_USE_COMBOS), 1);
    EXPECT_EQ(store.readRegInt(keys::DISKORG_DELETE_ILLEGAL_CHARACTERS), 1);
    EXPECT_EQ(store.readRegInt(keys::CONFIRM_DELETE), 0);
    EXPECT_EQ(store.readRegInt(keys::CONFIRM_RENAME_FILES), 1);
    EXPECT_EQ(store.readRegInt(keys::MP3_PRIMARY_TAG), 7);
    EXPECT_EQ(store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER), QStringLiteral("\u00e9"));

    // The blank survives the INI file's trimming of values.
    ASSERT_TRUE(writeGeneralSettings(store, setGeneralDefaults()));
    // Read as raw text first, because a lost blank would be hidden by the default when the group
    // is loaded.
    EXPECT_EQ(store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER), QStringLiteral(" "));
    EXPECT_EQ(loadGeneralSettings(store), setGeneralDefaults());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(GeneralSettingsTest, NullReplacementIsNotWritten)
{
    SettingsStore store = storeWith("DISKORG_REPLACE_WITH_CHARACTER=#\n");
    GeneralSettings s;
    // A null QChar means there is no character to store. Writing still succeeds, and the "#" in
    // the file stays as it was.
    s.diskOrgReplaceWithCharacter = QChar();
    ASSERT_TRUE(writeGeneralSettings(store, s));
    EXPECT_EQ(store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER), QStringLiteral("#"));
}

TEST_F(GeneralSettingsTest, WriteFailureIsReportedAsGeneralKeys)
{
    test::writeFile(dir.filePath(QStringLiteral("file")), "x");
    // A plain file stands where the folder should be, so nothing can be created below it. The
    // whole group is saved under one name, so a failure gives one message and not one per value.
    SettingsStore store(dir.filePath(QStringLiteral("file/Kolvane.conf")), [this](const QString &m) { reported << m; });
    EXPECT_FALSE(writeGeneralSettings(store, setGeneralDefaults()));
    EXPECT_EQ(reported, QStringList{QStringLiteral("Couldn't write the settings (GENERAL KEYS).")});
}

} // namespace
