/*
 * Checks how WavFile reads the structure of a WAV file: chunk positions, format, channel count and
 * play length. The first two tests build RIFF bytes in memory, store them in a temporary folder
 * and compare what readFile() leaves in the object with hand-computed numbers. The last one lets
 * sox and ffmpeg write the files and takes mutagen's reading as the reference, so it is skipped
 * where those programs are missing. The lookup tables for format and channel names are checked
 * without a file.
 */
#include "mutagencheck.h"
#include "riffbytes.h"
#include "tags/wavfile.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// A stated size alters the size field alone: the data and its pad byte still follow in their real
// length, which is how the cases below make chunks that claim too much.
QByteArray chunk(const QByteArray &id, const QByteArray &data, qint64 statedSize = -1)
{
    return riffChunk(id, data, statedSize);
}

} // namespace

// A file that can be opened but is no usable WAV still makes readFile() return true; valid() is
// then false, and header size and duration are 0. Only the file that does not exist makes
// readFile() fail.
TEST(WavFile, WalksTheChunkList)
{
    const QByteArray pcm(8000, '\x11'); // 1 s of 8 kHz mono 8-bit
    // 24 bytes: the 8-byte chunk header and 16 bytes of format data. With the 12-byte RIFF header
    // and the 8-byte header of the data chunk, the audio starts at byte 44.
    const QByteArray fmt = fmtChunk(1, 1, 8000, 8);
    // headerSize is the offset of the first audio byte, so it grows with each chunk in front of
    // the data.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool valid;
        qint64 headerSize;
        double duration;
    };
    // The fact chunk adds 8 + 4 bytes (44 + 12 = 56); its 4000 samples would mean 0.5 s, so 1.0
    // shows they are ignored. The LIST chunk holds 17 bytes and takes 8 + 17 + 1 pad = 26, "junk"
    // takes 8 + 3 + 1 = 12. The extensible format chunk has 40 bytes of data instead of 16, hence
    // 68. Stated sizes beyond the end are cut to the bytes present: 8000 bytes at 8000 bytes per
    // second stay 1 s.
    const Case cases[] = {
        {"plain", riff(fmt + chunk("data", pcm)), true, 44, 1.0},
        {"fact chunk (PCM: the data size counts)", riff(fmt + chunk("fact", le32Bytes(4000)) + chunk("data", pcm)),
         true, 56, 1.0},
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
            // Holds for the extensible case too: its tag field says 0xFFFE, and the 1 comes from
            // the start of the sub-format GUID.
            EXPECT_EQ(wav.formatTag(), 1);
            EXPECT_EQ(wav.bitsPerSample(), 8);
            // The real length, also in the cases whose RIFF header states 0 or 1 << 30.
            EXPECT_EQ(wav.fileSize(), c.bytes.size());
        }
    }
    WavFile missing;
    EXPECT_FALSE(missing.readFile(dir.filePath(QStringLiteral("missing.wav"))));
}

TEST(WavFile, FactChunkCountsOnlyForCompressedDataAndWhenPlausible)
{
    // 3.7 s of 8 kHz audio; the fact chunk's count is right, or garbage as some writers leave it.
    const QByteArray data(29600, '\x22');
    // Offset 16 of the chunk is the byte rate: 8 bytes of header, then tag (2), channels (2) and
    // sample rate (4). It has to be set by hand because fmtChunk() derives it from whole bytes per
    // sample, and 4-bit mono gives 4 / 8 = 0.
    const auto file = [&data](quint16 tag, bool extensible, quint16 bits, quint32 bytesPerSecond, quint32 samples) {
        QByteArray fmt = fmtChunk(tag, 1, 8000, bits, extensible);
        fmt.replace(16, 4, le32Bytes(bytesPerSecond));
        return riff(fmt + chunk("fact", le32Bytes(samples)) + chunk("data", data));
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        double duration;
    };
    // For PCM and float the data size decides: 16000 samples would be 2 s, yet 3.7 is expected.
    // For ADPCM a believable count wins over the byte rate: 59000 / 8000 = 7.375 s, where 29600 /
    // 4100 would give about 7.22 s. A count of 100 (0.0125 s) is too far from the 3.7 s of the
    // byte rate and is dropped. Without a byte rate a believable count still serves, 59200 / 8000
    // = 7.4 s; with a garbage count nothing is left and the duration is 0.
    const Case cases[] = {
        {"PCM, garbage count", file(1, false, 8, 8000, 0xDEADBEEF), 3.7},
        {"PCM, plausible but wrong count", file(1, false, 8, 8000, 16000), 3.7},
        {"extensible PCM, garbage count", file(1, true, 8, 8000, 0x7FFFFFFF), 3.7},
        {"IEEE float, garbage count", file(3, false, 32, 32000, 0xFFFFFFFF), 29600 / 4 / 8000.0},
        {"extensible float, garbage count", file(3, true, 32, 32000, 12), 29600 / 4 / 8000.0},
        {"mu-law, right count", file(7, false, 8, 8000, 29600), 3.7},
        {"ADPCM, right count", file(2, false, 4, 4100, 59000), 59000 / 8000.0},
        {"ADPCM, garbage count", file(2, false, 4, 8000, 0xDEADBEEF), 3.7},
        {"ADPCM, count far too small", file(2, false, 4, 8000, 100), 3.7},
        {"ADPCM, no byte rate, right count", file(2, false, 4, 0, 59200), 7.4},
        {"ADPCM, no byte rate, garbage count", file(2, false, 4, 0, 0xDEADBEEF), 0},
    };
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.wav"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(p, c.bytes);
        WavFile wav;
        ASSERT_TRUE(wav.readFile(p));
        // A garbage count must not make the file invalid, it only loses its say in the duration.
        ASSERT_TRUE(wav.valid());
        EXPECT_NEAR(wav.duration(), c.duration, 1e-9);
    }
}

// A code without an entry gives an empty string. Format 3 is such a code although files of that
// format are read as valid.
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
    // "%1" marks the place of the output path, which is known only inside the loop. The extensible
    // column says which files carry the wider format chunk; formatTag is the resolved code in
    // either case.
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
        // The index of the case (&c - cases) names the file, so c has to stay a reference into the
        // array.
        QStringList args = c.args;
        // Works on a copy, as the case itself is const, and swaps the placeholder in whichever
        // argument holds it.
        args.replaceInStrings(QStringLiteral("%1"), p);
        ASSERT_EQ(runProgram(c.program, args).exitCode, 0);
        WavFile wav;
        ASSERT_TRUE(wav.readFile(p));
        ASSERT_TRUE(wav.valid());
        EXPECT_EQ(wav.formatTag(), c.formatTag);
        EXPECT_EQ(wav.extensible(), c.extensible);
        const bool hasList = std::any_of(wav.chunks().begin(), wav.chunks().end(),
                                         [](const RiffChunk &ch) { return ch.id == "LIST"; });
        // The expectation is read from the case's name: "with a LIST" does not occur in "without a
        // LIST", nor in the sox names. Renaming a case can therefore change what is tested.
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
        // Not equality, since other chunks or a pad byte may follow the audio: 1.5 s of 24-bit
        // mono is 33075 * 3 = 99225 bytes, an odd number.
        EXPECT_LE(wav.headerSize() + wav.dataSize(), QFileInfo(p).size());
    }
}
