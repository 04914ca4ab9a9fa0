#include "id3fixtures.h"
#include "mp3tools.h"
#include "tags/mpegaudio.h"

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

TMPEGaudio analyse(const QByteArray &file)
{
    TMPEGaudio m;
    EXPECT_TRUE(m.ReadBytes(file));
    return m;
}

} // namespace

TEST(MpegFrameHeader, TablesAndTests)
{
    MpegFrame f;
    DecodeFrameHeader(reinterpret_cast<const quint8 *>(header().constData()), f);
    EXPECT_EQ(f.VersionIndex, 3);
    EXPECT_EQ(f.LayerIndex, 1);
    EXPECT_FALSE(f.CrcProtected);
    EXPECT_EQ(TableBitRate(f), 128);
    EXPECT_EQ(TableSampleRate(f), 44100);
    EXPECT_EQ(FrameLength(f), 417);
    f.Padded = true;
    EXPECT_EQ(FrameLength(f), 418);

    const struct {
        quint8 b1, b2, b3;
        bool valid;
        const char *why;
    } cases[] = {
        {0xFB, 0x90, 0x00, true, "MPEG 1 Layer III"},
        {0xEB, 0x90, 0x00, false, "reserved version"},
        {0xF9, 0x90, 0x00, false, "reserved layer"},
        {0xFB, 0x00, 0x00, false, "free format"},
        {0xFB, 0xF0, 0x00, false, "bit-rate index 15"},
        {0xFB, 0x9C, 0x00, false, "sample-rate index 3"},
        {0xFB, 0x90, 0x02, false, "emphasis 2"},
        {0xE3, 0x90, 0x00, true, "MPEG 2.5 Layer III"},
    };
    for (const auto &c : cases) {
        const QByteArray h = header(c.b1, c.b2, c.b3);
        EXPECT_EQ(IsFrameHeader(reinterpret_cast<const quint8 *>(h.constData())), c.valid) << c.why;
    }

    EXPECT_EQ(MpegVersionName(0), QStringLiteral("MPEG 2.5"));
    EXPECT_EQ(MpegLayerName(3), QStringLiteral("Layer I"));
    EXPECT_EQ(ChannelModeName(4), QStringLiteral("Unknown"));
    EXPECT_EQ(EmphasisName(3), QStringLiteral("CCIT J.17"));
    EXPECT_EQ(MpegEncoderName(7), QStringLiteral("QDesign"));
    EXPECT_TRUE(MpegEncoderName(8).isEmpty());
    EXPECT_TRUE(MpegVersionName(-1).isEmpty());

    const TMPEGaudio empty;
    EXPECT_EQ(MpegVersionName(empty.Version()), QStringLiteral("MPEG ?"));
    EXPECT_EQ(ChannelModeName(empty.ChannelMode()), QStringLiteral("Unknown"));
    EXPECT_EQ(EmphasisName(empty.Emphasis()), QStringLiteral("Unknown"));
}

TEST(MpegAudio, ConstantBitRateStream)
{
    // Garbage with a false header whose successor is not a header, then 100 real frames, an ID3v1 tag.
    const QByteArray lead = QByteArray(10, '\x55') + header() + QByteArray(20, '\x55');
    const QByteArray file = lead + frames(100) + id3v1Record("t", "", 0);
    const TMPEGaudio m = analyse(file);
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(m.Frame().Position, lead.size());
    EXPECT_EQ(m.BitRate(), 128);
    EXPECT_EQ(m.FrameCount(), 100);
    EXPECT_DOUBLE_EQ(m.Duration(), 100 * 417 * 8.0 / 128000.0);
    EXPECT_FALSE(m.Vbr().Present);
    EXPECT_TRUE(m.Id3v1().Present());
    EXPECT_EQ(m.FileLength(), file.size());
}

TEST(MpegAudio, StreamsThatAreNeverFound)
{
    EXPECT_FALSE(analyse(frames(50, header(0xFB, 0x00))).IsValid());      // free format
    EXPECT_FALSE(analyse(frames(50, header(0xEB, 0x90), 417)).IsValid()); // reserved version
    const TMPEGaudio m = analyse(QByteArray(5000, '\0'));
    EXPECT_FALSE(m.Frame().Found);
    EXPECT_EQ(m.FileLength(), 0); // back to the empty state
    // 0.05 s is too short to be valid.
    const TMPEGaudio shortStream = analyse(frames(2));
    EXPECT_TRUE(shortStream.Frame().Found);
    EXPECT_FALSE(shortStream.IsValid());
}

TEST(MpegAudio, MiddleBlock)
{
    // No header in the first block; the middle block (at (length - tag) / 2) holds the stream.
    const QByteArray file = QByteArray(8000, '\0') + frames(30);
    const TMPEGaudio m = analyse(file);
    ASSERT_TRUE(m.Frame().Found);
    const qint64 middle = file.size() / 2; // inside the frames: the next frame start is the position
    ASSERT_GT(middle, 8000);
    EXPECT_EQ(m.Frame().Position, (417 - (middle - 8000) % 417) % 417);
    EXPECT_DOUBLE_EQ(m.Duration(), double(file.size() - m.Frame().Position) / 128 / 1000 * 8);
}

TEST(MpegAudio, XingHeadersFollowTheirFlags)
{
    // All four fields present: counts, table of contents, quality, then the LAME text.
    TMPEGaudio m = analyse(vbrFrame(xing("Xing", 15, 1000, 1000 * 300, "LAME3.99r")) + frames(40));
    ASSERT_TRUE(m.Vbr().Present);
    EXPECT_EQ(m.Vbr().Kind, QByteArray("Xing"));
    EXPECT_EQ(m.FrameCount(), 1000);
    EXPECT_EQ(m.Vbr().ByteCount, 300000);
    EXPECT_EQ(m.Vbr().Quality, 77);
    EXPECT_EQ(m.Vbr().EncoderText, QByteArray("LAME3.99"));
    EXPECT_EQ(m.BitRate(), int(std::nearbyint(300.0 * 44100 / 144 / 1000)));
    EXPECT_DOUBLE_EQ(m.Duration(), 144.0 * 1000 * 8 / 44100);
    EXPECT_EQ(m.EncoderId(), 3);
    EXPECT_EQ(m.EncoderText(), QStringLiteral("LAME 3.99"));

    // Only the byte count: it follows the flags directly, the frame count stays 0.
    m = analyse(vbrFrame(xing("Xing", 2, 0, 5555, "")) + frames(40));
    EXPECT_EQ(m.Vbr().FrameCount, 0);
    EXPECT_EQ(m.Vbr().ByteCount, 5555);
    EXPECT_EQ(m.FrameCount(), 0);
    EXPECT_EQ(m.BitRate(), 128); // no frame count: the table rate
    EXPECT_EQ(m.EncoderId(), 1);

    // An Info header (constant bit rate) is read like a Xing header; its rate is the frame's.
    m = analyse(vbrFrame(xing("Info", 3, 41, 41 * 420, "")) + frames(40));
    EXPECT_EQ(m.Vbr().Kind, QByteArray("Info"));
    EXPECT_EQ(m.FrameCount(), 41);
    EXPECT_EQ(m.BitRate(), 128);
}

TEST(MpegAudio, VbriOnlyAtTheXingOffset)
{
    QByteArray vbri = QByteArray("VBRI") + QByteArray(5, '\0') + char(60) + be32(200000) + be32(500);
    TMPEGaudio m = analyse(vbrFrame(vbri) + frames(40));
    ASSERT_TRUE(m.Vbr().Present);
    EXPECT_EQ(m.Vbr().Kind, QByteArray("VBRI"));
    EXPECT_EQ(m.Vbr().Quality, 60);
    EXPECT_EQ(m.FrameCount(), 500);
    EXPECT_EQ(m.EncoderId(), 2);
    m = analyse(vbrFrame(vbri, 40) + frames(40));
    EXPECT_FALSE(m.Vbr().Present);
}

TEST(MpegAudio, EndEncoderText)
{
    const struct {
        QByteArray tail;
        const char *text;
    } cases[] = {
        {"LAME3.90", "LAME 3.90"}, {"LAME3x90", "LAME"}, {"GOGO", "GoGo"},
    };
    for (const auto &c : cases) {
        const QByteArray file = frames(60) + c.tail + QByteArray(20, '\0');
        const TMPEGaudio m = analyse(file);
        EXPECT_EQ(m.EncoderText(), QString::fromLatin1(c.text)) << c.tail.constData();
    }
    EXPECT_EQ(FindEndEncoderText(QByteArray("LAME"), 100), QByteArray());
    EXPECT_EQ(FindEndEncoderText(QByteArray("LAME3.97"), 100), QByteArray("LAME3.97"));
}

TEST(MpegAudio, TinyAndTruncatedFiles)
{
    for (int n = 0; n <= 10; ++n) {
        TMPEGaudio m;
        EXPECT_EQ(m.ReadBytes(frames(1).left(n)), n == 10) << n;
        EXPECT_FALSE(m.IsValid());
    }
    QTemporaryDir dir;
    TMPEGaudio m;
    EXPECT_FALSE(m.ReadFile(dir.filePath(QStringLiteral("missing.mp3"))));
    // A tag that claims more than the file: the search starts at 0.
    QByteArray lying = id3Tag(3, QByteArray());
    lying.replace(6, 4, synchsafe(1000000));
    m = analyse(lying + frames(40));
    EXPECT_TRUE(m.IsValid());
    EXPECT_EQ(m.Id3v2().TagSize(), 0);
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
        {"mono22.mp3", {QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-b"), QStringLiteral("64"),
                        QStringLiteral("--resample"), QStringLiteral("22.05")}, "1", 2, 3, 22050, "Info"},
        {"notag8k.mp3", {QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("--resample"),
                         QStringLiteral("8")}, "1", 0, 3, 8000, ""},
    };
    for (const auto &c : cases) {
        const QString p = makeMp3(dir.path(), QString::fromLatin1(c.name), c.args, 2.0, QString::fromLatin1(c.channels));
        ASSERT_FALSE(p.isEmpty()) << c.name;
        // Tagged by mutagen: the stream must be found behind the ID3v2 tag.
        ASSERT_EQ(runPython(QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TIT2\nt = ID3()\n"
                                           "t.add(TIT2(encoding=3, text=['x']))\nt.save(sys.argv[1], v1=2)\n"),
                            {p}).exitCode, 0);
        const RunResult info = runPython(QStringLiteral("import sys\nfrom mutagen.mp3 import MP3\n"
                                                        "i = MP3(sys.argv[1]).info\nprint(i.length, i.sample_rate)\n"),
                                         {p});
        const QList<QByteArray> ref = info.out.trimmed().split(' ');
        ASSERT_EQ(ref.size(), 2) << info.err.constData();
        TMPEGaudio m;
        ASSERT_TRUE(m.ReadFile(p)) << c.name;
        ASSERT_TRUE(m.IsValid()) << c.name;
        EXPECT_EQ(m.Version(), c.version) << c.name;
        EXPECT_EQ(m.ChannelMode(), c.mode) << c.name;
        EXPECT_EQ(m.SampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(int(m.SampleRate()), ref[1].toInt()) << c.name;
        EXPECT_NEAR(m.Duration(), ref[0].toDouble(), 0.1) << c.name;
        EXPECT_EQ(m.Vbr().Kind, QByteArray(c.kind)) << c.name;
        EXPECT_TRUE(m.Id3v2().Present());
        EXPECT_TRUE(m.Id3v1().Present());
        if (QByteArray(c.kind).isEmpty()) {
            EXPECT_EQ(m.BitRate(), 16) << c.name;
        } else {
            EXPECT_EQ(m.EncoderId(), 3) << c.name;
            EXPECT_TRUE(m.EncoderText().startsWith(QStringLiteral("LAME 3."))) << c.name;
        }
    }
}
