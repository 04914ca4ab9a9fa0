#include "searcharchive.h"

#include "archive/statement.h"
#include "search/picklists.h"
#include "search/searchformmodel.h"
#include "search/searchrun.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

const QLocale kUs(QStringLiteral("en_US"));

class SearchFormModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("Kolvane/Kolvane.conf"))};
    SearchHistory history;
    SearchPickLists pickLists;
    test::SearchArchive archive;

    void SetUp() override
    {
        const QDate day(2024, 1, 5);
        archive.add({QStringLiteral("The Beatles"),
                     QStringLiteral("Let It Be"),
                     QStringLiteral("Let It Be"),
                     QStringLiteral("Rock"),
                     1970,
                     128,
                     day,
                     {}});
        archive.add({QStringLiteral("ABBA"),
                     QStringLiteral("Waterloo"),
                     QStringLiteral("Waterloo"),
                     QStringLiteral("Pop"),
                     1974,
                     128,
                     day,
                     {}});
    }

    SearchFormModel model()
    {
        return SearchFormModel({settings, history, pickLists, &archive.connection(), true, kUs});
    }

    int count(const SearchStatement &s) { return runSearch(archive.connection(), s, {}).rows; }
};

const int kArtist = 1, kYear = 19, kTrack = 18, kDateAdded = 6;

} // namespace

TEST_F(SearchFormModelTest, FieldAndConditionChoicesAreRememberedPerKind)
{
    SearchFormModel m = model();
    m.load();
    // Nothing stored: Artist / Contains in the simple form, so a new user's first search finds rows.
    EXPECT_EQ(m.field(), kArtist);
    EXPECT_EQ(m.conditions(), (QStringList{"Contains", "Exact match"}));
    EXPECT_EQ(m.condition(), 0);
    EXPECT_FALSE(m.isAdvanced());
    EXPECT_EQ(m.date(), QDate::currentDate());
    m.setValue(QStringLiteral("beat"));
    EXPECT_EQ(count(m.startSearch()), 1);

    ASSERT_TRUE(m.setField(kArtist));
    EXPECT_EQ(settings.readRegInt(keys::LASTSEARCHFIELD), kArtist);
    EXPECT_EQ(m.valueEditor(), SimpleValueEditor::PickList);
    EXPECT_EQ(m.pickListTexts(), (QStringList{"Abba", "The Beatles"}));
    EXPECT_EQ(m.value(), QStringLiteral("Abba")); // the pick list's first value
    EXPECT_EQ(m.conditions(), (QStringList{"Contains", "Exact match"}));
    EXPECT_EQ(m.condition(), 0); // a field always comes with a condition
    ASSERT_TRUE(m.setCondition(1));
    EXPECT_EQ(settings.readRegInt(keys::LASTSEARCHCONDITION_CHAR), 1);

    ASSERT_TRUE(m.setField(kTrack));
    EXPECT_EQ(m.valueEditor(), SimpleValueEditor::Number);
    EXPECT_EQ(m.condition(), 0); // numbers keep their own condition: "=" until one is chosen
    ASSERT_TRUE(m.setCondition(3));
    EXPECT_EQ(settings.readRegInt(keys::LASTSEARCHCONDITION_INT), 3);
    ASSERT_TRUE(m.setField(kDateAdded));
    EXPECT_EQ(m.simpleSearch().conditionText(), QStringLiteral("<>")); // dates share it
    ASSERT_TRUE(m.setField(kArtist));
    EXPECT_EQ(m.simpleSearch().conditionText(), QStringLiteral("Exact match"));

    // A new window starts where the last one left off.
    SearchFormModel next = model();
    next.load();
    EXPECT_EQ(next.field(), kArtist);
    EXPECT_EQ(next.simpleSearch().conditionText(), QStringLiteral("Exact match"));
    ASSERT_TRUE(next.setAdvanced(true));
    EXPECT_EQ(settings.readRegInt(keys::LASTSEARCHTYPE), 1);
    SearchFormModel third = model();
    third.load();
    EXPECT_TRUE(third.isAdvanced());
}

TEST_F(SearchFormModelTest, RunningAddsHistoryAndRestoringDoesNotSearch)
{
    SearchFormModel m = model();
    m.load();
    // No field: nothing is searched and the history is untouched.
    m.setField(-1);
    EXPECT_TRUE(m.startSearch().isEmpty());
    EXPECT_TRUE(history.menuEntries().isEmpty());
    m.setField(kYear);
    EXPECT_EQ(m.condition(), 0); // a chosen field always comes with a condition

    m.setCondition(0);
    m.setValue(QStringLiteral("7.9abc")); // not a number: 0
    EXPECT_EQ(count(m.startSearch()), 0);
    m.setValue(QStringLiteral("1974.9"));
    const SearchStatement s = m.startSearch();
    EXPECT_EQ(count(s), 1);
    EXPECT_EQ(m.caption(1, QStringLiteral("1974.9")), QStringLiteral("\"Year = 1974.9\" - found 1 row"));
    ASSERT_EQ(history.menuEntries().size(), 2);
    EXPECT_EQ(history.menuEntries().last().text, QStringLiteral("Year = '1974.9'"));

    m.setAdvanced(true);
    m.grid()[0] = {QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("beat"), QStringLiteral("OR")};
    m.grid()[1] = {QStringLiteral("Year"), QStringLiteral("<="), QStringLiteral("1974"), QString()};
    EXPECT_EQ(m.validateGrid().size(), 2); // "<=" becomes "=", the empty combine IGNORE
    EXPECT_EQ(m.readableStatement(), QStringLiteral("(Artist Contains 'BEAT') OR (Year = 1974)"));
    EXPECT_EQ(count(m.startSearch()), 2);
    EXPECT_EQ(m.caption(2, QString()), QStringLiteral("Advanced search - found 2 rows"));
    ASSERT_EQ(history.menuEntries().size(), 3);

    // Restoring the simple entry: the simple form with field, condition and value, no search.
    SearchFormModel other = model();
    other.load();
    ASSERT_TRUE(other.restore(4 - 1));
    EXPECT_FALSE(other.isAdvanced());
    EXPECT_EQ(settings.readRegInt(keys::LASTSEARCHTYPE), 0);
    EXPECT_EQ(other.simpleSearch().caption(), QStringLiteral("Year"));
    EXPECT_EQ(other.simpleSearch().conditionText(), QStringLiteral("="));
    EXPECT_EQ(other.value(), QStringLiteral("1974.9")); // Year offers a pick list: the stored text
    EXPECT_EQ(history.menuEntries().size(), 3);
    // ... and the advanced one.
    ASSERT_TRUE(other.restore(4));
    EXPECT_TRUE(other.isAdvanced());
    EXPECT_EQ(other.grid(), m.grid());
    EXPECT_FALSE(other.restore(0)); // an unused slot changes nothing
    EXPECT_TRUE(other.isAdvanced());
}
