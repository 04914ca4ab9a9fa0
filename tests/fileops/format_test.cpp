/*
 * Pins down how a file name format becomes an explanation for the user and a value from a row, and
 * how a list of formats is split and joined. The cases fix the exact text, including padding,
 * unknown placeholders and missing semicolons.
 */
#include "archive/archiverow.h"
#include "fileops/filenameformat.h"

#include <gtest/gtest.h>

using namespace kolvane;

TEST(FileNameFormat, ExpandsPlaceholdersIntoExplanationAndValue)
{
    ArchiveRow row;
    row.artist = QStringLiteral("Abba");
    row.title = QStringLiteral("Waterloo");
    row.album = QStringLiteral("Arrival");
    row.genre = QStringLiteral("Pop");
    row.comment = QStringLiteral("  spaced  ");
    row.composer = QStringLiteral("Andersson");
    row.path = QStringLiteral("/m/01.intro.mp3");
    row.track = 7;
    row.year = 1976;

    struct Case {
        const char *format;
        const char *explanation;
        const char *value;
    };
    // Only %0 to %8 are replaced; other text stays. In "%%1" the first % has no digit after it and
    // is kept, then %1 expands, giving "%Waterloo". Spaces inside a value are not trimmed.
    const Case cases[] = {
        {"%0 - %1", "Artist - Title", "Abba - Waterloo"},
        {"%3", "Track", "07"},
        {"%2/%4/%5/%8", "Album/Genre/Comment/Composer", "Arrival/Pop/  spaced  /Andersson"},
        {"%6", "Filename", "01"},
        {"%7", "Year", "1976"},
        {"%9 %a 100%", "%9 %a 100%", "%9 %a 100%"},
        {"%%1", "%Title", "%Waterloo"},
        {"%1%1", "TitleTitle", "WaterlooWaterloo"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const FormatExpansion e = expandFileNameFormat(QString::fromUtf8(c.format), &row);
        EXPECT_EQ(e.explanation, QString::fromUtf8(c.explanation)) << c.format;
        EXPECT_EQ(e.value, QString::fromUtf8(c.value)) << c.format;
        // Without a row the value is empty even when the format is plain text.
        EXPECT_TRUE(expandFileNameFormat(QString::fromUtf8(c.format)).value.isEmpty());
    }
}

TEST(FileNameFormat, NumbersAndFileNameEdgeCases)
{
    ArchiveRow row;
    // Track is padded to at least two digits, so 0 gives "00" and 123 stays whole; year is not
    // padded.
    EXPECT_EQ(expandFileNameFormat(QStringLiteral("%3"), &row).value, QStringLiteral("00"));
    EXPECT_EQ(expandFileNameFormat(QStringLiteral("%7"), &row).value, QStringLiteral("0"));
    row.track = 123;
    EXPECT_EQ(expandFileNameFormat(QStringLiteral("%3"), &row).value, QStringLiteral("123"));
    row.path = QStringLiteral("/a.b/Live.at.Wembley.mp3");
    // The name ends at its first dot, not its last, and the dot in the folder "a.b" does not
    // count.
    EXPECT_EQ(expandFileNameFormat(QStringLiteral("%6"), &row).value, QStringLiteral("Live"));
    row.path = QStringLiteral("/a.b/noext");
    EXPECT_EQ(expandFileNameFormat(QStringLiteral("%6"), &row).value, QStringLiteral("noext"));
    // The extension keeps its dot and its case.
    EXPECT_EQ(extensionOfPath(QStringLiteral("/x.y/Song.MP3")), QStringLiteral(".MP3"));
    EXPECT_EQ(extensionOfPath(QStringLiteral("/x.y/Song")), QString());
}

TEST(FileNameFormat, PredefinedListReadsEachFormatBeforeItsSemicolon)
{
    // A format counts only once its semicolon is reached, so the trailing "c" is dropped.
    EXPECT_EQ(parsePredefinedFormats(QStringLiteral("a;b;c")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(parsePredefinedFormats(QStringLiteral("%0 - %1;%1;")),
              (QStringList{QStringLiteral("%0 - %1"), QStringLiteral("%1")}));
    EXPECT_TRUE(parsePredefinedFormats(QString()).isEmpty());
    // A lone semicolon ends one empty format, whereas empty text holds none.
    EXPECT_EQ(parsePredefinedFormats(QStringLiteral(";")), QStringList{QString()});
    // Joining also ends the last format with a semicolon; otherwise parsing would lose it.
    EXPECT_EQ(joinPredefinedFormats({QStringLiteral("%0 - %1"), QStringLiteral("%1")}), QStringLiteral("%0 - %1;%1;"));
    EXPECT_EQ(joinPredefinedFormats({}), QString());
}
