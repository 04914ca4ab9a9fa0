/*
 * Checks how Id3v2Tag reads versions 2.2, 2.3 and 2.4 from hand-made bytes. A test joins frames
 * into a body, wraps it in a tag header and usually passes it through readTag, which adds filler
 * as audio and parses from memory. A second frame behind the one under test often shows that the
 * scan moved on by the right number of bytes. Damaged input must yield empty fields while frames
 * read before the damage keep their values.
 */
#include "id3fixtures.h"
#include "mutagencheck.h"
#include "tags/id3v2tag.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// Writes each UTF-16 unit low byte first, behind the mark FF FE if asked. No terminator is added,
// so callers append two zero bytes where a frame needs one.
QByteArray utf16le(const QString &s, bool bom = true)
{
    QByteArray b = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

// The high byte comes first. Encoding byte 2 means big-endian without a mark, so those callers
// pass false; encoding byte 1 needs the mark FE FF.
QByteArray utf16be(const QString &s, bool bom)
{
    QByteArray b = bom ? QByteArray("\xFE\xFF", 2) : QByteArray();
    for (QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xFF);
    }
    return b;
}

// Reads a tag followed by some audio bytes.
Id3v2Tag readTag(const QByteArray &tag, int audio = 100)
{
    Id3v2Tag t;
    const QByteArray file = tag + QByteArray(audio, '\x11');
    // A tag that is present but damaged still counts as read, so the callers with broken tags pass
    // this check too.
    EXPECT_TRUE(t.readBytes(file, file.size()));
    return t;
}

} // namespace

TEST(Id3v2Read, Version23AllFields)
{
    QByteArray body;
    body += id3Frame(3, "TIT2", latin1Text(QStringLiteral("  Title ")));
    body += id3Frame(3, "TPE1", latin1Text(QStringLiteral("Artist")));
    body += id3Frame(3, "TALB", latin1Text(QStringLiteral("Album")));
    body += id3Frame(3, "TRCK", latin1Text(QStringLiteral("3/12")));
    body += id3Frame(3, "TYER", latin1Text(QStringLiteral("1999")));
    body += id3Frame(3, "TCON", latin1Text(QStringLiteral("(17)Rock")));
    // A COMM frame holds the encoding byte, three language letters, a description ended by zero,
    // then the text. WXXX below has the same form without the language.
    body += id3Frame(3, "COMM", QByteArray("\0eng", 4) + "desc" + '\0' + "The comment");
    body += id3Frame(3, "TCOM", latin1Text(QStringLiteral("Composer")));
    body += id3Frame(3, "TENC", latin1Text(QStringLiteral("Encoder")));
    body += id3Frame(3, "TCOP", latin1Text(QStringLiteral("Copyright")));
    body += id3Frame(3, "TLAN", latin1Text(QStringLiteral("eng")));
    body += id3Frame(3, "WXXX", QByteArray("\0", 1) + "site" + '\0' + "http://example.org/");
    // A picture frame has no field here; it must be stepped over without disturbing the others.
    body += id3Frame(3, "APIC", QByteArray(300, '\x7F'));
    const QByteArray tag = id3Tag(3, body, 200);
    const Id3v2Tag t = readTag(tag);
    ASSERT_TRUE(t.present());
    EXPECT_EQ(t.tagVersion(), 3);
    // The size covers the ten-byte header, the frames and the 200 bytes of padding.
    EXPECT_EQ(t.tagSize(), tag.size());
    EXPECT_EQ(t.title(), QStringLiteral("Title"));
    EXPECT_EQ(t.artist(), QStringLiteral("Artist"));
    EXPECT_EQ(t.album(), QStringLiteral("Album"));
    EXPECT_EQ(t.track(), 3);
    EXPECT_EQ(t.trackText(), QStringLiteral("3/12"));
    EXPECT_EQ(t.year(), QStringLiteral("1999"));
    EXPECT_EQ(t.genre(), QStringLiteral("Rock"));
    EXPECT_EQ(t.comment(), QStringLiteral("The comment"));
    EXPECT_EQ(t.composer(), QStringLiteral("Composer"));
    EXPECT_EQ(t.encoder(), QStringLiteral("Encoder"));
    EXPECT_EQ(t.copyright(), QStringLiteral("Copyright"));
    EXPECT_EQ(t.language(), QStringLiteral("eng"));
    EXPECT_EQ(t.link(), QStringLiteral("http://example.org/"));
}

TEST(Id3v2Read, Version24SizesAreSynchsafe)
{
    // 201 is stored as 00 00 01 49; read as a plain number that is 329, which would run past the
    // artist frame.
    const QString longTitle(200, u'T'); // content of 201 bytes: the size bytes differ from a plain number
    QByteArray body = id3Frame(4, "TIT2", latin1Text(longTitle));
    body += id3Frame(4, "TPE1", latin1Text(QStringLiteral("After")));
    body += id3Frame(4, "TDRC", latin1Text(QStringLiteral("2003-05-01")));
    const Id3v2Tag t = readTag(id3Tag(4, body, 10));
    EXPECT_EQ(t.title(), longTitle);
    EXPECT_EQ(t.artist(), QStringLiteral("After"));
    EXPECT_EQ(t.year(), QStringLiteral("2003"));
}

TEST(Id3v2Read, Version24WithPlainSizesAsSomeWritersStoreThem)
{
    // A 201-byte title stored with a plain size (00 00 00 C9: a high bit, not synchsafe), and a
    // 256-byte one (00 00 01 00: synchsafe would say 128 and land inside the text).
    for (const int length : {200, 255}) {
        const QByteArray content = latin1Text(QString(length, u't'));
        // Built by hand because id3Frame writes synchsafe sizes for version 4. The artist frame
        // behind it is 6 bytes long, and sizes below 128 look the same in both forms, so it fits
        // either reading.
        QByteArray body = "TIT2" + be32(quint32(content.size())) + QByteArray(2, '\0') + content;
        body += id3Frame(4, "TPE1", latin1Text(QStringLiteral("After")));
        const Id3v2Tag t = readTag(id3Tag(4, body, 10));
        EXPECT_EQ(t.title(), QString(length, u't')) << length;
        EXPECT_EQ(t.artist(), QStringLiteral("After")) << length;
    }
}

TEST(Id3v2Read, Version22)
{
    QByteArray body = id3Frame(2, "TT2", latin1Text(QStringLiteral("Old title")));
    // Encoding byte 1, marked UTF-16 text and a two-byte terminator, which must not show up in the
    // artist.
    body += id3Frame(2, "TP1", QByteArray(1, '\1') + utf16le(u(u"\u00c5se")) + QByteArray(2, '\0'));
    body += id3Frame(2, "COM", QByteArray("\0eng", 4) + QByteArray(1, '\0') + "c22");
    // TOR is the original release year; it fills the year since the tag has no other year frame.
    body += id3Frame(2, "TOR", latin1Text(QStringLiteral("1970")));
    const Id3v2Tag t = readTag(id3Tag(2, body));
    EXPECT_EQ(t.tagVersion(), 2);
    EXPECT_EQ(t.title(), QStringLiteral("Old title"));
    EXPECT_EQ(t.artist(), u(u"\u00c5se"));
    EXPECT_EQ(t.comment(), QStringLiteral("c22"));
    EXPECT_EQ(t.year(), QStringLiteral("1970"));
}

TEST(Id3v2Read, TextEncodings)
{
    // The last two characters become FF 00 FF 01 in little-endian UTF-16. No unsynchronisation
    // flag is set, so the 00 after FF must not be removed.
    const QString text = u(u"Gr\u00fc\u00dfe \u263A \u00ff\u01ff");
    struct Case {
        const char *name;
        QByteArray content;
    };
    const Case cases[] = {
        {"utf-16 little-endian mark", QByteArray(1, '\1') + utf16le(text) + QByteArray(2, '\0')},
        {"utf-16 big-endian mark", QByteArray(1, '\1') + utf16be(text, true)},
        {"utf-16 big-endian", QByteArray(1, '\2') + utf16be(text, false) + QByteArray(2, '\0')},
        {"utf-8", QByteArray(1, '\3') + text.toUtf8() + '\0'},
    };
    for (const Case &c : cases) {
        // Encodings 2 and 3 belong to 2.4, but they are accepted in a 2.3 tag as well.
        for (int version : {3, 4}) {
            const Id3v2Tag t = readTag(id3Tag(version, id3Frame(version, "TIT2", c.content)));
            EXPECT_EQ(t.title(), text) << c.name << " v" << version;
        }
    }
    // ISO-8859-1
    EXPECT_EQ(readTag(id3Tag(3, id3Frame(3, "TIT2", QByteArray("\0Caf\xE9", 5)))).title(), u(u"Caf\u00e9"));
}

TEST(Id3v2Read, Utf16CommentWithDescriptionEndingInALatinCharacter)
{
    // The description "A" is 41 00 in UTF-16LE: its terminator is the aligned pair after it.
    const QByteArray content = QByteArray("\1eng", 4) + utf16le(QStringLiteral("A")) + QByteArray(2, '\0')
                               + utf16le(u(u"R\u00e9sum\u00e9"));
    // The bytes are 41 00 00 00, so a search for the first two zeros at any offset would stop one
    // byte early and shift the whole text. The search has to move in steps of two.
    const Id3v2Tag t = readTag(id3Tag(3, id3Frame(3, "COMM", content)));
    EXPECT_EQ(t.comment(), u(u"R\u00e9sum\u00e9"));
}

TEST(Id3v2Read, CommentWithoutDescriptionIsPreferred)
{
    QByteArray body = id3Frame(3, "COMM", QByteArray("\0eng", 4) + '\0' + "plain");
    // The described comment comes second, so simply keeping the last COMM frame would give the
    // wrong text.
    body += id3Frame(3, "COMM", QByteArray("\0eng", 4) + "iTunNORM" + '\0' + " 000001");
    EXPECT_EQ(readTag(id3Tag(3, body)).comment(), QStringLiteral("plain"));
    // A comment with a description is still used when there is no other.
    EXPECT_EQ(readTag(id3Tag(3, id3Frame(3, "COMM", QByteArray("\0eng", 4) + "d" + '\0' + "only"))).comment(),
              QStringLiteral("only"));
}

TEST(Id3v2Read, ExtendedHeaders)
{
    const QByteArray title = id3Frame(3, "TIT2", latin1Text(QStringLiteral("Behind")));
    // 2.3: size 6 (not counting itself), two flag bytes, four bytes of padding size.
    const QByteArray ext23 = be32(6) + QByteArray(6, '\0');
    // Flag 0x40 announces an extended header. It takes 4 + 6 = 10 bytes here; the scan must start
    // behind them, since zero bytes are no frame id.
    EXPECT_EQ(readTag(id3Tag(3, ext23 + title, 0, 0x40)).title(), QStringLiteral("Behind"));
    // 2.4: synchsafe size counting itself, one flag-count byte, one flag byte.
    const QByteArray ext24 = synchsafe(6) + QByteArray("\1\0", 2);
    // The 2.4 size counts its own four bytes, so 6 means two more bytes follow, not six.
    EXPECT_EQ(readTag(id3Tag(4, ext24 + id3Frame(4, "TIT2", latin1Text(QStringLiteral("Behind"))), 0, 0x40)).title(),
              QStringLiteral("Behind"));
    // An extended header larger than the tag: no fields, no crash.
    EXPECT_TRUE(readTag(id3Tag(3, be32(5000) + title, 0, 0x40)).title().isEmpty());
}

TEST(Id3v2Read, ExtendedHeaderFlagWithAFrameRightBehindTheHeader)
{
    // Some writers set the flag without writing an extended header: the frames that follow the
    // header are read when they cannot be an extended header. mutagen reads the same.
    const QByteArray title3 = id3Frame(3, "TIT2", latin1Text(QStringLiteral("Flagged")));
    const QByteArray title4 = id3Frame(4, "TIT2", latin1Text(QStringLiteral("Flagged")));
    const QByteArray artist3 = id3Frame(3, "TPE1", latin1Text(QStringLiteral("Next")));
    struct Case {
        const char *what;
        QByteArray tag;
        QString title;
    };
    // Taken as an extended header size, the letters "TIT2" give a number far larger than the tag,
    // which shows that a frame stands there instead.
    const QList<Case> cases{
        {"2.3, frame behind the header", id3Tag(3, title3 + artist3, 20, 0x40), QStringLiteral("Flagged")},
        {"2.4, frame behind the header", id3Tag(4, title4, 20, 0x40), QStringLiteral("Flagged")},
        {"2.4, real extended header", id3Tag(4, synchsafe(6) + QByteArray("\1\0", 2) + title4, 0, 0x40),
         QStringLiteral("Flagged")},
        // A frame header whose size runs past the tag is no frame: nothing is read.
        {"2.3, frame too large for the tag", id3Tag(3, "TIT2" + be32(5000) + QByteArray(20, '\0'), 0, 0x40), QString()},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const Id3v2Tag t = readTag(c.tag);
        EXPECT_EQ(t.title(), c.title) << c.what;
        // Without mutagen the reader's own results are still checked; only the comparison is left
        // out.
        if (!haveMutagen())
            continue;
        const QString path = dir.filePath(QStringLiteral("ext.mp3"));
        // Uses the same 100 filler bytes as readTag, so both readers see identical input.
        writeFile(path, c.tag + QByteArray(100, '\x11'));
        const QJsonObject seen = runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(json.dumps({"title": str(t["TIT2"]) if "TIT2" in t else ""}))
)PY"),
                                            {path});
        EXPECT_EQ(seen.value(QStringLiteral("title")).toString(), c.title) << c.what << " (mutagen)";
    }
}

TEST(Id3v2Read, Unsynchronisation)
{
    // The title ÿÿ is FF FF in ISO-8859-1; unsynchronised it is FF 00 FF 00.
    const QByteArray plain = id3Frame(3, "TIT2", QByteArray("\0\xFF\xFF", 3))
                             + id3Frame(3, "TPE1", latin1Text(QStringLiteral("Next")));
    QByteArray synced;
    // A zero goes in behind each FF over the whole body. The title frame still states size 3
    // although its content now takes 5 bytes, so the zeros must be removed before frames are
    // measured.
    for (char c : plain) {
        synced += c;
        if (quint8(c) == 0xFF)
            synced += '\0';
    }
    const Id3v2Tag t23 = readTag(id3Tag(3, synced, 0, 0x80));
    EXPECT_EQ(t23.title(), u(u"\u00ff\u00ff"));
    EXPECT_EQ(t23.artist(), QStringLiteral("Next"));

    // 2.4: per frame, with a data-length indicator of the content's real length.
    const QByteArray content = QByteArray("\0\xFF\0\xFF\0", 5);
    // The frame size is 4 + 5 = 9: the length indicator plus the content with its added zeros.
    // Flags 03 mark unsynchronisation and the indicator, which gives the real length 3. Unlike
    // 2.3, the size counts the stored bytes.
    QByteArray f = "TIT2" + synchsafe(4 + content.size()) + QByteArray("\0\x03", 2) + synchsafe(3) + content;
    f += id3Frame(4, "TPE1", latin1Text(QStringLiteral("Next")));
    const Id3v2Tag t24 = readTag(id3Tag(4, f));
    EXPECT_EQ(t24.title(), u(u"\u00ff\u00ff"));
    EXPECT_EQ(t24.artist(), QStringLiteral("Next"));
}

TEST(Id3v2Read, Genres)
{
    // A number in brackets, or a bare one, becomes its name, but text behind it wins: "(17)Hard
    // Stuff" gives "Hard Stuff". A doubled bracket stands for a literal one, and of several
    // numbers the first counts. 255 yields no genre, while the bare "300" has no name and stays as
    // text.
    const struct {
        const char *stored;
        const char *genre;
    } cases[] = {
        {"(17)", "Rock"},  {"(17)Rock", "Rock"}, {"(17)Hard Stuff", "Hard Stuff"}, {"(RX)", "Remix"},
        {"(CR)", "Cover"}, {"17", "Rock"},       {"Rock (live)", "Rock (live)"},   {"((Bracketed)", "(Bracketed)"},
        {"(255)", ""},     {"(4)(17)", "Disco"}, {"Trip-Hop", "Trip-Hop"},         {"300", "300"},
    };
    for (const auto &c : cases) {
        const Id3v2Tag t = readTag(id3Tag(3, id3Frame(3, "TCON", latin1Text(QString::fromLatin1(c.stored)))));
        EXPECT_EQ(t.genre(), QString::fromLatin1(c.genre)) << c.stored;
    }
}

TEST(Id3v2Read, TracksFallbacksAndLongFrames)
{
    // The number before the slash counts, with spaces around it ignored. 70000 does not fit in a
    // quint16 and must give 0, not the wrapped value 4464.
    const struct {
        const char *text;
        quint16 track;
    } tracks[] = {{"3/12", 3}, {"7", 7}, {"A1", 0}, {"-2", 0}, {"", 0}, {"70000", 0}, {" 4 /9", 4}};
    for (const auto &c : tracks) {
        const Id3v2Tag t = readTag(id3Tag(3, id3Frame(3, "TRCK", latin1Text(QString::fromLatin1(c.text)))));
        EXPECT_EQ(t.track(), c.track) << c.text;
    }

    // TIT1, TOPE and TOAL stand in for title, artist and album when the usual frames are absent.
    QByteArray body = id3Frame(3, "TIT1", latin1Text(QStringLiteral("Group")));
    body += id3Frame(3, "TOPE", latin1Text(QStringLiteral("Original artist")));
    body += id3Frame(3, "TOAL", latin1Text(QStringLiteral("Original album")));
    body += id3Frame(3, "TCOM", latin1Text(QString(600, u'c')));
    const Id3v2Tag t = readTag(id3Tag(3, body));
    EXPECT_EQ(t.title(), QStringLiteral("Group"));
    EXPECT_EQ(t.artist(), QStringLiteral("Original artist"));
    EXPECT_EQ(t.album(), QStringLiteral("Original album"));
    // The 600 characters are cut to 499.
    EXPECT_EQ(t.composer(), QString(499, u'c'));
}

TEST(Id3v2Read, FramesThatAreNotRead)
{
    QByteArray body = id3Frame(3, "TIT2", QByteArray("\0\0\0\x05xxxxx", 9), 0, 0x80); // compressed
    body += id3Frame(3, "TPE1", QByteArray("\x07junk", 5));                           // unknown encoding
    const Id3v2Tag t = readTag(id3Tag(3, body));
    // Content that cannot be decoded leaves its field empty; the raw bytes are not shown as text.
    EXPECT_TRUE(t.title().isEmpty());
    EXPECT_TRUE(t.artist().isEmpty());
}

TEST(Id3v2Read, LyingSizes)
{
    const QByteArray title = id3Frame(3, "TIT2", latin1Text(QStringLiteral("T")));
    // A frame whose size runs past the tag ends the scan.
    QByteArray bad = "TPE1" + be32(0x7FFFFFF0) + QByteArray(2, '\0') + "\0x";
    Id3v2Tag t = readTag(id3Tag(3, title + bad + title));
    // The title before the bad frame is kept. The size gives no usable place to continue from, so
    // nothing behind it is read.
    EXPECT_EQ(t.title(), QStringLiteral("T"));
    EXPECT_TRUE(t.artist().isEmpty());
    // Negative when read as a signed number.
    bad = "TPE1" + be32(0xFFFFFFFF) + QByteArray(2, '\0');
    // Taken as -1, this size would pass a check that only asks whether it is at most the bytes
    // left.
    EXPECT_EQ(readTag(id3Tag(3, title + bad)).title(), QStringLiteral("T"));
    // A frame of size 0 is skipped, the scan goes on.
    t = readTag(id3Tag(3, "TXXX" + be32(0) + QByteArray(2, '\0') + title));
    EXPECT_EQ(t.title(), QStringLiteral("T"));
    // A tag larger than the file: present, size 0, nothing read.
    QByteArray huge = id3Tag(3, title);
    // Bytes 6 to 9 of the header hold the tag size, here set to 100000 for a file of 22 + 10 = 32
    // bytes.
    huge.replace(6, 4, synchsafe(100000));
    t = readTag(huge, 10);
    EXPECT_TRUE(t.present());
    EXPECT_EQ(t.tagSize(), 0);
    EXPECT_TRUE(t.title().isEmpty());
    // A file cut inside its tag.
    const QByteArray whole = id3Tag(3, title + title, 50);
    Id3v2Tag cut;
    // 15 bytes are the whole header and half of the first frame's header, while the tag claims 84
    // bytes in all.
    EXPECT_TRUE(cut.readBytes(whole.left(15), 15));
    EXPECT_EQ(cut.tagSize(), 0);
    // An unreadable version is present but yields nothing.
    t = readTag(id3Tag(5, title));
    EXPECT_TRUE(t.present());
    EXPECT_EQ(t.tagVersion(), 5);
    EXPECT_TRUE(t.title().isEmpty());
}

TEST(Id3v2Read, ShortAndMissingFiles)
{
    QTemporaryDir dir;
    for (int n = 0; n <= 10; ++n) {
        const QString p = dir.filePath(QStringLiteral("f%1").arg(n));
        // The length 10 is given because the literal contains zeros. All ten bytes form a complete
        // 2.3 header of size 0, which is a present but empty tag; any shorter piece makes readFile
        // fail.
        writeFile(p, QByteArray("ID3\3\0\0\0\0\0\0", 10).left(n));
        Id3v2Tag t;
        EXPECT_EQ(t.readFile(p), n == 10) << n;
        EXPECT_EQ(t.present(), n == 10) << n;
    }
    Id3v2Tag t;
    EXPECT_FALSE(t.readFile(dir.filePath(QStringLiteral("missing"))));
}
