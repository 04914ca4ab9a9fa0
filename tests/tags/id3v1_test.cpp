#include "id3fixtures.h"
#include "tags/apetag.h"
#include "tags/genres.h"
#include "tags/id3v1.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

TEST(Genres, TableAndLookup)
{
    ASSERT_EQ(GenreNames().size(), kGenreCount);
    EXPECT_EQ(GenreNameAt(0), QStringLiteral("Blues"));
    EXPECT_EQ(GenreNameAt(79), QStringLiteral("Hard Rock"));
    EXPECT_EQ(GenreNameAt(147), QStringLiteral("Synthpop"));
    EXPECT_TRUE(GenreNameAt(148).isEmpty());
    EXPECT_TRUE(GenreNameAt(255).isEmpty());
    EXPECT_EQ(GenreIndexOf(QStringLiteral("rock")), 17);
    EXPECT_EQ(GenreIndexOf(QStringLiteral("Rock ")), -1);
    EXPECT_EQ(GenreIndexOf(QStringLiteral("DRUM & BASS")), 127);
    EXPECT_EQ(GenreIndexOf(QStringLiteral("nothing")), -1);
}

TEST(Id3v1, VersionDetectionFromTheCommentBytes)
{
    struct Case {
        const char *name;
        quint8 b125, b126;
        quint8 version;
        const char *comment;
        quint8 track;
    };
    const Case cases[] = {
        {"zero then track", 0, 7, 2, "abcdefghijklmnopqrstuvwxyzAB", 7},
        {"blank then character", 0x20, 'Z', 2, "abcdefghijklmnopqrstuvwxyzAB", 'Z'},
        {"both zero is 1.0", 0, 0, 1, "abcdefghijklmnopqrstuvwxyzAB", 0},
        {"two characters is 1.0", 'x', 'y', 1, "abcdefghijklmnopqrstuvwxyzABxy", 0},
    };
    for (const Case &c : cases) {
        QByteArray comment("abcdefghijklmnopqrstuvwxyzAB");
        comment += char(c.b125);
        comment += char(c.b126);
        TID3v1 tag;
        tag.Parse(id3v1Record("Title  \t", comment, 17));
        ASSERT_TRUE(tag.Present()) << c.name;
        EXPECT_EQ(tag.TagVersion(), c.version) << c.name;
        EXPECT_EQ(tag.Comment(), QString::fromLatin1(c.comment)) << c.name;
        EXPECT_EQ(tag.Track(), c.track) << c.name;
        EXPECT_EQ(tag.Title(), QStringLiteral("Title")) << c.name;
        EXPECT_EQ(tag.GenreName(), QStringLiteral("Rock")) << c.name;
    }
}

TEST(Id3v1, TextsAreIso88591AndInnerZerosStay)
{
    TID3v1 tag;
    tag.Parse(id3v1Record(QByteArray("Caf\xE9\0X", 6), QByteArray(), 200));
    EXPECT_EQ(tag.Title(), U(u"Caf\u00e9") + QChar(0) + u"X");
    EXPECT_EQ(tag.GenreIndex(), 200);
    EXPECT_TRUE(tag.GenreName().isEmpty());
    tag.Parse(QByteArray(128, 'x'));
    EXPECT_FALSE(tag.Present());
}

TEST(Id3v1, FilesShorterThanATagAndMissingFiles)
{
    QTemporaryDir dir;
    for (int n = 0; n <= 10; ++n) {
        const QString p = dir.filePath(QStringLiteral("short%1").arg(n));
        writeFile(p, QByteArray(n, 'T'));
        TID3v1 tag;
        EXPECT_TRUE(tag.ReadFile(p));
        EXPECT_FALSE(tag.Present());
    }
    TID3v1 tag;
    EXPECT_FALSE(tag.ReadFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(Id3v1, WriteReplaceAndRemove)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.mp3"));
    const QByteArray audio(1000, '\x55');
    writeFile(p, audio);

    TID3v1 tag;
    tag.SetTitle(U(u"Stra\u00dfe \u263A and a title that is far too long"));
    tag.SetArtist(QStringLiteral("Artist  "));
    tag.SetYear(QStringLiteral("20245"));
    tag.SetComment(QStringLiteral("123456789012345678901234567890"));
    tag.SetTrack(9);
    tag.SetGenreIndex(255);
    ASSERT_TRUE(tag.WriteFile(p));
    ASSERT_TRUE(tag.WriteFile(p)); // twice: still one tag
    QByteArray bytes = readFile(p);
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.left(audio.size()), audio);

    TID3v1 back;
    ASSERT_TRUE(back.ReadFile(p));
    ASSERT_TRUE(back.Present());
    EXPECT_EQ(back.TagVersion(), 2);
    EXPECT_EQ(back.Title(), U(u"Stra\u00dfe ? and a title that is f"));
    EXPECT_EQ(back.Artist(), QStringLiteral("Artist"));
    EXPECT_EQ(back.Year(), QStringLiteral("2024"));
    EXPECT_EQ(back.Comment(), QStringLiteral("1234567890123456789012345678"));
    EXPECT_EQ(back.Track(), 9);
    EXPECT_TRUE(back.GenreName().isEmpty());

    EXPECT_TRUE(TID3v1::RemoveFromFile(p));
    EXPECT_EQ(readFile(p), audio);
    EXPECT_TRUE(TID3v1::RemoveFromFile(p)); // nothing to remove
    EXPECT_EQ(readFile(p), audio);
}

TEST(Id3v1, TheTagOfAnApeTagEndingTheFileIsNoId3v1Tag)
{
    // An APE v2000 tag of exactly 131 bytes (header, one item, footer): its header's "APETAGEX"
    // begins 128 bytes before the end, so the last 128 bytes begin with "TAG".
    ApeFooter footer;
    footer.version = 2000;
    footer.itemCount = 1;
    footer.flags = ApeFooter::kHasHeader;
    QByteArray item;
    const QByteArray value(53, 'v');
    item += char(value.size()) + QByteArray(3, '\0') + QByteArray(4, '\0') + QByteArray("Title") + '\0' + value;
    footer.tagSize = quint32(item.size() + ApeFooter::kSize);
    const QByteArray ape = footer.serialize(true) + item + footer.serialize(false);
    ASSERT_EQ(ape.size(), 131);
    ASSERT_EQ(ape.mid(3, 3), QByteArray("TAG"));

    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.mp3"));
    const QByteArray audio(1000, '\x55');
    writeFile(p, audio + ape);
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFile(p));
    EXPECT_FALSE(tag.Present());
    TID3v1 parsed;
    parsed.Parse(QByteArray(audio + ape).right(TID3v1::kSize));
    EXPECT_FALSE(parsed.Present());

    // Removing finds nothing; writing appends after the APE tag and leaves it whole.
    EXPECT_TRUE(TID3v1::RemoveFromFile(p));
    EXPECT_EQ(readFile(p), audio + ape);
    TID3v1 mine;
    mine.SetTitle(QStringLiteral("Mine"));
    ASSERT_TRUE(mine.WriteFile(p));
    const QByteArray bytes = readFile(p);
    ASSERT_EQ(bytes.size(), audio.size() + ape.size() + TID3v1::kSize);
    EXPECT_EQ(bytes.left(audio.size() + ape.size()), audio + ape);
    TAPEtag apeBack;
    ASSERT_TRUE(apeBack.ReadFile(p));
    EXPECT_EQ(apeBack.Title(), QString::fromLatin1(value));
    ASSERT_TRUE(tag.ReadFile(p));
    EXPECT_EQ(tag.Title(), QStringLiteral("Mine"));
    EXPECT_TRUE(TID3v1::RemoveFromFile(p));
    EXPECT_EQ(readFile(p), audio + ape);
}

TEST(Id3v1, WriteMakesAReadOnlyFileWritable)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("ro.mp3"));
    writeFile(p, QByteArray(300, 'a'));
    QFile::setPermissions(p, QFile::ReadOwner);
    TID3v1 tag;
    tag.SetTitle(QStringLiteral("x"));
    ASSERT_TRUE(tag.WriteFile(p));
    EXPECT_EQ(readFile(p).size(), 428);
}
