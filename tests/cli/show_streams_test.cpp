/*
 * Runs the program's show command on audio files made on the spot and checks its plain text and
 * its --json output. The Monkey's Audio file and the tagged WAV file are put together byte by
 * byte, so their expected values follow from the numbers written here; sox and oggenc make the
 * other two, and the first test is skipped without them. The JSON is an array with one object per
 * file in the order of the arguments. A lookup by section name then leads to the fields that the
 * checks compare.
 */
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::test;

namespace {

// Returns the fields of the first section with this name. Without one the result is an empty
// object, from which toString() reads an empty string, toInt() 0 and toBool() false.
QJsonObject section(const QJsonObject &file, const QString &name)
{
    for (const QJsonValue &s : file.value(QStringLiteral("sections")).toArray()) {
        if (s.toObject().value(QStringLiteral("name")).toString() == name)
            return s.toObject().value(QStringLiteral("fields")).toObject();
    }
    return {};
}

// Lowest byte first, whatever the byte order of the machine: the shift brings byte i down and the
// cast keeps its eight bits. 300 (0x12C) becomes 2C 01 00 00.
QByteArray le32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// A Monkey's Audio file of version 3.99 (descriptor and header) with an APE tag of two items.
QByteArray monkeyFile()
{
    // The version bytes 96 0F are 0x0F96 = 3990. 52 is the length of this descriptor itself (4 + 4
    // + 7 * 4 + 16) and 24 that of the header that follows, so a change to either block must
    // change its number too. Literals with zero bytes need the explicit length, or they would end
    // at the first zero.
    QByteArray f = "MAC " + QByteArray("\x96\x0f\0\0", 4) + le32Bytes(52) + le32Bytes(24) + le32Bytes(0) + le32Bytes(44)
                   + le32Bytes(1000) + le32Bytes(0) + le32Bytes(0) + QByteArray(16, '\0');
    // The 24-byte header: 73728 samples in a full frame, 1000 in the last one, 3 frames, 24 bits
    // (0x18), 2 channels, 44100 Hz. The 300 letters after it merely stand where audio data would
    // be.
    f += QByteArray("\xd0\x07\0\0", 4) + le32Bytes(73728) + le32Bytes(1000) + le32Bytes(3)
         + QByteArray("\x18\0\x02\0", 4) + le32Bytes(44100) + QByteArray(300, 'a');
    // An item is the length of its value, its flags, the key, a zero byte and the value. These two
    // take 19 and 17 bytes.
    const QByteArray items = le32Bytes(5) + le32Bytes(0) + "Title" + '\0' + "Tune!" + le32Bytes(3) + le32Bytes(0)
                             + "MyKey" + '\0' + "abc";
    // The tag ends in a 32-byte footer. Its size field counts items and footer, here 36 + 32 = 68,
    // and the 2 after it is the number of items.
    f += items + "APETAGEX" + le32Bytes(1000) + le32Bytes(quint32(items.size() + 32)) + le32Bytes(2) + le32Bytes(0)
         + QByteArray(8, '\0');
    return f;
}

} // namespace

TEST(CliShow, MonkeysAudioWavAndOggVorbis)
{
    if (!haveProgram(QStringLiteral("sox")) || !haveProgram(QStringLiteral("oggenc")))
        GTEST_SKIP() << "sox or oggenc missing";
    QTemporaryDir dir;
    const QString ape = dir.filePath(QStringLiteral("a.ape"));
    writeFile(ape, monkeyFile());
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    // One second of a 440 Hz sine, mono, 16 bits, 22050 Hz; the WAV and Ogg checks below rest on
    // these values.
    ASSERT_EQ(runProgram(QStringLiteral("sox"),
                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                          QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                          QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")})
                  .exitCode,
              0);
    const QString ogg = dir.filePath(QStringLiteral("a.ogg"));
    // Encoded from the WAV file, so it must report the same 22050 samples. The accented title
    // tests that text outside ASCII gets through the tag and the JSON.
    ASSERT_EQ(runProgram(QStringLiteral("oggenc"),
                         {QStringLiteral("-Q"), QStringLiteral("-t"), QStringLiteral("Caf\u00e9"), QStringLiteral("-c"),
                          QStringLiteral("MOOD=calm"), QStringLiteral("-o"), ogg, wav})
                  .exitCode,
              0);

    const RunResult text = runProgram(cliPath(), {QStringLiteral("show"), ape, wav, ogg});
    EXPECT_EQ(text.exitCode, 0) << text.err.constData();
    const QString out = QString::fromUtf8(text.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Version: 3.99 (3990)"))) << text.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("Item MyKey: abc")));
    EXPECT_TRUE(out.contains(QStringLiteral("FormatTag: Windows PCM (1)")));
    EXPECT_TRUE(out.contains(QStringLiteral("Comment MOOD: calm")));

    const RunResult json = runProgram(cliPath(), {QStringLiteral("show"), QStringLiteral("--json"), ape, wav, ogg});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray files = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(files.size(), 3);

    const QJsonObject monkey = section(files.at(0).toObject(), QStringLiteral("Monkey's Audio"));
    EXPECT_EQ(monkey.value(QStringLiteral("BitsPerSample")).toInt(), 24);
    // Two full frames and the short last one: 2 * 73728 + 1000 = 148456 samples, about 3.366
    // seconds at 44100 Hz.
    EXPECT_EQ(monkey.value(QStringLiteral("SampleCount")).toInt(), 73728 * 2 + 1000);
    EXPECT_NEAR(monkey.value(QStringLiteral("Duration")).toDouble(), (73728 * 2 + 1000) / 44100.0, 1e-9);
    EXPECT_EQ(section(files.at(0).toObject(), QStringLiteral("APE tag")).value(QStringLiteral("Title")).toString(),
              QStringLiteral("Tune!"));
    EXPECT_FALSE(section(files.at(0).toObject(), QStringLiteral("ID3v2")).value(QStringLiteral("Present")).toBool());

    // The length in seconds and the sample rate are numbers for every format.
    for (int i = 0; i < 3; ++i) {
        // Index i picks the section name that belongs to the i-th argument, so this list must keep
        // the order ape, wav, ogg.
        const QJsonObject stream = section(
            files.at(i).toObject(),
            QStringList{QStringLiteral("Monkey's Audio"), QStringLiteral("WAV"), QStringLiteral("Ogg Vorbis")}.at(i));
        // isDouble() is needed because a length written as a JSON string would be text for a
        // reader, not a number to calculate with.
        EXPECT_TRUE(stream.value(QStringLiteral("Duration")).isDouble()) << i;
        EXPECT_GT(stream.value(QStringLiteral("Duration")).toDouble(), 0.5) << i;
        EXPECT_TRUE(stream.value(QStringLiteral("SampleRate")).isDouble()) << i;
    }

    const QJsonObject w = section(files.at(1).toObject(), QStringLiteral("WAV"));
    EXPECT_EQ(w.value(QStringLiteral("SampleRate")).toInt(), 22050);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the
    // samples.
    EXPECT_EQ(w.value(QStringLiteral("HeaderSize")).toInt(), 44);
    EXPECT_NEAR(w.value(QStringLiteral("Duration")).toDouble(), 1.0, 1e-9);

    const QJsonObject stream = section(files.at(2).toObject(), QStringLiteral("Ogg Vorbis"));
    EXPECT_TRUE(stream.value(QStringLiteral("Valid")).toBool());
    EXPECT_EQ(stream.value(QStringLiteral("Samples")).toInt(), 22050);
    EXPECT_GT(stream.value(QStringLiteral("BitRate")).toInt(), 0);
    const QJsonObject comments = section(files.at(2).toObject(), QStringLiteral("Vorbis comments"));
    EXPECT_EQ(comments.value(QStringLiteral("Title")).toString(), QStringLiteral("Caf\u00e9"));
    // The encoder library writes the vendor text with its own release in it, so just the start is
    // compared.
    EXPECT_TRUE(comments.value(QStringLiteral("Vendor")).toString().startsWith(QStringLiteral("Xiph.Org")));

    // A file that is not what its extension says fails with a message.
    const QString bad = dir.filePath(QStringLiteral("bad.ogg"));
    writeFile(bad, QByteArray(100, 'x'));
    const RunResult r = runProgram(cliPath(), {QStringLiteral("show"), bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("bad.ogg: not an Ogg Vorbis stream")) << r.err.constData();
}

TEST(CliShow, WavInfoListAndId3v2Chunk)
{
    // One second of 8 kHz mono 8-bit with a garbage fact chunk, an INFO list and an ID3v2 chunk.
    const auto chunk = [](const QByteArray &id, const QByteArray &data) -> QByteArray {
        // The size field holds the length without padding, while data of odd length is followed by
        // a zero byte to keep the next chunk on an even offset. "4" is stored with size 1 and
        // takes two bytes.
        return id + le32Bytes(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    // PCM, one channel, 8000 samples and 8000 bytes a second, one byte per sample, 8 bits.
    const QByteArray fmt = QByteArray("\x01\x00\x01\x00", 4) + le32Bytes(8000) + le32Bytes(8000)
                           + QByteArray("\x01\x00\x08\x00", 4);
    // The length 11 takes in the closing zero byte of the title, which must not turn up in the
    // output.
    const QByteArray info = "INFO" + chunk("INAM", QByteArray("Info title\0", 11)) + chunk("IPRT", "4");
    // The tag header gives a size of 17 (0x11): a 10-byte frame header, one encoding byte and six
    // letters. With the 10 bytes of the tag header that makes 27.
    const QByteArray id3 = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x11TIT2\x00\x00\x00\x07\x00\x00\x00Tune!!", 27);
    // The length must come from the data chunk, 8000 bytes at 8000 a second, and not from the fact
    // chunk's number. The ID3v2 chunk stands behind the audio, so it is found only by reading on
    // past the samples.
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("fact", le32Bytes(0xDEADBEEF)) + chunk("LIST", info)
                            + chunk("data", QByteArray(8000, '\x11')) + chunk("id3 ", id3);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tagged.wav"));
    writeFile(wav, "RIFF" + le32Bytes(quint32(body.size())) + body);

    const RunResult json = runProgram(cliPath(), {QStringLiteral("show"), QStringLiteral("--json"), wav});
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonObject file = QJsonDocument::fromJson(json.out).array().at(0).toObject();
    const QJsonObject w = section(file, QStringLiteral("WAV"));
    EXPECT_EQ(w.value(QStringLiteral("Duration")).toDouble(), 1.0);
    EXPECT_EQ(w.value(QStringLiteral("SampleRate")).toDouble(), 8000);
    const QJsonObject i = section(file, QStringLiteral("RIFF INFO"));
    EXPECT_TRUE(i.value(QStringLiteral("Present")).toBool());
    EXPECT_EQ(i.value(QStringLiteral("Title")).toString(), QStringLiteral("Info title"));
    // The same entry appears twice, as a track number and as the raw text under its chunk id.
    EXPECT_EQ(i.value(QStringLiteral("Track")).toInt(), 4);
    EXPECT_EQ(i.value(QStringLiteral("Entry IPRT")).toString(), QStringLiteral("4"));
    const QJsonObject v2 = section(file, QStringLiteral("ID3v2"));
    EXPECT_TRUE(v2.value(QStringLiteral("Present")).toBool());
    EXPECT_EQ(v2.value(QStringLiteral("Title")).toString(), QStringLiteral("Tune!!"));
    // The archive row takes the ID3v2 title.
    EXPECT_EQ(section(file, QStringLiteral("Archive row")).value(QStringLiteral("dTitle")).toString(),
              QStringLiteral("Tune!!"));
}
