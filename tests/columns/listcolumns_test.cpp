/*
 * Checks how the list's columns are ordered and which of them are visible. defaultColumns gives
 * the order for a top level; buildColumns adds the visibility read from a settings store, and
 * saveColumnVisibility writes it back. Tests that need a store make their own in a temporary
 * folder, so no saved choice leaks from one to another.
 */
#include "columns/listcolumns.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

QStringList captionsOf(const QList<ListColumn> &cols)
{
    QStringList out;
    for (const auto &c : cols)
        out.append(c.caption);
    return out;
}

// Captions come out in column order, so the expected lists must follow that order too.
QStringList hiddenOf(const QList<ListColumn> &cols)
{
    QStringList out;
    for (const auto &c : cols)
        if (!c.visible)
            out.append(c.caption);
    return out;
}

// dir must stay declared before store: members are built in this order, and the store's path needs
// the folder. The store is then also destroyed before the folder is removed.
struct TempSettings {
    QTemporaryDir dir;
    SettingsStore store{dir.path() + QStringLiteral("/Kolvane.conf")};
};

} // namespace

TEST(ListColumns, LeadingColumnsFollowTheTopLevel)
{
    const QStringList trailing = {
        "Bit rate",        "Composer",  "Comment", "Copyright",    "Date added",   "Drive letter", "Encoder",
        "Filename",        "File date", "Genre",   "Language",     "Length (m:s)", "Link",         "Sample rate (Hz)",
        "Serialno. media", "Size (KB)", "Track",   "Volume label", "Year"};
    struct Case {
        int top;
        QStringList leading;
    };
    const Case cases[] = {{TopFlat, {"Artist", "Title", "Album"}},
                          {TopArtist, {"Artist", "Album", "Title"}},
                          {TopAlbum, {"Album", "Artist", "Title"}},
                          {TopGenre, {"Genre", "Artist", "Title", "Album"}}};
    for (const Case &c : cases) {
        // Three leading captions and 19 trailing ones make 22. For TopGenre it is 4 + 19 with the
        // second "Genre" taken out, again 22; lastIndexOf finds that one, not the leading one at
        // index 0.
        QStringList expected = c.leading + trailing;
        if (c.top == TopGenre)
            expected.removeAt(expected.lastIndexOf(QStringLiteral("Genre"))); // leads instead
        EXPECT_EQ(captionsOf(defaultColumns(c.top, PositionColumn::Without)), expected) << c.top;
        EXPECT_EQ(defaultColumns(c.top, PositionColumn::Without).size(), 22);
        const auto withPos = defaultColumns(c.top, PositionColumn::With);
        ASSERT_EQ(withPos.size(), 23);
        EXPECT_EQ(withPos.last().caption, QStringLiteral("POS"));
        EXPECT_FALSE(withPos.last().choosable);
    }
}

// The store is empty here, so the hidden columns come from the built-in choice alone.
TEST(ListColumns, FirstStartShowsTheInitialSet)
{
    TempSettings s;
    const auto cols = buildColumns(TopFlat, PositionColumn::With, &s.store);
    EXPECT_EQ(hiddenOf(cols), QStringList({"Copyright", "Encoder", "Language", "Link", "Track", "POS"}));
}

TEST(ListColumns, ReadingStopsAtTheFirstMissingKey)
{
    TempSettings s;
    // Stored up to FIELD_TRACK, all hidden; FIELD_GENRE stored later in the order is not reached.
    for (const char *key :
         {"FIELD_ARTIST", "FIELD_TITLE", "FIELD_ALBUM", "FIELD_COMPOSER", "FIELD_YEAR", "FIELD_TRACK", "FIELD_GENRE"})
        s.store.writeRegInt(QString::fromLatin1(key), 0);
    const auto cols = buildColumns(TopFlat, PositionColumn::Without, &s.store);
    EXPECT_EQ(hiddenOf(cols), QStringList({"Artist", "Title", "Album", "Composer", "Copyright", "Encoder", "Language",
                                           "Link", "Track", "Year"}));
}

TEST(ListColumns, SavingWritesEveryKeyButFileDate)
{
    TempSettings s;
    auto cols = defaultColumns(TopFlat, PositionColumn::Without);
    // Hiding all 22 columns makes any column that is not restored stand out, as the initial set
    // shows most of them.
    for (auto &c : cols)
        c.visible = false;
    ASSERT_TRUE(saveColumnVisibility(cols, s.store));
    for (const QString &key : visibilityReadingOrder())
        EXPECT_EQ(s.store.readRegInt(key), 0) << key.toStdString();
    const auto again = buildColumns(TopFlat, PositionColumn::Without, &s.store);
    EXPECT_EQ(hiddenOf(again).size(), 21); // File date has no key and shows again
    EXPECT_TRUE(again[sectionOfKind(again, KindFileDate)].visible);
}
