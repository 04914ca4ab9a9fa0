/*
 * Builds small Monkey's Audio files from header bytes and filler and checks what MonkeysAudioFile
 * makes of them. A Stream holds the values, newLayout() or oldLayout() turns them into one of the
 * two header forms, and frameBytes() stands for the compressed audio, which need not be decodable
 * because the figures come from the headers. Properties are compared with numbers worked out by
 * hand and, where mutagen is installed, with its reading. Mutagen also writes the APE and ID3 tags
 * that the reader has to find around the stream.
 */
#include "mutagencheck.h"
#include "tagbytes.h"
#include "tags/monkeysaudiofile.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// The tests fill this by position, so the order of the members matters: {3850, 4000, 0, 1, 22050,
// 10, 100} is version, level, flags, channels, rate, frames and final blocks, with defaults for
// the rest.
struct Stream {
    quint16 version = 3990;
    quint16 level = 2000;
    quint16 flags = 0;
    quint16 channels = 2;
    quint32 rate = 44100;
    quint32 frames = 100;
    quint32 finalBlocks = 50000;
    quint32 blocksPerFrame = 294912; // the descriptor layout states it
    quint16 bits = 16;               // the descriptor layout states it
    quint32 peak = 0;
};

// The header of a file of encoder version 3.98 or later: descriptor, then header.
QByteArray newLayout(const Stream &s)
{
    // The two lengths stated here must match what is written: the descriptor is 4 + 2 + 2 + 7 * 4
    // + 16 = 52 bytes and the header behind it 24. The descriptor length stands at offset 8, where
    // a later test overwrites it.
    QByteArray d = "MAC " + le16Bytes(s.version) + le16Bytes(0) + le32Bytes(52) + le32Bytes(24) + le32Bytes(0)
                   + le32Bytes(44) + le32Bytes(100000) + le32Bytes(0) + le32Bytes(0) + QByteArray(16, '\x5a');
    return d + le16Bytes(s.level) + le16Bytes(s.flags) + le32Bytes(s.blocksPerFrame) + le32Bytes(s.finalBlocks)
           + le32Bytes(s.frames) + le16Bytes(s.bits) + le16Bytes(s.channels) + le32Bytes(s.rate);
}

// The 40-byte header of older files (peak level and seek elements present with their flags).
QByteArray oldLayout(const Stream &s)
{
    // Both of the last fields are written whatever the flags say, so a reader that ignores the
    // flags is caught by the values it picks up. Blocks per frame and bits are not stored in this
    // form and have to be derived from version, level and flags.
    return "MAC " + le16Bytes(s.version) + le16Bytes(s.level) + le16Bytes(s.flags) + le16Bytes(s.channels)
           + le32Bytes(s.rate) + le32Bytes(44) + le32Bytes(0) + le32Bytes(s.frames) + le32Bytes(s.finalBlocks)
           + le32Bytes(s.peak) + le32Bytes(0x01020304);
}

QByteArray frameBytes()
{
    return QByteArray(400, '\x77');
}

} // namespace

TEST(Monkey, ReadsBothHeaderLayouts)
{
    struct Case {
        const char *name;
        QByteArray header;
        int bits;
        int blocksPerFrame;
        qint64 samples;
    };
    Stream s3990;
    Stream s24 = s3990;
    s24.bits = 24;
    s24.blocksPerFrame = 73728;
    // Version 3.85 is where the level decides the frame size: 73728 blocks at level 4000, but 9216
    // at level 2000.
    Stream s3850{3850, 4000, 0, 1, 22050, 10, 100};
    Stream s3850low = s3850;
    s3850low.level = 2000;
    Stream s3950{3950, 2000, 8, 2, 48000, 3, 7};
    // The two zeros are blocks per frame and bits, which the old layout does not write. Flag 1
    // means 8 bits and flag 4 a peak level.
    Stream s3970u8{3970, 1000, 1 | 4, 1, 8000, 1, 5, 0, 0, 64};
    // The last frame is the only one that may be short, so samples are (frames - 1) * blocks per
    // frame + final blocks. For the first case that is 99 * 294912 + 50000 = 29246288; a file of
    // one frame has just its final blocks, here 5.
    const Case cases[] = {
        {"3.99, 100 frames", newLayout(s3990), 16, 294912, 29246288},
        {"3.99, 24 bits", newLayout(s24), 24, 73728, qint64(73728) * 99 + 50000},
        {"3.85, level 4000", oldLayout(s3850), 16, 73728, 73728 * 9 + 100},
        {"3.85, level 2000", oldLayout(s3850low), 16, 9216, 9216 * 9 + 100},
        {"3.95, 24 bits by flag", oldLayout(s3950), 24, 294912, 294912 * 2 + 7},
        {"3.97, 8 bits and a peak level", oldLayout(s3970u8), 8, 294912, 5},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        for (const bool id3v2 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (id3v2 ? " behind an ID3v2 tag" : ""));
            // The size field says 20 (0x14) and leaves out the tag's own 10-byte header, so the
            // stream starts at byte 30.
            const QByteArray tag = id3v2 ? QByteArray("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + QByteArray(20, '\0')
                                         : QByteArray();
            const QString p = dir.filePath(QStringLiteral("t.ape"));
            writeFile(p, tag + c.header + frameBytes());
            MonkeysAudioFile m;
            ASSERT_TRUE(m.readFile(p));
            ASSERT_TRUE(m.isValid());
            EXPECT_EQ(m.id3v2Size(), tag.size());
            EXPECT_EQ(m.bitsPerSample(), c.bits);
            EXPECT_EQ(m.blocksPerFrame(), c.blocksPerFrame);
            EXPECT_EQ(m.sampleCount(), c.samples);
            EXPECT_DOUBLE_EQ(m.duration(), double(c.samples) / m.header().sampleRate);
            EXPECT_EQ(m.fileLength(), tag.size() + c.header.size() + frameBytes().size());
        }
    }
    MonkeysAudioFile m;
    writeFile(dir.filePath(QStringLiteral("a.ape")), newLayout(s3990));
    ASSERT_TRUE(m.readFile(dir.filePath(QStringLiteral("a.ape"))));
    EXPECT_NEAR(m.duration(), 663.18, 0.01);
}

TEST(Monkey, PeakLevelAndSeekElementsOnlyWithTheirFlags)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.ape"));
    Stream s{3970, 2000, 4, 2, 44100, 2, 10, 0, 0, 16384};
    writeFile(p, oldLayout(s) + frameBytes());
    MonkeysAudioFile m;
    ASSERT_TRUE(m.readFile(p));
    EXPECT_EQ(m.header().peakLevel, 16384u);
    EXPECT_EQ(m.header().seekElements, 0u);
    // The level is relative to full scale for the sample width: 16384 of 32768 is 50 percent at 16
    // bits, and with the 24-bit flag 2097152 of 8388608 is 25. Without flag 4 the result is 0
    // whatever the level.
    EXPECT_DOUBLE_EQ(peakLevelPercent(m.header().formatFlags, m.header().peakLevel), 50.0);
    EXPECT_DOUBLE_EQ(peakLevelPercent(8 | 4, 8388608 / 4), 25.0);
    EXPECT_DOUBLE_EQ(peakLevelPercent(0, 16384), 0.0);
    s.flags = 16;
    writeFile(p, oldLayout(s) + frameBytes());
    ASSERT_TRUE(m.readFile(p));
    EXPECT_EQ(m.header().peakLevel, 0u);
    // The peak field still stands in front of this one although its flag is now clear, so the
    // reader must take the seek elements from their fixed place and not move them forward.
    EXPECT_EQ(m.header().seekElements, 0x01020304u);
}

TEST(Monkey, InvalidHeadersAndLookups)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.ape"));
    Stream noChannels;
    noChannels.channels = 0;
    Stream lyingDescriptor;
    QByteArray lying = newLayout(lyingDescriptor);
    // A descriptor length close to the 32-bit limit: adding the 24 header bytes in 32 bits would
    // wrap round to 8 and look like a position inside the file.
    lying.replace(8, 4, le32Bytes(0xFFFFFFF0));
    // The last case is cut at 60 bytes, so the descriptor is complete but only 8 of the 24 header
    // bytes follow.
    for (const QByteArray &bytes : {QByteArray("XAC " + newLayout(Stream()).mid(4)), newLayout(noChannels), lying,
                                    newLayout(Stream()).left(60)}) {
        writeFile(p, bytes);
        MonkeysAudioFile m;
        // Reading succeeds because the file could be opened and searched for tags; whether it
        // holds a usable stream is a separate answer, and the derived values then are all zero.
        EXPECT_TRUE(m.readFile(p));
        EXPECT_FALSE(m.isValid());
        EXPECT_EQ(m.bitsPerSample(), 0);
        EXPECT_EQ(m.sampleCount(), 0);
        EXPECT_EQ(m.duration(), 0.0);
    }
    MonkeysAudioFile m;
    EXPECT_FALSE(m.readFile(dir.filePath(QStringLiteral("missing.ape"))));
    writeFile(p, "MAC"); // too short for the APE tag reader: not readable
    EXPECT_FALSE(m.readFile(p));
    EXPECT_EQ(monkeyVersionText(3990), QStringLiteral("3.99"));
    EXPECT_EQ(monkeyVersionText(0), QString());
    EXPECT_EQ(monkeyChannelName(1), QStringLiteral("Mono"));
}

TEST(Monkey, AgreesWithMutagenAndReadsItsApeTag)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is not installed";
    QTemporaryDir dir;
    // (mutagen takes level "4" rather than 4000 for the 73728-block frames of 3.80-3.89 files,
    // so the old layout is compared at another level.)
    Stream s3850{3850, 2000, 0, 1, 22050, 10, 100};
    Stream s24;
    s24.bits = 24;
    for (const QByteArray &header : {newLayout(Stream()), newLayout(s24), oldLayout(s3850)}) {
        const QString p = dir.filePath(QStringLiteral("t.ape"));
        writeFile(p, header + frameBytes());
        runMutagen(QStringLiteral(R"PY(
import sys
from mutagen.apev2 import APEv2
t = APEv2()
t["Title"] = "T\u00eftel"
t["Year"] = "2001"
t.save(sys.argv[1])
print("{}")
)PY"),
                   {p});
        const QJsonObject info = runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.monkeysaudio import MonkeysAudio
i = MonkeysAudio(sys.argv[1]).info
print(json.dumps({"channels": i.channels, "rate": i.sample_rate, "length": i.length,
                  "bits": i.bits_per_sample, "version": i.version}))
)PY"),
                                            {p});
        MonkeysAudioFile m;
        ASSERT_TRUE(m.readFile(p));
        ASSERT_TRUE(m.isValid());
        EXPECT_EQ(m.header().channels, info.value(QStringLiteral("channels")).toInt());
        EXPECT_EQ(int(m.header().sampleRate), info.value(QStringLiteral("rate")).toInt());
        // Both sides compute the length from the same header fields, so the tolerance covers only
        // rounding on the way through JSON.
        EXPECT_NEAR(m.duration(), info.value(QStringLiteral("length")).toDouble(), 1e-6);
        if (m.header().hasDescriptor()) { // mutagen states bits per sample for these only
            EXPECT_EQ(m.bitsPerSample(), info.value(QStringLiteral("bits")).toInt());
        }
        EXPECT_TRUE(m.apeTag().present());
        EXPECT_EQ(m.apeTag().title(), QStringLiteral("T\u00eftel"));
        EXPECT_EQ(m.apeTag().year(), QStringLiteral("2001"));
    }
}

TEST(Monkey, ReadsAllThreeTags)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is not installed";
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.ape"));
    writeFile(p, newLayout(Stream()) + frameBytes());
    runMutagen(QStringLiteral(R"PY(
import sys
from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TIT2
t = APEv2()
t["Title"] = "From APE"
t.save(sys.argv[1])
i = ID3()
i.add(TIT2(encoding=3, text="From ID3v2"))
i.save(sys.argv[1], v1=2)
print("{}")
)PY"),
               {p});
    MonkeysAudioFile m;
    ASSERT_TRUE(m.readFile(p));
    ASSERT_TRUE(m.isValid());
    EXPECT_GT(m.id3v2Size(), 0);
    EXPECT_EQ(m.id3v2().title(), QStringLiteral("From ID3v2"));
    // Saving with v1=2 also writes an ID3v1 record, which takes its title from the ID3v2 tag.
    EXPECT_EQ(m.id3v1().title(), QStringLiteral("From ID3v2"));
    // The ID3v1 record was added after the APE tag, so the APE tag no longer ends the file and has
    // to be found in front of that record.
    EXPECT_EQ(m.apeTag().title(), QStringLiteral("From APE"));
    // The same count as for the untagged stream: the header is found behind the ID3v2 tag and the
    // tags add nothing to the length.
    EXPECT_EQ(m.sampleCount(), 29246288);
}
