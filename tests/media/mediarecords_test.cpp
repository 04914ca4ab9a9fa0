/*
 * Checks the small functions behind media records: cutting and clamping values, emptying structs,
 * and choosing a format, a tag type and the fields it holds. Everything runs in memory; the paths
 * are plain strings and no audio file is opened. The later tests build on each other: format and
 * settings give a primary tag type, and that type decides which fields are supported.
 */
#include "media/mediarecords.h"
#include "settings/generalsettings.h"

#include <gtest/gtest.h>

using namespace kolvane;

TEST(MediaRecords, CutTextCountsCharacters)
{
    EXPECT_EQ(cutText(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(cutText(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(cutText(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(cutText(QStringLiteral("\u00e9t\u00e9"), 2), QStringLiteral("\u00e9t"));
    // Characters outside the basic plane are one character each, never cut in half.
    const QString notes = QString::fromUtf8("\xF0\x9D\x84\x9E\xF0\x9D\x84\x9Ex");
    // The string is two surrogate pairs and an x, five UTF-16 units, so a limit of 1 must keep two
    // units and a limit of 2 must keep four.
    EXPECT_EQ(cutText(notes, 1), QString::fromUtf8("\xF0\x9D\x84\x9E"));
    EXPECT_EQ(cutText(notes, 2), QString::fromUtf8("\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"));
    EXPECT_EQ(cutText(QString(300, u'x'), 230).size(), 230);
}

TEST(MediaRecords, ClampInt)
{
    EXPECT_EQ(clampInt(99999, 32000), 32000);
    EXPECT_EQ(clampInt(-99999, 32000), -32000);
    EXPECT_EQ(clampInt(40000, 32000), 32000);
    EXPECT_EQ(clampInt(1999, 32000), 1999);
    // The value must arrive as 64 bits: narrowed to 32 first it would become 705032704, which is
    // under the limit and would come back unclamped.
    EXPECT_EQ(clampInt(5000000000LL, 2000000000), 2000000000);
}

TEST(MediaRecords, ClearingEmptiesEveryField)
{
    // Fields get non-default values first, so a clear that does nothing fails. A field added to
    // either struct is covered only once it is set and checked here.
    TagFields c;
    c.title = QStringLiteral("t");
    c.link = QStringLiteral("l");
    c.track = 4;
    clearCommentInfo(c);
    EXPECT_TRUE(c.title.isEmpty());
    EXPECT_TRUE(c.link.isEmpty());
    EXPECT_EQ(c.track, 0);
    StreamInfo e;
    e.duration = 3.5;
    e.encoderText = QStringLiteral("LAME");
    e.emphasis = 2;
    clearEncoderInfo(e);
    EXPECT_EQ(e.duration, 0.0);
    EXPECT_TRUE(e.encoderText.isEmpty());
    EXPECT_EQ(e.emphasis, 0);
}

TEST(MediaRecords, FormatOfFileByExtension)
{
    // Only the ending after the file name's last dot counts, in either case: a.mp3.txt gives -1, a
    // dot in a folder name is ignored, and a bare .mp3 still qualifies.
    const struct {
        const char *path;
        int format;
    } cases[] = {{"/a/b.mp3", 2},       {"/a/b.MP3", 2}, {"b.Wav", 5},     {"/x/y.ogg", 11},
                 {"c.APE", 13},         {"c.mac", 13},   {"c.m3u", -1},    {"noext", -1},
                 {"/dir.mp3/file", -1}, {"/a/.mp3", 2},  {"a.mp3.txt", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(formatOfFile(QString::fromUtf8(c.path)), c.format) << c.path;
}

TEST(MediaRecords, TagTypeNames)
{
    EXPECT_EQ(tagTypeName(0), QStringLiteral("Id3v2"));
    EXPECT_EQ(tagTypeName(1), QStringLiteral("Ogg tag"));
    EXPECT_EQ(tagTypeName(2), QStringLiteral("Id3v1"));
    EXPECT_EQ(tagTypeName(3), QStringLiteral("Ape v1.0"));
    EXPECT_EQ(tagTypeName(4), QString());
    EXPECT_EQ(tagTypeName(-1), QString());
}

TEST(MediaRecords, PrimaryTagTypeFollowsTheSettings)
{
    // For format 13 the mac values 0, 1 and 2 give types 3, 2 and 0, and 9 falls back to
    // defaultType. Formats 5 and -1 ignore that default: with 3 offered they still give 0 and -1.
    const struct {
        int format, mp3, mac;
        bool oggId3;
        int defaultType, expected;
    } cases[] = {
        {2, 0, 0, false, -1, 0}, {2, 1, 0, false, -1, 2},   {2, 7, 0, false, -1, 2},  {11, 0, 0, false, -1, 1},
        {11, 0, 0, true, -1, 0}, {13, 0, 0, false, -1, 3},  {13, 0, 1, false, -1, 2}, {13, 0, 2, false, -1, 0},
        {13, 0, 9, false, 3, 3}, {13, 0, 9, false, -1, -1}, {5, 0, 0, false, 3, 0},   {-1, 0, 0, false, 3, -1},
    };
    for (const auto &c : cases) {
        GeneralSettings s = setGeneralDefaults();
        s.mp3PrimaryTag = c.mp3;
        s.macPrimaryTag = c.mac;
        s.oggUseId3 = c.oggId3;
        EXPECT_EQ(primaryTagType(c.format, s, c.defaultType), c.expected)
            << c.format << " mp3=" << c.mp3 << " mac=" << c.mac << " ogg=" << c.oggId3;
    }
}

TEST(MediaRecords, FieldsEachTagHolds)
{
    // Rows: field; columns: ID3v2, Ogg, ID3v1, APE.
    const struct {
        const char *field;
        bool id3v2, ogg, id3v1, ape;
    } cases[] = {
        {"DTITLE", true, true, true, true},       {"DARTIST", true, true, true, true},
        {"DALBUM", true, true, true, true},       {"DCOMMENT", true, true, true, true},
        {"DGENRE", true, true, true, true},       {"DTRACK", true, true, true, true},
        {"DYEAR", true, false, true, true},       {"DCOPYRIGHT", true, false, false, true},
        {"DCOMPOSER", true, false, false, false}, {"DENCODER", true, false, false, false},
        {"DLANGUAGE", true, false, false, false}, {"DLINK", true, false, false, false},
        {"dtitle", true, true, true, true},       {"DNOTHING", false, false, false, false},
    };
    for (const auto &c : cases) {
        const QString f = QString::fromLatin1(c.field);
        EXPECT_EQ(tagTypeHoldsField(TagId3v2, f), c.id3v2) << c.field;
        EXPECT_EQ(tagTypeHoldsField(TagOgg, f), c.ogg) << c.field;
        EXPECT_EQ(tagTypeHoldsField(TagId3v1, f), c.id3v1) << c.field;
        EXPECT_EQ(tagTypeHoldsField(TagApe, f), c.ape) << c.field;
    }
    GeneralSettings s = setGeneralDefaults();
    EXPECT_FALSE(tagFieldSupported(FormatOgg, QStringLiteral("DYEAR"), s));
    EXPECT_TRUE(tagFieldSupported(FormatMp3, QStringLiteral("DCOMPOSER"), s));
    // Setting 1 makes ID3v1 the primary tag, which has no composer field, so the answer flips.
    s.mp3PrimaryTag = 1;
    EXPECT_FALSE(tagFieldSupported(FormatMp3, QStringLiteral("DCOMPOSER"), s));
    // The MP3 setting is still 1 here, yet WAV keeps its composer field because its primary type
    // does not follow that setting.
    EXPECT_TRUE(tagFieldSupported(FormatWav, QStringLiteral("DTITLE"), s));
    EXPECT_TRUE(tagFieldSupported(FormatWav, QStringLiteral("DCOMPOSER"), s));
}
