#include "id3fixtures.h"
#include "mp3tools.h"
#include "tagbytes.h"
#include "tags/apetag.h"
#include "tags/mpegaudiofile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// One MPEG 1 Layer III frame header: 128 kbit/s, 44100 Hz, unpadded (417 bytes), stereo.
QByteArray header(quint8 b1 = 0xFB, quint8 b2 = 0x90, quint8 b3 = 0x00)
{
    QByteArray h(4, '\0');
    h[0] = char(0xFF);
    h[1] = char(b1);
    h[2] = char(b2);
    h[3] = char(b3);
    return h;
}

// `count` frames of `size` bytes with the given header, filled with 0x55.
QByteArray frames(int count, const QByteArray &h = header(), int size = 417)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += h + QByteArray(size - 4, '\x55');
    return out;
}

// A frame whose Xing/VBRI header stands at `offset` (36 for MPEG 1 stereo).
QByteArray vbrFrame(const QByteArray &vbrHeader, int offset = 36)
{
    QByteArray f = header() + QByteArray(413, '\0');
    f.replace(offset, vbrHeader.size(), vbrHeader);
    return f;
}

QByteArray xing(const char *magic, quint32 flags, quint32 frameCount, quint32 byteCount, const QByteArray &encoder)
{
    QByteArray x = QByteArray(magic) + be32(flags);
    if (flags & 1)
        x += be32(frameCount);
    if (flags & 2)
        x += be32(byteCount);
    if (flags & 4)
        x += QByteArray(100, '\x01');
    if (flags & 8)
        x += be32(77);
    return x + encoder;
}

// An APE tag of one "Title" item, with a header in front of the items when `withHeader`.
QByteArray apeTagBytes(const QByteArray &title, bool withHeader)
{
    const QByteArray item = le32Bytes(quint32(title.size())) + le32Bytes(0) + "Title" + '\0' + title;
    ApeFooter footer;
    footer.version = 2000;
    footer.tagSize = quint32(item.size() + ApeFooter::kSize);
    footer.itemCount = 1;
    footer.flags = withHeader ? ApeFooter::kHasHeader : 0;
    return (withHeader ? footer.serialize(true) : QByteArray()) + item + footer.serialize(false);
}

MpegAudioFile analyse(const QByteArray &file)
{
    MpegAudioFile m;
    EXPECT_TRUE(m.readBytes(file));
    return m;
}

} // namespace

TEST(MpegFrameHeader, TablesAndTests)
{
    MpegFrame f;
    decodeFrameHeader(reinterpret_cast<const quint8 *>(header().constData()), f);
    EXPECT_EQ(f.versionIndex, 3);
    EXPECT_EQ(f.layerIndex, 1);
    EXPECT_FALSE(f.crcProtected);
    EXPECT_EQ(tableBitRate(f), 128);
    EXPECT_EQ(tableSampleRate(f), 44100);
    EXPECT_EQ(frameLength(f), 417);
    f.padded = true;
    EXPECT_EQ(frameLength(f), 418);

    const struct {
        quint8 b1, b2, b3;
        bool valid;
        const char *why;
    } cases[] = {
        {0xFB, 0x90, 0x00, true, "MPEG 1 Layer III"},   {0xEB, 0x90, 0x00, false, "reserved version"},
        {0xF9, 0x90, 0x00, false, "reserved layer"},    {0xFB, 0x00, 0x00, false, "free format"},
        {0xFB, 0xF0, 0x00, false, "bit-rate index 15"}, {0xFB, 0x9C, 0x00, false, "sample-rate index 3"},
        {0xFB, 0x90, 0x02, false, "emphasis 2"},        {0xE3, 0x90, 0x00, true, "MPEG 2.5 Layer III"},
    };
    for (const auto &c : cases) {
        const QByteArray h = header(c.b1, c.b2, c.b3);
        EXPECT_EQ(isFrameHeader(reinterpret_cast<const quint8 *>(h.constData())), c.valid) << c.why;
    }

    EXPECT_EQ(mpegVersionName(0), QStringLiteral("MPEG 2.5"));
    EXPECT_EQ(mpegLayerName(3), QStringLiteral("Layer I"));
    EXPECT_EQ(channelModeName(4), QStringLiteral("Unknown"));
    EXPECT_EQ(emphasisName(3), QStringLiteral("CCIT J.17"));
    EXPECT_EQ(mpegEncoderName(7), QStringLiteral("QDesign"));
    EXPECT_TRUE(mpegEncoderName(8).isEmpty());
    EXPECT_TRUE(mpegVersionName(-1).isEmpty());

    const MpegAudioFile empty;
    EXPECT_EQ(mpegVersionName(empty.version()), QStringLiteral("MPEG ?"));
    EXPECT_EQ(channelModeName(empty.channelMode()), QStringLiteral("Unknown"));
    EXPECT_EQ(emphasisName(empty.emphasis()), QStringLiteral("Unknown"));
}

TEST(MpegAudio, ConstantBitRateStream)
{
    // Garbage with a false header whose successor is not a header, then 100 real frames, an ID3v1 tag.
    const QByteArray lead = QByteArray(10, '\x55') + header() + QByteArray(20, '\x55');
    const QByteArray file = lead + frames(100) + id3v1Record("t", "", 0);
    const MpegAudioFile m = analyse(file);
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.frame().position, lead.size());
    EXPECT_EQ(m.bitRate(), 128);
    EXPECT_EQ(m.frameCount(), 100);
    EXPECT_DOUBLE_EQ(m.duration(), 100 * 417 * 8.0 / 128000.0);
    EXPECT_FALSE(m.vbr().present);
    EXPECT_TRUE(m.id3v1().present());
    EXPECT_EQ(m.fileLength(), file.size());
}

TEST(MpegAudio, TagsAtTheEndAreNotAudio)
{
    // A stream without a Xing/Info header takes its length from the bytes between the tags: every
    // arrangement of ID3v1 and APE tags gives the untagged stream's frame count and duration.
    const QByteArray v1 = id3v1Record("t", "", 0);
    const QByteArray ape = apeTagBytes(QByteArray(600, 'x'), true); // longer than a frame
    const struct {
        const char *name;
        QByteArray tail;
    } cases[] = {
        {"none", {}},
        {"ID3v1", v1},
        {"APE with header", ape},
        {"APE without header", apeTagBytes("x", false)},
        {"APE, then ID3v1", ape + v1},
        {"ID3v1, then APE", v1 + ape},
        {"two APE tags, then ID3v1", apeTagBytes("y", false) + ape + v1},
    };
    const QByteArray stream = frames(100);
    for (const auto &c : cases) {
        const QByteArray file = stream + c.tail;
        const MpegAudioFile m = analyse(file);
        ASSERT_TRUE(m.isValid()) << c.name;
        EXPECT_EQ(m.audioEnd(), stream.size()) << c.name;
        EXPECT_EQ(m.frameCount(), 100) << c.name;
        EXPECT_DOUBLE_EQ(m.duration(), 100 * 417 * 8.0 / 128000.0) << c.name;
    }
    // A footer that claims more bytes than the file holds is not a tag: the bytes count as audio.
    QByteArray bogus = apeTagBytes("x", false);
    bogus.replace(bogus.size() - 20, 4, le32Bytes(1'000'000));
    EXPECT_EQ(analyse(stream + bogus).audioEnd(), stream.size() + bogus.size());
}

TEST(MpegAudio, StreamsThatAreNeverFound)
{
    EXPECT_FALSE(analyse(frames(50, header(0xFB, 0x00))).isValid());      // free format
    EXPECT_FALSE(analyse(frames(50, header(0xEB, 0x90), 417)).isValid()); // reserved version
    const MpegAudioFile m = analyse(QByteArray(5000, '\0'));
    EXPECT_FALSE(m.frame().found);
    EXPECT_EQ(m.fileLength(), 0); // back to the empty state
    // 0.05 s is too short to be valid.
    const MpegAudioFile shortStream = analyse(frames(2));
    EXPECT_TRUE(shortStream.frame().found);
    EXPECT_FALSE(shortStream.isValid());
}

TEST(MpegAudio, MiddleBlock)
{
    // No header in the first block; the middle block (at (length - tag) / 2) holds the stream.
    const QByteArray file = QByteArray(8000, '\0') + frames(30);
    const MpegAudioFile m = analyse(file);
    ASSERT_TRUE(m.frame().found);
    const qint64 middle = file.size() / 2; // inside the frames: the next frame start is the position
    ASSERT_GT(middle, 8000);
    EXPECT_EQ(m.frame().position, (417 - (middle - 8000) % 417) % 417);
    EXPECT_DOUBLE_EQ(m.duration(), double(file.size() - m.frame().position) / 128 / 1000 * 8);
}

TEST(MpegAudio, XingHeadersFollowTheirFlags)
{
    // All four fields present: counts, table of contents, quality, then the LAME text.
    MpegAudioFile m = analyse(vbrFrame(xing("Xing", 15, 1000, 1000 * 300, "LAME3.99r")) + frames(40));
    ASSERT_TRUE(m.vbr().present);
    EXPECT_EQ(m.vbr().kind, QByteArray("Xing"));
    EXPECT_EQ(m.frameCount(), 1000);
    EXPECT_EQ(m.vbr().byteCount, 300000);
    EXPECT_EQ(m.vbr().quality, 77);
    EXPECT_EQ(m.vbr().encoderText, QByteArray("LAME3.99"));
    EXPECT_EQ(m.bitRate(), int(std::nearbyint(300.0 * 44100 / 144 / 1000)));
    EXPECT_DOUBLE_EQ(m.duration(), 144.0 * 1000 * 8 / 44100);
    EXPECT_EQ(m.encoderId(), 3);
    EXPECT_EQ(m.encoderText(), QStringLiteral("LAME 3.99"));

    // Only the byte count: it follows the flags directly, the frame count stays 0.
    m = analyse(vbrFrame(xing("Xing", 2, 0, 5555, "")) + frames(40));
    EXPECT_EQ(m.vbr().frameCount, 0);
    EXPECT_EQ(m.vbr().byteCount, 5555);
    EXPECT_EQ(m.frameCount(), 0);
    EXPECT_EQ(m.bitRate(), 128); // no frame count: the table rate
    EXPECT_EQ(m.encoderId(), 1);

    // An Info header (constant bit rate) is read like a Xing header; its rate is the frame's.
    m = analyse(vbrFrame(xing("Info", 3, 41, 41 * 420, "")) + frames(40));
    EXPECT_EQ(m.vbr().kind, QByteArray("Info"));
    EXPECT_EQ(m.frameCount(), 41);
    EXPECT_EQ(m.bitRate(), 128);
}

TEST(MpegAudio, VbriOnlyAtTheXingOffset)
{
    QByteArray vbri = QByteArray("VBRI") + QByteArray(5, '\0') + char(60) + be32(200000) + be32(500);
    MpegAudioFile m = analyse(vbrFrame(vbri) + frames(40));
    ASSERT_TRUE(m.vbr().present);
    EXPECT_EQ(m.vbr().kind, QByteArray("VBRI"));
    EXPECT_EQ(m.vbr().quality, 60);
    EXPECT_EQ(m.frameCount(), 500);
    EXPECT_EQ(m.encoderId(), 2);
    m = analyse(vbrFrame(vbri, 40) + frames(40));
    EXPECT_FALSE(m.vbr().present);
}

TEST(MpegAudio, EndEncoderText)
{
    const struct {
        QByteArray tail;
        const char *text;
    } cases[] = {
        {"LAME3.90", "LAME 3.90"},
        {"LAME3x90", "LAME"},
        {"GOGO", "GoGo"},
    };
    for (const auto &c : cases) {
        const QByteArray file = frames(60) + c.tail + QByteArray(20, '\0');
        const MpegAudioFile m = analyse(file);
        EXPECT_EQ(m.encoderText(), QString::fromLatin1(c.text)) << c.tail.constData();
    }
    EXPECT_EQ(findEndEncoderText(QByteArray("LAME"), 100), QByteArray());
    EXPECT_EQ(findEndEncoderText(QByteArray("LAME3.97"), 100), QByteArray("LAME3.97"));
}

TEST(MpegAudio, TinyAndTruncatedFiles)
{
    for (int n = 0; n <= 10; ++n) {
        MpegAudioFile m;
        EXPECT_EQ(m.readBytes(frames(1).left(n)), n == 10) << n;
        EXPECT_FALSE(m.isValid());
    }
    QTemporaryDir dir;
    MpegAudioFile m;
    EXPECT_FALSE(m.readFile(dir.filePath(QStringLiteral("missing.mp3"))));
    // A tag that claims more than the file: the search starts at 0.
    QByteArray lying = id3Tag(3, QByteArray());
    lying.replace(6, 4, synchsafe(1000000));
    m = analyse(lying + frames(40));
    EXPECT_TRUE(m.isValid());
    EXPECT_EQ(m.id3v2().tagSize(), 0);
}

TEST(MpegAudio, TwoId3v2TagsInARow)
{
    // A writer put a new tag in front of the old one. The second tag is large (a picture, say), so
    // neither the block behind the first tag nor the middle block reaches the frames.
    const QByteArray first = id3Tag(3, id3Frame(3, "TIT2", latin1Text(QStringLiteral("First"))), 100);
    const QByteArray second = id3Tag(4, id3Frame(4, "TIT2", latin1Text(QStringLiteral("Second"))), 30000, 0x10) + "3DI"
                              + QByteArray(7, '\0'); // with a footer
    const QByteArray file = first + second + vbrFrame(xing("Xing", 3, 40, 40 * 417, "LAME3.99r")) + frames(39);
    const MpegAudioFile m = analyse(file);
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.audioStart(), first.size() + second.size());
    EXPECT_EQ(m.frame().position, 0);
    EXPECT_TRUE(m.vbr().present);
    EXPECT_EQ(m.frameCount(), 40);
    EXPECT_EQ(m.id3v2().title(), QStringLiteral("First")); // the first tag is the file's tag
    EXPECT_EQ(m.id3v2().tagSize(), first.size());

    // A second tag that claims to run past the file is not skipped.
    const QByteArray lying = first + id3Tag(3, QByteArray(), 0).left(6) + synchsafe(1 << 20) + frames(40);
    const MpegAudioFile l = analyse(lying);
    EXPECT_EQ(l.audioStart(), first.size());
    EXPECT_TRUE(l.isValid());
    EXPECT_EQ(l.frame().position, 10);
}

TEST(MpegAudio, RealFileWithTwoTagsAgreesWithMutagen)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString p = makeMp3(dir.path(), QStringLiteral("vbr.mp3"), {QStringLiteral("-V"), QStringLiteral("2")}, 2.0);
    ASSERT_FALSE(p.isEmpty());
    // Two tags by mutagen, the newer one (with a picture) put in front of the older one.
    ASSERT_EQ(runPython(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, APIC
def tag(path, title, picture):
    t = ID3()
    t.add(TIT2(encoding=3, text=[title]))
    t.add(TPE1(encoding=1, text=["Artist"]))
    if picture:
        t.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\x89PNG" + bytes(20000)))
    t.save(path, v1=0)
tag(sys.argv[1], "Older", True)
open(sys.argv[1] + ".new", "wb").close()
tag(sys.argv[1] + ".new", "Newer", False)
new = open(sys.argv[1] + ".new", "rb").read()
old = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(new + old)
)PY"),
                        {p})
                  .exitCode,
              0);
    const RunResult ref = runPython(QStringLiteral(R"PY(
import sys
from mutagen.mp3 import MP3
f = MP3(sys.argv[1])
print(f.info.length, f.info.sample_rate, f.tags["TIT2"])
)PY"),
                                    {p});
    const QList<QByteArray> seen = ref.out.trimmed().split(' ');
    ASSERT_EQ(seen.size(), 3) << ref.err.constData();
    MpegAudioFile m;
    ASSERT_TRUE(m.readFile(p));
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.vbr().kind, QByteArray("Xing"));
    EXPECT_NEAR(m.duration(), seen[0].toDouble(), 0.1); // mutagen leaves out the encoder delay
    EXPECT_EQ(int(m.sampleRate()), seen[1].toInt());
    EXPECT_EQ(m.id3v2().title(), QString::fromUtf8(seen[2]));
    EXPECT_EQ(m.id3v2().title(), QStringLiteral("Newer"));
}

TEST(MpegAudio, RealFilesFromLame)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const struct {
        const char *name;
        QStringList args;
        const char *channels;
        quint8 version, mode;
        int sampleRate;
        const char *kind;
    } cases[] = {
        {"cbr.mp3", {QStringLiteral("-b"), QStringLiteral("128")}, "2", 3, 1, 44100, "Info"},
        {"vbr.mp3", {QStringLiteral("-V"), QStringLiteral("2")}, "2", 3, 1, 44100, "Xing"},
        {"mono22.mp3",
         {QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-b"), QStringLiteral("64"),
          QStringLiteral("--resample"), QStringLiteral("22.05")},
         "1",
         2,
         3,
         22050,
         "Info"},
        {"notag8k.mp3",
         {QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("--resample"),
          QStringLiteral("8")},
         "1",
         0,
         3,
         8000,
         ""},
    };
    for (const auto &c : cases) {
        const QString p = makeMp3(dir.path(), QString::fromLatin1(c.name), c.args, 2.0,
                                  QString::fromLatin1(c.channels));
        ASSERT_FALSE(p.isEmpty()) << c.name;
        // Tagged by mutagen: the stream must be found behind the ID3v2 tag.
        ASSERT_EQ(runPython(QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TIT2\nt = ID3()\n"
                                           "t.add(TIT2(encoding=3, text=['x']))\nt.save(sys.argv[1], v1=2)\n"),
                            {p})
                      .exitCode,
                  0);
        const RunResult info = runPython(QStringLiteral("import sys\nfrom mutagen.mp3 import MP3\n"
                                                        "i = MP3(sys.argv[1]).info\nprint(i.length, i.sample_rate)\n"),
                                         {p});
        const QList<QByteArray> ref = info.out.trimmed().split(' ');
        ASSERT_EQ(ref.size(), 2) << info.err.constData();
        MpegAudioFile m;
        ASSERT_TRUE(m.readFile(p)) << c.name;
        ASSERT_TRUE(m.isValid()) << c.name;
        EXPECT_EQ(m.version(), c.version) << c.name;
        EXPECT_EQ(m.channelMode(), c.mode) << c.name;
        EXPECT_EQ(m.sampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(int(m.sampleRate()), ref[1].toInt()) << c.name;
        EXPECT_NEAR(m.duration(), ref[0].toDouble(), 0.1) << c.name;
        EXPECT_EQ(m.vbr().kind, QByteArray(c.kind)) << c.name;
        EXPECT_TRUE(m.id3v2().present());
        EXPECT_TRUE(m.id3v1().present());
        if (QByteArray(c.kind).isEmpty()) {
            EXPECT_EQ(m.bitRate(), 16) << c.name;
        } else {
            EXPECT_EQ(m.encoderId(), 3) << c.name;
            EXPECT_TRUE(m.encoderText().startsWith(QStringLiteral("LAME 3."))) << c.name;
        }
    }
}
