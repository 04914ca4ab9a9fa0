#include "mutagencheck.h"
#include "tagbytes.h"
#include "tags/wavfile.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

QByteArray chunk(const QByteArray &id, const QByteArray &data, qint64 statedSize = -1)
{
    QByteArray c = id + le32Bytes(statedSize >= 0 ? quint32(statedSize) : quint32(data.size())) + data;
    if (data.size() % 2)
        c += '\0';
    return c;
}

QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits, bool extensible = false)
{
    const quint16 align = quint16(channels * bits / 8);
    QByteArray d = le16Bytes(extensible ? 0xFFFE : tag) + le16Bytes(channels) + le32Bytes(rate)
                   + le32Bytes(rate * align) + le16Bytes(align) + le16Bytes(bits);
    if (extensible) // cbSize 22, valid bits, channel mask, sub-format GUID led by the format code
        d += le16Bytes(22) + le16Bytes(bits) + le32Bytes(3) + le16Bytes(tag)
             + QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    return chunk("fmt ", d);
}

QByteArray riff(const QByteArray &chunks, qint64 statedSize = -1)
{
    return "RIFF" + le32Bytes(statedSize >= 0 ? quint32(statedSize) : quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

} // namespace

TEST(WavFile, WalksTheChunkList)
{
    const QByteArray pcm(8000, '\x11'); // 1 s of 8 kHz mono 8-bit
    const QByteArray fmt = fmtChunk(1, 1, 8000, 8);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool valid;
        qint64 headerSize;
        double duration;
    };
    const Case cases[] = {
        {"plain", riff(fmt + chunk("data", pcm)), true, 44, 1.0},
        {"fact chunk", riff(fmt + chunk("fact", le32Bytes(4000)) + chunk("data", pcm)), true, 56, 0.5},
        {"LIST and an odd-sized chunk before the data",
         riff(fmt + chunk("LIST", QByteArray("INFOISFT", 8) + le32Bytes(5) + QByteArray("Lavf\0", 5))
              + chunk("junk", "abc") + chunk("data", pcm)),
         true, 44 + 26 + 12, 1.0},
        {"LIST after the data", riff(fmt + chunk("data", pcm) + chunk("LIST", "INFO")), true, 44, 1.0},
        {"RIFF size 0", riff(fmt + chunk("data", pcm), 0), true, 44, 1.0},
        {"RIFF size past the end", riff(fmt + chunk("data", pcm), 1 << 30), true, 44, 1.0},
        {"data size past the end", riff(fmt + chunk("data", pcm, 0x7FFFFFFF)).left(44 + 8000), true, 44, 1.0},
        {"extensible format chunk", riff(fmtChunk(1, 2, 4000, 8, true) + chunk("data", pcm)), true, 68, 1.0},
        {"six channels", riff(fmtChunk(1, 6, 8000, 8) + chunk("data", pcm)), false, 0, 0},
        {"format chunk past the end", riff(chunk("fmt ", fmt.mid(8), 4000)), false, 0, 0},
        {"no format chunk", riff(chunk("data", pcm)), false, 0, 0},
        {"not RIFF", "RIFX" + riff(fmt).mid(4), false, 0, 0},
        {"shorter than a RIFF header", "RIFF", false, 0, 0},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QStringLiteral("t.wav"));
        writeFile(p, c.bytes);
        WavFile wav;
        ASSERT_TRUE(wav.readFile(p));
        EXPECT_EQ(wav.valid(), c.valid);
        EXPECT_EQ(wav.headerSize(), c.headerSize);
        EXPECT_DOUBLE_EQ(wav.duration(), c.duration);
        if (c.valid) {
            EXPECT_EQ(wav.formatTag(), 1);
            EXPECT_EQ(wav.bitsPerSample(), 8);
            EXPECT_EQ(wav.fileSize(), c.bytes.size());
        }
    }
    WavFile missing;
    EXPECT_FALSE(missing.readFile(dir.filePath(QStringLiteral("missing.wav"))));
}

TEST(WavFile, Lookups)
{
    EXPECT_EQ(wavFormatName(1), QStringLiteral("Windows PCM"));
    EXPECT_EQ(wavFormatName(85), QStringLiteral("MPEG Layer III"));
    EXPECT_EQ(wavFormatName(3), QString());
    EXPECT_EQ(wavChannelName(2), QStringLiteral("Stereo"));
    EXPECT_EQ(wavChannelName(6), QString());
}

TEST(WavFile, ReadsFilesOfSoxAndFfmpegAsMutagenDoes)
{
    if (!haveProgram(QStringLiteral("sox")) || !haveProgram(QStringLiteral("ffmpeg")) || !haveMutagen())
        GTEST_SKIP() << "sox, ffmpeg or python3-mutagen is missing";
    QTemporaryDir dir;
    const QString sine = QStringLiteral("sine=frequency=440:duration=1.5:sample_rate=22050");
    struct Case {
        const char *name;
        QString program;
        QStringList args;
        int formatTag;
        bool extensible;
    };
    const Case cases[] = {
        {"sox 16-bit stereo",
         QStringLiteral("sox"),
         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
          QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("%1"),
          QStringLiteral("synth"), QStringLiteral("1.5"), QStringLiteral("sine"), QStringLiteral("440")},
         1,
         false},
        {"sox 24-bit mono (extensible)",
         QStringLiteral("sox"),
         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
          QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("24"), QStringLiteral("%1"),
          QStringLiteral("synth"), QStringLiteral("1.5"), QStringLiteral("sine"), QStringLiteral("440")},
         1,
         true},
        {"sox float (fact chunk)",
         QStringLiteral("sox"),
         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
          QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("%1"),
          QStringLiteral("synth"), QStringLiteral("1.5"), QStringLiteral("sine"), QStringLiteral("440")},
         3,
         false},
        {"ffmpeg with a LIST chunk",
         QStringLiteral("ffmpeg"),
         {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
          QStringLiteral("-i"), sine, QStringLiteral("-metadata"), QStringLiteral("title=Tone"), QStringLiteral("-y"),
          QStringLiteral("%1")},
         1,
         false},
        {"ffmpeg without a LIST chunk",
         QStringLiteral("ffmpeg"),
         {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
          QStringLiteral("-i"), sine, QStringLiteral("-fflags"), QStringLiteral("+bitexact"), QStringLiteral("-y"),
          QStringLiteral("%1")},
         1,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QStringLiteral("%1.wav").arg(&c - cases));
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%1"), p);
        ASSERT_EQ(runProgram(c.program, args).exitCode, 0);
        WavFile wav;
        ASSERT_TRUE(wav.readFile(p));
        ASSERT_TRUE(wav.valid());
        EXPECT_EQ(wav.formatTag(), c.formatTag);
        EXPECT_EQ(wav.extensible(), c.extensible);
        const bool hasList = std::any_of(wav.chunks().begin(), wav.chunks().end(),
                                         [](const RiffChunk &ch) { return ch.id == "LIST"; });
        EXPECT_EQ(hasList, QByteArray(c.name).contains("with a LIST"));
        const QJsonObject m = runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.wave import WAVE
f = WAVE(sys.argv[1])
print(json.dumps({"channels": f.info.channels, "sample_rate": f.info.sample_rate,
                  "bits": f.info.bits_per_sample, "length": f.info.length}))
)PY"),
                                         {p});
        EXPECT_EQ(wav.channels(), m.value(QStringLiteral("channels")).toInt());
        EXPECT_EQ(int(wav.sampleRate()), m.value(QStringLiteral("sample_rate")).toInt());
        EXPECT_EQ(wav.bitsPerSample(), m.value(QStringLiteral("bits")).toInt());
        EXPECT_NEAR(wav.duration(), 1.5, 0.001);
        EXPECT_NEAR(wav.duration(), m.value(QStringLiteral("length")).toDouble(), 0.001);
        EXPECT_LE(wav.headerSize() + wav.dataSize(), QFileInfo(p).size());
    }
}
