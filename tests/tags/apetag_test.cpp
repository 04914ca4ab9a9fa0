/*
 * Checks reading, writing and removing APE tags against files assembled byte by byte. apeItem and
 * apeTag build a tag independently of the class under test, with wrong counts or sizes on request,
 * and audioBytes and id3v1Tag supply what may stand before and after it. Most tests write such a
 * file, read it, change a value, write it back and compare the whole file, so a stray change to
 * audio, foreign items or the ID3v1 tag shows up. One test has mutagen write and read the tag as a
 * second opinion.
 */
#include "filesizelimit.h"
#include "mutagencheck.h"
#include "tagbytes.h"
#include "tags/apetag.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// An item is the size of its value, its flags, the key, a zero byte and the value. The size leaves
// out the key and the zero byte. Flags of 2 mark a binary value, 0 a text.
QByteArray apeItem(const QByteArray &key, const QByteArray &value, quint32 flags = 0)
{
    return le32Bytes(quint32(value.size())) + le32Bytes(flags) + key + '\0' + value;
}

// The defaults describe a correct tag; count and size exist to make the footer state something
// untrue. They are 64 bits wide so that -1 stays apart from the 32-bit values a footer can hold.
struct TagSpec {
    quint32 version = 2000;
    QList<QByteArray> items;
    bool header = false;
    qint64 count = -1; // the item count the footer states; -1: the real count
    qint64 size = -1;  // the tag size the footer states; -1: the real size
};

// Puts the items between an optional header and the footer, which are blocks of 32 bytes with the
// same layout.
QByteArray apeTag(const TagSpec &spec)
{
    QByteArray body;
    for (const QByteArray &i : spec.items)
        body += i;
    // The stated size covers the items and the footer but not the header. One item "Title" with
    // "Hello" takes 19 bytes, so the size is 51 with or without a header.
    const quint32 size = spec.size >= 0 ? quint32(spec.size) : quint32(body.size() + 32);
    const quint32 count = spec.count >= 0 ? quint32(spec.count) : quint32(spec.items.size());
    const auto block = [&](quint32 flags) -> QByteArray {
        return QByteArray("APETAGEX") + le32Bytes(spec.version) + le32Bytes(size) + le32Bytes(count) + le32Bytes(flags)
               + QByteArray(8, '\0');
    };
    // Bit 31 says that the tag has a header and is set in both blocks; bit 29 marks the block that
    // is the header itself.
    const quint32 flags = spec.header ? 0x80000000u : 0;
    return (spec.header ? block(flags | 0x20000000u) : QByteArray()) + body + block(flags);
}

// Exactly 128 bytes: 3 + 30 + 30 + 30 + 4 + 30 + 1. Readers find this tag by its distance from the
// end of the file, so the length must not change.
QByteArray id3v1Tag()
{
    QByteArray t("TAG");
    t += QByteArray(30, 'T') + QByteArray(30, 'A') + QByteArray(30, 'L') + "1999" + QByteArray(30, 'C');
    t += char(12);
    return t;
}

// Stand-in audio: bytes that no tag reader would take for a tag.
QByteArray audioBytes(int n = 300)
{
    QByteArray a("MAC ");
    // Each byte is 7 more than the one before, modulo 256. The letters of "TAG" and "APETAGEX" do
    // not follow each other in such steps, so neither mark can appear by chance.
    for (int i = 0; a.size() < n; ++i)
        a += char(i * 7 + 1);
    return a;
}

class ApeTagTest : public ::testing::Test
{
protected:
    // The counter gives each call a new name, so a test can hold several files without one
    // replacing another.
    QString file(const QByteArray &bytes)
    {
        const QString p = dir.filePath(QStringLiteral("a%1.ape").arg(++counter));
        writeFile(p, bytes);
        return p;
    }
    QTemporaryDir dir;
    int counter = 0;
};

} // namespace

TEST_F(ApeTagTest, ReadsTextOfBothVersions)
{
    struct Case {
        const char *name;
        quint32 version;
        QByteArray key;
        QByteArray value;
        QString title;
    };
    // The keys vary in case as well, since a key must match however it is spelled. A value with
    // zero bytes needs its length given, because a plain literal would end at the first one.
    const Case cases[] = {
        {"version 1000 is ISO-8859-1", 1000, "Title", "Caf\xe9", QStringLiteral("Caf\u00e9")},
        {"version 2000 is UTF-8", 2000, "Title", "Caf\xc3\xa9", QStringLiteral("Caf\u00e9")},
        {"four-byte sequences", 2000, "TITLE", "Note \xf0\x9f\x8e\xb5", QStringLiteral("Note \U0001F3B5")},
        {"invalid UTF-8 reads whole as ISO-8859-1", 2000, "title", "Caf\xe9 au lait",
         QStringLiteral("Caf\u00e9 au lait")},
        {"zero fill and spaces are trimmed", 1000, "Title", QByteArray(" Song\0\0", 7), QStringLiteral("Song")},
    };
    for (const Case &c : cases) {
        // Behind an ID3v1 tag the footer no longer ends the file but stands 128 bytes earlier, and
        // has to be found there too.
        for (const bool withId3v1 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withId3v1 ? " before ID3v1" : ""));
            TagSpec spec{c.version, {apeItem(c.key, c.value), apeItem("Track", "7/12")}, c.version == 2000};
            const QString p = file(audioBytes() + apeTag(spec) + (withId3v1 ? id3v1Tag() : QByteArray()));
            ApeTag tag;
            ASSERT_TRUE(tag.readFile(p));
            EXPECT_TRUE(tag.present());
            EXPECT_EQ(tag.tagVersion(), int(c.version));
            EXPECT_EQ(tag.title(), c.title);
            // Of "7/12" only the number before the slash is the track.
            EXPECT_EQ(tag.track(), 7);
        }
    }
}

TEST_F(ApeTagTest, KnownKeysTrackAndLaterItems)
{
    TagSpec spec{1000,
                 {apeItem("ARTIST", "First"), apeItem("artist", "Second"), apeItem("Album", "A"),
                  apeItem("Track", "300"), apeItem("Year", "1999"), apeItem("Genre", "Jazz"), apeItem("Comment", "C"),
                  apeItem("Copyright", "(c)"), apeItem("Other", "x")}};
    ApeTag tag;
    ASSERT_TRUE(tag.readFile(file(audioBytes() + apeTag(spec))));
    // When a key comes twice, in whatever case, the later item gives the value.
    EXPECT_EQ(tag.artist(), QStringLiteral("Second"));
    EXPECT_EQ(tag.track(), 44); // the low byte of 300
    EXPECT_EQ(tag.album(), QStringLiteral("A"));
    EXPECT_EQ(tag.year(), QStringLiteral("1999"));
    EXPECT_EQ(tag.genre(), QStringLiteral("Jazz"));
    EXPECT_EQ(tag.comment(), QStringLiteral("C"));
    EXPECT_EQ(tag.copyright(), QStringLiteral("(c)"));
    // Both artist items and the unknown "Other" are kept in the list, not just those with a
    // getter.
    EXPECT_EQ(tag.items().size(), 9);

    // A file without a tag is read successfully and merely has none present. False is for a file
    // that cannot be read or, like the 5 bytes below, is too short.
    ApeTag none;
    ASSERT_TRUE(none.readFile(file(audioBytes())));
    EXPECT_FALSE(none.present());
    ApeTag tooShort;
    EXPECT_FALSE(tooShort.readFile(file("short")));
    EXPECT_FALSE(tooShort.readFile(dir.filePath(QStringLiteral("missing.ape"))));
}

TEST_F(ApeTagTest, LyingSizesEndReadingAndRefuseWriting)
{
    const QByteArray items = apeItem("Title", "One") + apeItem("Artist", "Two");
    struct Case {
        const char *name;
        TagSpec spec;
        int itemsRead;
        bool writable;
    };
    // What decides about writing is the stated tag size, since it tells where the tag begins. A
    // wrong item count or a broken item leaves that start known, so the tag can be replaced; a
    // size below 32 or beyond the file does not.
    const Case cases[] = {
        {"item count of 2^31", TagSpec{2000, {items}, false, qint64(1) << 31}, 2, true},
        {"tag size larger than the file", TagSpec{2000, {items}, false, -1, 100000}, 0, false},
        {"tag size below a footer", TagSpec{2000, {items}, false, -1, 4}, 0, false},
        {"value size past the end",
         TagSpec{2000, {apeItem("Title", "One") + le32Bytes(0x7FFFFFF0) + le32Bytes(0) + "Artist" + '\0' + "Two"}}, 1,
         true},
        {"key without its zero byte", TagSpec{2000, {le32Bytes(3) + le32Bytes(0) + "Title"}}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = audioBytes() + apeTag(c.spec);
        const QString p = file(bytes);
        ApeTag tag;
        ASSERT_TRUE(tag.readFile(p));
        // The footer was recognised, so the tag counts as present even where none of its items
        // could be read.
        EXPECT_TRUE(tag.present());
        EXPECT_EQ(tag.items().size(), c.itemsRead);
        tag.setGenre(QStringLiteral("Changed"));
        EXPECT_EQ(tag.writeFile(p), c.writable);
        if (!c.writable) {
            // A refusal has to come before the first byte is changed, for writing and removing
            // alike: cutting at a wrong start would take audio with it.
            EXPECT_EQ(readFile(p), bytes);
            EXPECT_FALSE(tag.removeFromFile(p));
            EXPECT_EQ(readFile(p), bytes);
        }
    }
}

TEST_F(ApeTagTest, WritesVersion1000WithoutHeaderForLatin1Values)
{
    const QString p = file(audioBytes());
    ApeTag tag;
    // Surrounding blanks and tabs are dropped, so five characters reach the file.
    tag.setTitle(QStringLiteral("  Hello\t"));
    ASSERT_TRUE(tag.writeFile(p)) << tag.errorString().toStdString();
    // One item "Title" (no zero byte after the value) and a footer; no header.
    const QByteArray expected = audioBytes() + apeTag(TagSpec{1000, {apeItem("Title", "Hello")}});
    EXPECT_EQ(readFile(p), expected);
    // 32 bytes of footer, 5 of key, 5 of value, and 9 for the two size and flag fields with the
    // zero byte.
    EXPECT_EQ(readFile(p).size() - audioBytes().size(), 32 + 5 + 5 + 9);

    ApeTag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.title(), QStringLiteral("Hello"));
    EXPECT_EQ(back.tagVersion(), 1000);

    // These characters have no ISO-8859-1 form, which makes the writer choose version 2000: UTF-8
    // values and a header in front.
    back.setTitle(QStringLiteral("\u65e5\u672c"));
    back.setTrack(5);
    ASSERT_TRUE(back.writeFile(p));
    const QByteArray utf8 =
        audioBytes()
        + apeTag(TagSpec{2000, {apeItem("Title", "\xe6\x97\xa5\xe6\x9c\xac"), apeItem("Track", "5")}, true});
    EXPECT_EQ(readFile(p), utf8);
    ApeTag again;
    ASSERT_TRUE(again.readFile(p));
    EXPECT_EQ(again.title(), QStringLiteral("\u65e5\u672c"));
    EXPECT_EQ(again.track(), 5);

    ASSERT_TRUE(again.removeFromFile(p));
    EXPECT_EQ(readFile(p), audioBytes());
    EXPECT_TRUE(again.removeFromFile(p)); // nothing to remove

    // A file too short to hold a footer in front of its ID3v1 tag gets the tag in front of it.
    const QString tiny = file("abc" + id3v1Tag());
    // The file has 3 + 128 = 131 bytes. A 32-byte footer before the ID3v1 tag would have to start
    // at 131 - 128 - 32 = -29, so looking for one must not read before the start of the file.
    ApeTag t;
    t.setTitle(QStringLiteral("Hello"));
    ASSERT_TRUE(t.writeFile(tiny));
    EXPECT_EQ(readFile(tiny), "abc" + apeTag(TagSpec{1000, {apeItem("Title", "Hello")}}) + id3v1Tag());
}

TEST_F(ApeTagTest, WriteKeepsOtherItemsLongValuesAndTheId3v1Tag)
{
    // 303 bytes, longer than the 250 characters the getter returns. The END is lost if the
    // shortened text is ever written back.
    const QByteArray longValue = QByteArray(300, 'x') + "END";
    const QByteArray binary("cover.jpg\0\xff\xd8\xff\x00\x01", 15);
    const QList<QByteArray> items{apeItem("Title", "Old"), apeItem("Comment", longValue),
                                  apeItem("Cover Art (Front)", binary, 2), apeItem("REPLAYGAIN_TRACK_GAIN", "-3 dB"),
                                  apeItem("Artist", "Zo\xc3\xab")};
    const QString p = file(audioBytes() + apeTag(TagSpec{2000, items, true}) + id3v1Tag());
    ApeTag tag;
    ASSERT_TRUE(tag.readFile(p));
    // Only the value handed out is cut; the item itself stays whole, as the comparison after the
    // write shows.
    EXPECT_EQ(tag.comment().size(), 250);
    tag.setTitle(QStringLiteral("New"));
    ASSERT_TRUE(tag.writeFile(p)) << tag.errorString().toStdString();

    // The kept UTF-8 "Zoë" needs version 2000; every other item is carried byte for byte in its
    // place, the long value whole.
    const QList<QByteArray> kept{apeItem("Title", "New"), items[1], items[2], items[3], items[4]};
    EXPECT_EQ(readFile(p), audioBytes() + apeTag(TagSpec{2000, kept, true}) + id3v1Tag());

    ApeTag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.title(), QStringLiteral("New"));
    EXPECT_EQ(back.artist(), QStringLiteral("Zo\u00eb"));
    // Once every value fits ISO-8859-1 the tag is written as version 1000, without a header.
    back.setComment(QStringLiteral("short"));
    back.setArtist(QStringLiteral("Plain"));
    ASSERT_TRUE(back.writeFile(p));
    // The cover holds bytes above 127 but is binary, so it does not force version 2000. Changed
    // items keep their place in the order, and the header goes with the version.
    const QList<QByteArray> latin{apeItem("Title", "New"), apeItem("Comment", "short"), items[2], items[3],
                                  apeItem("Artist", "Plain")};
    EXPECT_EQ(readFile(p), audioBytes() + apeTag(TagSpec{1000, latin}) + id3v1Tag());

    ASSERT_TRUE(back.removeFromFile(p));
    EXPECT_EQ(readFile(p), audioBytes() + id3v1Tag());
}

TEST_F(ApeTagTest, FailedWriteLeavesTheFileAlone)
{
    // A write that the system refuses half-way (here: a file size limit below the new size).
    const QByteArray bytes = audioBytes() + apeTag(TagSpec{1000, {apeItem("Title", "Old"), apeItem("X", "y")}})
                             + id3v1Tag();
    const QString limited = file(bytes);
    {
        // The file has 300 + 60 + 128 = 488 bytes, so the limit is 588, far too little for a
        // comment of 5000 characters. The limit is held in its own block so that it does not
        // hamper the rest of the test.
        FileSizeLimit limit(bytes.size() + 100);
        ApeTag big;
        ASSERT_TRUE(big.readFile(limited));
        big.setComment(QString(5000, QLatin1Char('c')));
        EXPECT_FALSE(big.writeFile(limited));
        EXPECT_FALSE(big.errorString().isEmpty());
    }
    // The old content must survive complete, with no half-written tag and no lost ID3v1 tag.
    EXPECT_EQ(readFile(limited), bytes);

    const QString p = dir.filePath(QStringLiteral("no-such-file.ape"));
    ApeTag tag;
    tag.setTitle(QStringLiteral("x"));
    // Writing a tag needs an existing file; it must not create one that would hold a tag and no
    // audio.
    EXPECT_FALSE(tag.writeFile(p));
    EXPECT_FALSE(QFile::exists(p));
    EXPECT_FALSE(tag.errorString().isEmpty());
}

TEST_F(ApeTagTest, MutagenReadsTheSameItemsAfterAWrite)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is not installed";
    for (const bool withId3v1 : {false, true}) {
        // The descriptor is 52 bytes and the header 24, as the descriptor itself states, and 2000
        // bytes of frame data follow. These have to agree for mutagen to accept the file as
        // Monkey's Audio.
        SCOPED_TRACE(withId3v1 ? "before an ID3v1 tag" : "at the end");
        // A Monkey's Audio 3.99 header (descriptor and header) and stand-in frames.
        const QByteArray audio = "MAC " + le16Bytes(3990) + le16Bytes(0) + le32Bytes(52) + le32Bytes(24) + le32Bytes(0)
                                 + le32Bytes(44) + le32Bytes(2000) + le32Bytes(0) + le32Bytes(0) + QByteArray(16, '\0')
                                 + le16Bytes(2000) + le16Bytes(0) + le32Bytes(73728) + le32Bytes(500) + le32Bytes(2)
                                 + le16Bytes(16) + le16Bytes(2) + le32Bytes(44100) + audioBytes(2000);
        const QString p = file(audio);
        runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.apev2 import APEv2, APEValue, BINARY
t = APEv2()
t["Title"] = "Caf\u00e9 \U0001F3B5"
t["Artist"] = "Someone"
t["Comment"] = "c" * 400
t["Track"] = "3/9"
t["Cover Art (Front)"] = APEValue(b"front.jpg\x00\xff\xd8\xff\xe0", BINARY)
t["MUSICBRAINZ_TRACKID"] = "0123"
t.save(sys.argv[1])
print("{}")
)PY"),
                   {p});
        if (withId3v1) // mutagen appends after an ID3v1 tag; put ours behind its tag
            writeFile(p, readFile(p) + id3v1Tag());
        const QJsonObject before = mutagenApe(p).value(QStringLiteral("items")).toObject();
        // The six items written above; a smaller number would mean that the comparison further
        // down proves less than it seems to.
        ASSERT_EQ(before.size(), 6);

        ApeTag tag;
        ASSERT_TRUE(tag.readFile(p));
        EXPECT_EQ(tag.title(), QStringLiteral("Caf\u00e9 \U0001F3B5"));
        EXPECT_EQ(tag.artist(), QStringLiteral("Someone"));
        EXPECT_EQ(tag.track(), 3);
        EXPECT_EQ(tag.comment(), QString(250, QLatin1Char('c')));
        tag.setArtist(QStringLiteral("Else"));
        ASSERT_TRUE(tag.writeFile(p)) << tag.errorString().toStdString();

        QJsonObject after = mutagenApe(p).value(QStringLiteral("items")).toObject();
        // The second element of an item's entry is its value in hexadecimal, which lets text and
        // binary items be compared alike.
        EXPECT_EQ(after.value(QStringLiteral("Artist")).toArray().at(1).toString(),
                  QString::fromLatin1(QByteArray("Else").toHex()));
        // The artist is the one item meant to differ. With it taken out of both sides the others
        // must be equal, including the 400-character comment of which the getter shows only 250.
        after.remove(QStringLiteral("Artist"));
        QJsonObject expected = before;
        expected.remove(QStringLiteral("Artist"));
        EXPECT_EQ(after, expected);
        const QByteArray content = readFile(p);
        EXPECT_TRUE(content.startsWith(audio));
        const QJsonObject info = runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.monkeysaudio import MonkeysAudio
f = MonkeysAudio(sys.argv[1])
print(json.dumps({"length": f.info.length, "title": str(f.tags["Title"])}))
)PY"),
                                            {p});
        // Two frames, of which the last has 500 blocks: 73728 + 500 = 74228 blocks at 44100 per
        // second, about 1.68 seconds. The same length after the write shows that the audio header
        // is still read correctly.
        EXPECT_NEAR(info.value(QStringLiteral("length")).toDouble(), (73728 + 500) / 44100.0, 1e-9);
        EXPECT_EQ(info.value(QStringLiteral("title")).toString(), QStringLiteral("Caf\u00e9 \U0001F3B5"));
        if (withId3v1) {
            EXPECT_TRUE(content.endsWith(id3v1Tag()));
        }
    }
}

TEST_F(ApeTagTest, MovingToVersion2000ReencodesKeptTextItems)
{
    const QByteArray binary("\x00\xe9\xff", 3);
    // A version 1000 tag with a known text, an unknown text and a binary item, each holding a byte
    // above 127. A change of version must treat the last one differently.
    const QString p = file(
        audioBytes()
        + apeTag(
            TagSpec{1000, {apeItem("Title", "Caf\xe9"), apeItem("Custom", "na\xefve"), apeItem("Blob", binary, 2)}}));
    ApeTag tag;
    ASSERT_TRUE(tag.readFile(p));
    EXPECT_EQ(tag.title(), QStringLiteral("Caf\u00e9"));
    // The only value that needs UTF-8. It turns the whole tag into version 2000, so the kept
    // ISO-8859-1 texts must be converted or they would read wrongly under the new version.
    tag.setArtist(QStringLiteral("\u65e5\u672c"));
    ASSERT_TRUE(tag.writeFile(p));
    // In the texts the byte e9 becomes c3 a9 and ef becomes c3 af, while the binary item keeps its
    // e9 as it is.
    const QList<QByteArray> utf8{apeItem("Title", "Caf\xc3\xa9"), apeItem("Custom", "na\xc3\xafve"),
                                 apeItem("Blob", binary, 2), apeItem("Artist", "\xe6\x97\xa5\xe6\x9c\xac")};
    EXPECT_EQ(readFile(p), audioBytes() + apeTag(TagSpec{2000, utf8, true}));
    ApeTag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.title(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(back.artist(), QStringLiteral("\u65e5\u672c"));
}

TEST_F(ApeTagTest, TagSizesBeyondAnyRealTagAreNotBelieved)
{
    // A (sparse) 70 MB file whose footer claims a 65 MB tag: no items are read, nothing is cut.
    const QString p = dir.filePath(QStringLiteral("big.ape"));
    // The file is large enough for the claimed 65 MB, so comparing the size with the file's length
    // is not enough to reject it; it takes an upper bound on the tag size.
    const QByteArray footer = apeTag(TagSpec{2000, {}, false, 1, 65 * 1024 * 1024});
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(70 * 1024 * 1024));
        // The footer must be the last thing in the file to be found, so it is appended after the
        // 70 MB.
        ASSERT_TRUE(f.seek(f.size()));
        ASSERT_EQ(f.write(footer), footer.size());
    }
    ApeTag tag;
    ASSERT_TRUE(tag.readFile(p));
    EXPECT_TRUE(tag.present());
    EXPECT_TRUE(tag.items().isEmpty());
    EXPECT_FALSE(tag.removeFromFile(p));
    // Removing by the stated size would have cut 65 MB from the end of the file.
    EXPECT_EQ(QFileInfo(p).size(), 70 * 1024 * 1024 + footer.size());
}

TEST_F(ApeTagTest, TheTagsOwnHeaderIsNotTakenForAnId3v1Tag)
{
    // A version 2000 tag exactly 131 bytes long (header, items, footer) puts the "TAG" of its header's
    // "APETAGEX" 128 bytes before the end of the file.
    const QByteArray value(131 - 32 - 32 - 8 - 6, 'v');
    const QByteArray tag = apeTag(TagSpec{2000, {apeItem("Title", value)}, true});
    // The test means something only at this length: the header starts 131 bytes before the end and
    // its "TAG" 3 bytes later, where an ID3v1 tag would begin.
    ASSERT_EQ(tag.size(), 131);
    const QString p = file(audioBytes() + tag);
    ApeTag read;
    ASSERT_TRUE(read.readFile(p));
    // Taking that mark for an ID3v1 tag would move the search for the footer into the audio, and
    // the tag would seem to be absent.
    EXPECT_TRUE(read.present());
    EXPECT_EQ(read.title(), QString::fromLatin1(value));
    read.setArtist(QStringLiteral("A"));
    ASSERT_TRUE(read.writeFile(p));
    // Both values fit ISO-8859-1, so the old header goes as well; a leftover of it would show
    // between audio and items.
    EXPECT_EQ(readFile(p), audioBytes() + apeTag(TagSpec{1000, {apeItem("Title", value), apeItem("Artist", "A")}}));
}

TEST_F(ApeTagTest, KnownKeysWithOtherFlagsKeepTheirTextAcrossWrites)
{
    // An "Artist" item flagged as binary is still read as the artist; a write that needs no UTF-8
    // for its own values keeps version 2000 for it, so the artist reads the same afterwards.
    const QByteArray artist = apeItem("Artist", "Zo\xc3\xab", 2);
    const QString p = file(audioBytes() + apeTag(TagSpec{2000, {artist}, true}));
    ApeTag tag;
    ASSERT_TRUE(tag.readFile(p));
    EXPECT_EQ(tag.artist(), QStringLiteral("Zo\u00eb"));
    tag.setTitle(QStringLiteral("Plain"));
    ASSERT_TRUE(tag.writeFile(p));
    // The artist keeps its flags and bytes, and the new title comes after it. Unlike a cover
    // picture, a binary item under a known key does hold the tag at version 2000, because its
    // bytes are read as text.
    EXPECT_EQ(readFile(p), audioBytes() + apeTag(TagSpec{2000, {artist, apeItem("Title", "Plain")}, true}));
    ApeTag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.artist(), QStringLiteral("Zo\u00eb"));
}
