/*
 * Compares the ID3v2 and ID3v1 readers with tags written by mutagen into a real MP3. One untagged
 * file is encoded once, and its bytes are copied anew for each version and encoding pair. A Python
 * script tags the copy, then both readers open that same file and their fields are checked against
 * the script's values.
 */
#include "id3fixtures.h"
#include "mp3tools.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// Tags a file with mutagen: ID3v2 in the given version with the given encoding, and an ID3v1 tag.
const char *const kTagScript = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TYER, TDRC, TCON, COMM, TCOM, TENC, TCOP, TLAN, WXXX, APIC, Encoding
path, version, enc = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
t = ID3()
e = Encoding(enc)
t.add(TIT2(encoding=e, text=["Gr\u00fc\u00dfe ? Title" if enc == 0 else "Gr\u00fc\u00dfe \u263a Title"]))
t.add(TPE1(encoding=e, text=["Artist \u00c5"]))
t.add(TALB(encoding=e, text=["Album"]))
t.add(TRCK(encoding=e, text=["4/11"]))
t.add(TDRC(encoding=e, text=["2003-05-01"]))
t.add(TCON(encoding=e, text=["(17)"]))
t.add(COMM(encoding=e, lang="eng", desc="", text=["A comment \u00e9"]))
t.add(COMM(encoding=e, lang="eng", desc="iTunNORM", text=[" 0000"]))
t.add(TCOM(encoding=e, text=["Composer"]))
t.add(TENC(encoding=e, text=["Encoded by"]))
t.add(TCOP(encoding=e, text=["(c) someone"]))
t.add(TLAN(encoding=e, text=["eng"]))
t.add(WXXX(encoding=e, desc="home", url="http://example.org/x"))
t.add(APIC(encoding=e, mime="image/png", type=3, desc="cover", data=b"\x89PNG" + bytes(range(256)) * 4))
if version == 3:
    t.update_to_v23()
t.save(path, v1=2, v2_version=version)
)PY";

} // namespace

TEST(Id3RealFiles, TagsWrittenByMutagenReadAsMutagenReadsThem)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString source = makeMp3(dir.path(), QStringLiteral("plain.mp3"),
                                   {QStringLiteral("-b"), QStringLiteral("128")});
    ASSERT_FALSE(source.isEmpty());
    const QByteArray audio = readFile(source);

    // UTF-16 without a mark (2) and UTF-8 (3) came with ID3v2.4, so version 3 is paired only with
    // 1 and 0.
    const struct {
        int version;
        int encoding;
    } cases[] = {{4, 3}, {4, 1}, {4, 2}, {4, 0}, {3, 1}, {3, 0}};
    for (const auto &c : cases) {
        const QString p = dir.filePath(QStringLiteral("t%1%2.mp3").arg(c.version).arg(c.encoding));
        writeFile(p, audio);
        ASSERT_EQ(runPython(QString::fromUtf8(kTagScript), {p, QString::number(c.version), QString::number(c.encoding)})
                      .exitCode,
                  0);
        // U+263A has no ISO-8859-1 code, so the script writes a question mark in its place for
        // encoding 0.
        const bool latin1 = c.encoding == 0;
        Id3v2Tag t;
        ASSERT_TRUE(t.readFile(p));
        ASSERT_TRUE(t.present());
        EXPECT_EQ(t.tagVersion(), c.version);
        EXPECT_EQ(t.title(), latin1 ? u(u"Gr\u00fc\u00dfe ? Title") : u(u"Gr\u00fc\u00dfe \u263a Title"));
        EXPECT_EQ(t.artist(), u(u"Artist \u00c5"));
        EXPECT_EQ(t.album(), QStringLiteral("Album"));
        EXPECT_EQ(t.track(), 4);
        EXPECT_EQ(t.trackText(), QStringLiteral("4/11"));
        // The script stores the full date 2003-05-01; only the year is expected, also after the
        // conversion to 2.3.
        EXPECT_EQ(t.year(), QStringLiteral("2003"));
        EXPECT_EQ(t.genre(), QStringLiteral("Rock"));
        // The script adds two COMM frames; the one with an empty description must win over
        // iTunNORM.
        EXPECT_EQ(t.comment(), u(u"A comment \u00e9"));
        EXPECT_EQ(t.composer(), QStringLiteral("Composer"));
        EXPECT_EQ(t.encoder(), QStringLiteral("Encoded by"));
        EXPECT_EQ(t.copyright(), QStringLiteral("(c) someone"));
        EXPECT_EQ(t.language(), QStringLiteral("eng"));
        EXPECT_EQ(t.link(), QStringLiteral("http://example.org/x"));
        const QByteArray bytes = readFile(p);
        // Holds only if tagSize() counts the header and any padding as well as the frames.
        EXPECT_EQ(bytes.mid(t.tagSize(), 4), audio.left(4)) << "the audio begins behind the tag";

        Id3v1Tag v1;
        ASSERT_TRUE(v1.readFile(p));
        ASSERT_TRUE(v1.present());
        // ID3v1 text is ISO-8859-1 whatever the ID3v2 encoding was, so the question mark is
        // expected in every case.
        EXPECT_EQ(v1.title(), u(u"Gr\u00fc\u00dfe ? Title"));
        EXPECT_EQ(v1.artist(), u(u"Artist \u00c5"));
        // ID3v1 keeps the track as one byte, so "4/11" is reduced to 4.
        EXPECT_EQ(v1.track(), 4);
        EXPECT_EQ(v1.genreName(), QStringLiteral("Rock"));
        EXPECT_EQ(v1.year(), QStringLiteral("2003"));
    }
}
