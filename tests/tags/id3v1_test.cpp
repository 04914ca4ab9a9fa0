/*
 * Checks the genre table and the reading, writing and removing of the 128-byte ID3v1 record that
 * ends a file. Records built in memory go straight to parse(), while the file tests write bytes
 * into a temporary folder, call readFile(), writeFile() or removeFromFile() and compare the result
 * with the bytes they started from. Whether a tag was found is the answer of present(); the bool
 * that readFile() returns only tells whether the file could be read. Two tests cover records that
 * overlap with APE data, where "TAG" in the right place is not enough.
 */
#include "id3fixtures.h"
#include "tags/apetag.h"
#include "tags/genres.h"
#include "tags/id3v1tag.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

TEST(Genres, TableAndLookup)
{
    ASSERT_EQ(genreNames().size(), kGenreCount);
    EXPECT_EQ(genreNameAt(0), QStringLiteral("Blues"));
    EXPECT_EQ(genreNameAt(79), QStringLiteral("Hard Rock"));
    EXPECT_EQ(genreNameAt(147), QStringLiteral("Synthpop"));
    // Index 147 is the last one with a name; past it the result is an empty text, not a failure.
    EXPECT_TRUE(genreNameAt(148).isEmpty());
    EXPECT_TRUE(genreNameAt(255).isEmpty());
    // Lookup ignores case but not blanks: "rock" finds 17, while "Rock " gives -1 like an unknown
    // name.
    EXPECT_EQ(genreIndexOf(QStringLiteral("rock")), 17);
    EXPECT_EQ(genreIndexOf(QStringLiteral("Rock ")), -1);
    EXPECT_EQ(genreIndexOf(QStringLiteral("DRUM & BASS")), 127);
    EXPECT_EQ(genreIndexOf(QStringLiteral("nothing")), -1);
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
    // The comment starts at byte 97 of the record, so its characters 28 and 29, counted from zero,
    // land on bytes 125 and 126. A byte 126 other than zero is a track number if byte 125 is zero
    // or a blank; this is why 'Z' behind a blank reads as track 90 and the comment ends after 28
    // characters.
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
        Id3v1Tag tag;
        tag.parse(id3v1Record("Title  \t", comment, 17));
        ASSERT_TRUE(tag.present()) << c.name;
        EXPECT_EQ(tag.tagVersion(), c.version) << c.name;
        EXPECT_EQ(tag.comment(), QString::fromLatin1(c.comment)) << c.name;
        EXPECT_EQ(tag.track(), c.track) << c.name;
        EXPECT_EQ(tag.title(), QStringLiteral("Title")) << c.name;
        EXPECT_EQ(tag.genreName(), QStringLiteral("Rock")) << c.name;
    }
}

TEST(Id3v1, TextsAreIso88591AndInnerZerosStay)
{
    Id3v1Tag tag;
    // The explicit length keeps the X behind the zero byte. Genre 200 has no name in the table,
    // yet the index itself must be kept.
    tag.parse(id3v1Record(QByteArray("Caf\xE9\0X", 6), QByteArray(), 200));
    EXPECT_EQ(tag.title(), u(u"Caf\u00e9") + QChar(0) + u"X");
    EXPECT_EQ(tag.genreIndex(), 200);
    EXPECT_TRUE(tag.genreName().isEmpty());
    // The same object parses again, so a record without "TAG" must also clear what the first parse
    // found.
    tag.parse(QByteArray(128, 'x'));
    EXPECT_FALSE(tag.present());
}

TEST(Id3v1, FilesShorterThanATagAndMissingFiles)
{
    QTemporaryDir dir;
    // The loop starts at 0 to include an empty file. Too short for a tag is still a successful
    // read; only the missing file below makes readFile() fail.
    for (int n = 0; n <= 10; ++n) {
        const QString p = dir.filePath(QStringLiteral("short%1").arg(n));
        writeFile(p, QByteArray(n, 'T'));
        Id3v1Tag tag;
        EXPECT_TRUE(tag.readFile(p));
        EXPECT_FALSE(tag.present());
    }
    Id3v1Tag tag;
    EXPECT_FALSE(tag.readFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(Id3v1, WriteReplaceAndRemove)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.mp3"));
    const QByteArray audio(1000, '\x55');
    writeFile(p, audio);

    Id3v1Tag tag;
    // The values overrun their fields on purpose. The title is cut to 30 bytes after the character
    // that ISO-8859-1 lacks has become "?", and the year to four. A track other than zero takes
    // the last two comment bytes, so 28 of the 30 digits remain.
    tag.setTitle(u(u"Stra\u00dfe \u263A and a title that is far too long"));
    tag.setArtist(QStringLiteral("Artist  "));
    tag.setYear(QStringLiteral("20245"));
    tag.setComment(QStringLiteral("123456789012345678901234567890"));
    tag.setTrack(9);
    tag.setGenreIndex(255);
    ASSERT_TRUE(tag.writeFile(p));
    ASSERT_TRUE(tag.writeFile(p)); // twice: still one tag
    QByteArray bytes = readFile(p);
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.left(audio.size()), audio);

    Id3v1Tag back;
    ASSERT_TRUE(back.readFile(p));
    ASSERT_TRUE(back.present());
    EXPECT_EQ(back.tagVersion(), 2);
    EXPECT_EQ(back.title(), u(u"Stra\u00dfe ? and a title that is f"));
    EXPECT_EQ(back.artist(), QStringLiteral("Artist"));
    EXPECT_EQ(back.year(), QStringLiteral("2024"));
    EXPECT_EQ(back.comment(), QStringLiteral("1234567890123456789012345678"));
    EXPECT_EQ(back.track(), 9);
    EXPECT_TRUE(back.genreName().isEmpty());

    EXPECT_TRUE(Id3v1Tag::removeFromFile(p));
    EXPECT_EQ(readFile(p), audio);
    EXPECT_TRUE(Id3v1Tag::removeFromFile(p)); // nothing to remove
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
    // The size is a little-endian 32-bit number, so one byte and three zeros are enough for 53.
    // The item takes 4 + 4 + 5 + 1 + 53 = 67 bytes, and header and footer add 32 each, which makes
    // 131.
    item += char(value.size()) + QByteArray(3, '\0') + QByteArray(4, '\0') + QByteArray("Title") + '\0' + value;
    footer.tagSize = quint32(item.size() + ApeFooter::kSize);
    const QByteArray ape = footer.serialize(true) + item + footer.serialize(false);
    ASSERT_EQ(ape.size(), 131);
    ASSERT_EQ(ape.mid(3, 3), QByteArray("TAG"));

    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.mp3"));
    const QByteArray audio(1000, '\x55');
    writeFile(p, audio + ape);
    Id3v1Tag tag;
    ASSERT_TRUE(tag.readFile(p));
    EXPECT_FALSE(tag.present());
    Id3v1Tag parsed;
    // parse() sees only the last 128 bytes, without the "APE" in front of them, and must still
    // refuse the record.
    parsed.parse(QByteArray(audio + ape).right(Id3v1Tag::kSize));
    EXPECT_FALSE(parsed.present());

    // Removing finds nothing; writing appends after the APE tag and leaves it whole.
    EXPECT_TRUE(Id3v1Tag::removeFromFile(p));
    EXPECT_EQ(readFile(p), audio + ape);
    Id3v1Tag mine;
    mine.setTitle(QStringLiteral("Mine"));
    ASSERT_TRUE(mine.writeFile(p));
    const QByteArray bytes = readFile(p);
    ASSERT_EQ(bytes.size(), audio.size() + ape.size() + Id3v1Tag::kSize);
    EXPECT_EQ(bytes.left(audio.size() + ape.size()), audio + ape);
    ApeTag apeBack;
    // The APE tag no longer ends the file, so its reader has to find it in front of the new ID3v1
    // record.
    ASSERT_TRUE(apeBack.readFile(p));
    EXPECT_EQ(apeBack.title(), QString::fromLatin1(value));
    ASSERT_TRUE(tag.readFile(p));
    EXPECT_EQ(tag.title(), QStringLiteral("Mine"));
    EXPECT_TRUE(Id3v1Tag::removeFromFile(p));
    EXPECT_EQ(readFile(p), audio + ape);
}

// Reading and writing agree on what a record is. A "TAG" record whose last 32 bytes begin with
// "APETAGEX" is no ID3v1 tag, whatever the rest of those bytes says (here: an APE header, which
// writing a comment back would turn into a footer): a write appends a record, and every later
// write replaces that one instead of appending another.
TEST(Id3v1, ARecordEndingInAnApePreambleIsNoTagAndWritesAppendOnlyOnce)
{
    ApeFooter header;
    header.version = 2000;
    header.tagSize = 251;
    header.flags = ApeFooter::kHasHeader;
    QByteArray record = id3v1Record("Title", "", 12);
    // The APE header covers bytes 96 to 127: the last year character, the comment and the genre.
    // The "TAG" at the start stays, so only these bytes can rule the record out.
    record.replace(Id3v1Tag::kSize - ApeFooter::kSize, ApeFooter::kSize, header.serialize(true));
    // The input the ID3v1 fuzzer found: a comment ending in a blank in the flags' last byte.
    const QByteArray found = QByteArray::fromBase64(
        "VEFHAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQXJ0aXN0AAgAAAAAAAAAAAAAAAAAAAAAAAAgAAAAAAAAAAAAAAAAAAAAQXJ0aXN0"
        "AAAAAAAAAAAvAAAAAAAAQVBFVEFHRVgAAAAAAAAA+wAAAAAAAAAgAAAAAAAAAAA=");
    for (const QByteArray &last : {record, found}) {
        ASSERT_EQ(last.size(), Id3v1Tag::kSize);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("a.mp3"));
        const QByteArray audio(1000, '\x55');
        writeFile(p, audio + last);
        Id3v1Tag tag;
        ASSERT_TRUE(tag.readFile(p));
        EXPECT_FALSE(tag.present());
        for (const char *title : {"First", "Second", "Third"}) {
            Id3v1Tag mine;
            mine.setTitle(QString::fromLatin1(title));
            mine.setComment(QStringLiteral("Comment "));
            ASSERT_TRUE(mine.writeFile(p));
            // The size is 1000 + 2 * 128 after each of the three writes: the first appends a
            // record and the others replace it.
            EXPECT_EQ(readFile(p).size(), audio.size() + 2 * Id3v1Tag::kSize) << title;
            ASSERT_TRUE(tag.readFile(p));
            EXPECT_TRUE(tag.present());
            EXPECT_EQ(tag.title(), QString::fromLatin1(title));
        }
    }

    // Fields that would make such a record are not written.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("b.mp3"));
    writeFile(p, QByteArray(300, 'a'));
    Id3v1Tag odd;
    // The year's fourth character is byte 96 and the comment begins at byte 97, so "199A" and
    // "PETAGEX" together would spell "APETAGEX" at the start of the last 32 bytes. writeFile()
    // must refuse this before it changes the file.
    odd.setYear(QStringLiteral("199A"));
    odd.setComment(QStringLiteral("PETAGEX and more"));
    QString error;
    EXPECT_FALSE(odd.writeFile(p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(p), QByteArray(300, 'a'));
}

TEST(Id3v1, WriteMakesAReadOnlyFileWritable)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("ro.mp3"));
    writeFile(p, QByteArray(300, 'a'));
    QFile::setPermissions(p, QFile::ReadOwner);
    Id3v1Tag tag;
    tag.setTitle(QStringLiteral("x"));
    ASSERT_TRUE(tag.writeFile(p));
    // 300 bytes of audio plus one appended record of 128.
    EXPECT_EQ(readFile(p).size(), 428);
}
