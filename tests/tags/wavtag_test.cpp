// The tags of WAV files: the INFO list and the ID3v2 chunk, read and written.
#include "filesizelimit.h"
#include "mutagencheck.h"
#include "riffbytes.h"
#include "tags/wavfile.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kPcm(8000, '\x11'); // 1 s of 8 kHz mono 8-bit

// Puts `before` between the format and the data chunk and `after` behind the data. With nothing
// before it the audio starts at byte 44, and each chunk given there moves it back by its full
// length. The RIFF size is computed over everything.
QByteArray plainWav(const QByteArray &before, const QByteArray &after = {})
{
    return riff(fmtChunk(1, 1, 8000, 8) + before + riffChunk("data", kPcm) + after);
}

// What mutagen reads from a WAV file: {"tags": {frame id: first text}, "length", "sample_rate"}.
QJsonObject mutagenWav(const QString &path)
{
    // Frames without text are left out, and of several frames with the same id the last one stays.
    // A file without an ID3v2 tag gives an empty "tags" object instead of an exception, because
    // f.tags is None there.
    return runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.wave import WAVE
f = WAVE(sys.argv[1])
tags = {}
for frame in (f.tags.values() if f.tags is not None else []):
    if hasattr(frame, "text"):
        tags[frame.FrameID] = str(frame.text[0])
print(json.dumps({"tags": tags, "length": f.info.length, "sample_rate": f.info.sample_rate}))
)PY"),
                      {path});
}

// What ffprobe reads: the container's tags, or an empty object when ffprobe reports an error.
QJsonObject ffprobeTags(const QString &path)
{
    // With "-v error" ffprobe writes nothing but errors to stderr, so text there counts as a
    // failure even when the exit code is 0.
    const RunResult r = runProgram(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format_tags"), QStringLiteral("-of"), QStringLiteral("json"),
                                    path});
    if (r.exitCode != 0 || !r.err.isEmpty())
        return {};
    // A missing "format" or "tags" turns into an empty object along the chain. An empty result can
    // therefore mean an untagged file as well as an error.
    return QJsonDocument::fromJson(r.out)
        .object()
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("tags"))
        .toObject();
}

// One answer for all four programs: a test that asks it either runs its tool checks in full or
// leaves them out.
bool haveWavTools()
{
    return haveProgram(QStringLiteral("sox")) && haveProgram(QStringLiteral("ffmpeg"))
           && haveProgram(QStringLiteral("ffprobe")) && haveMutagen();
}

// The bytes of each chunk (header, data, pad byte) other than the tags, in file order.
QList<QByteArray> otherChunks(const QString &path)
{
    // These helpers return values, and gtest's ASSERT macros work only in void functions, hence
    // EXPECT.
    WavFile wav;
    EXPECT_TRUE(wav.readFile(path));
    const QByteArray bytes = readFile(path);
    QList<QByteArray> out;
    for (const RiffChunk &c : wav.chunks()) {
        // Chunk ids are case-sensitive, so both spellings of the ID3 chunk are named. LIST is left
        // out because a tag write may change the INFO entries in it.
        if (c.id != "id3 " && c.id != "ID3 " && c.id != "LIST")
            out.append(bytes.mid(c.dataOffset - 8, c.next() - c.dataOffset + 8));
    }
    return out;
}

// Hashes the audio bytes alone, at the place where the file has them now. The hash stays the same
// when a tag chunk in front of the data grows and shifts it.
QByteArray dataHash(const QString &path)
{
    WavFile wav;
    EXPECT_TRUE(wav.readFile(path));
    return QCryptographicHash::hash(readFile(path).mid(wav.headerSize(), wav.dataSize()), QCryptographicHash::Sha256);
}

} // namespace

// The checks against expected values run everywhere; the comparison with ffprobe and mutagen at
// the end of the loop is an extra for machines that have the tools.
TEST(WavTag, ReadsInfoListsAndId3v2ChunksWithTheId3v2FieldsFirst)
{
    // The _ba suffix takes the length from the literal and so keeps the final zero byte, where a
    // conversion from a plain C string would stop in front of it. "2004\0" is 5 bytes long, so
    // this list also has entries that need a pad byte.
    const QList<QPair<QByteArray, QByteArray>> ffmpegInfo{{"IART", "Info artist\0"_ba}, {"ICMT", "Info comment\0"_ba},
                                                          {"ICRD", "2004\0"_ba},        {"IGNR", "Jazz\0"_ba},
                                                          {"INAM", "Info title\0"_ba},  {"IPRD", "Info album\0"_ba},
                                                          {"IPRT", "3\0"_ba},           {"ISFT", "Lavf59.27.100\0"_ba}};
    // The empty TPE1 frame is there for the fallback: the artist must then come from INFO. "9/12"
    // has to give track 9 without the total.
    const QByteArray id3 = id3v23Tag({{"TIT2", "Id3 title"}, {"TRCK", "9/12"}, {"TPE1", ""}});
    // The texts are UTF-8, and "" stands for a field that neither tag fills. info and id3v2 say
    // which of the two tags must be found.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool info, id3v2;
        const char *title, *artist, *album, *year;
        int track;
        const char *encoder;
    };
    // "Caf\xe9" is not valid UTF-8 and is read as ISO-8859-1, while "Caf\xc3\xa9" is valid and is
    // decoded as UTF-8, so both give the same word. The track may come from IPRT or from ITRK, and
    // a full date is cut to its year. The IART entry claims 999 bytes and has 1: it is dropped,
    // the title before it stays. The ID3 chunk claiming 5000 bytes still gives its 56-byte tag.
    const Case cases[] = {
        {"INFO as ffmpeg writes it", plainWav(infoChunk(ffmpegInfo)), true, false, "Info title", "Info artist",
         "Info album", "2004", 3, "Lavf59.27.100"},
        {"INFO after the data: odd sizes, no zero byte, ITRK, a full date, ISO-8859-1 text",
         plainWav({}, infoChunk({{"INAM", "Caf\xe9"}, {"ITRK", "7"}, {"ICRD", "1999-05-06"}, {"IART", "Caf\xc3\xa9"}})),
         true, false, "Caf\u00e9", "Caf\u00e9", "", "1999", 7, ""},
        {"an entry claiming more than the list holds ends it",
         plainWav(riffChunk("LIST", "INFO" + riffChunk("INAM", "Kept\0"_ba) + "IART" + le32Bytes(999) + "x")), true,
         false, "Kept", "", "", "", 0, ""},
        {"id3 chunk", plainWav({}, riffChunk("id3 ", id3)), false, true, "Id3 title", "", "", "", 9, ""},
        {"ID3 chunk and INFO: each field from the ID3v2 tag, or from INFO where it is empty",
         plainWav(infoChunk(ffmpegInfo), riffChunk("ID3 ", id3)), true, true, "Id3 title", "Info artist", "Info album",
         "2004", 9, "Lavf59.27.100"},
        {"an ID3 chunk without a tag", plainWav(infoChunk({{"INAM", "T\0"_ba}}), riffChunk("id3 ", "nonsense")), true,
         false, "T", "", "", "", 0, ""},
        {"an ID3 chunk claiming more than the file holds", plainWav({}, riffChunk("id3 ", id3, 5000)), false, true,
         "Id3 title", "", "", "", 9, ""},
    };
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.wav"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(p, c.bytes);
        WavFile wav;
        ASSERT_TRUE(wav.readFile(p));
        ASSERT_TRUE(wav.valid());
        // Whatever tags stand before or after the data, and however broken they are, they must not
        // count as audio.
        EXPECT_DOUBLE_EQ(wav.duration(), 1.0);
        EXPECT_EQ(wav.info().present(), c.info);
        EXPECT_EQ(wav.id3v2().present(), c.id3v2);
        // The merged view: ID3v2 first, INFO for what is empty there. info().fields() and id3v2()
        // further down are the two sources on their own.
        const Id3v2Fields f = wav.tagFields();
        EXPECT_EQ(f.title, QString::fromUtf8(c.title));
        EXPECT_EQ(f.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(f.album, QString::fromUtf8(c.album));
        EXPECT_EQ(f.year, QString::fromUtf8(c.year));
        EXPECT_EQ(f.track, c.track);
        EXPECT_EQ(f.encoder, QString::fromUtf8(c.encoder));
        // ffprobe reads the INFO list (text that is not UTF-8 it cannot decode: this program reads
        // it as ISO-8859-1), mutagen the ID3v2 chunk.
        if (!haveWavTools())
            continue;
        const QString probed = ffprobeTags(p).value(QStringLiteral("title")).toString();
        // U+FFFD in ffprobe's title means that it could not decode the bytes, so there is no text
        // to compare with.
        if (c.info && !probed.contains(QChar::ReplacementCharacter))
            EXPECT_EQ(wav.info().fields().title, probed);
        if (c.id3v2)
            EXPECT_EQ(wav.id3v2().title(),
                      mutagenWav(p).value(QStringLiteral("tags")).toObject().value(QStringLiteral("TIT2")).toString());
    }
}

// Three files: one with ffmpeg's INFO list, one with mutagen's ID3v2 chunk, and a copy of the
// first with an ID3v2 title added. The expected values come from the tools themselves.
TEST(WavTag, ReadsWhatFfmpegAndMutagenWriteAsThoseToolsDo)
{
    if (!haveWavTools())
        GTEST_SKIP() << "sox, ffmpeg, ffprobe or python3-mutagen is missing";
    QTemporaryDir dir;
    const QString withInfo = dir.filePath(QStringLiteral("info.wav"));
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"),     QStringLiteral("-i"),    QStringLiteral("sine=duration=0.5")};
    // Each field needs its own "-metadata" switch. ffmpeg applies options to the file named after
    // them, so the output path is appended last.
    for (const QString &m :
         {QStringLiteral("title=Caf\u00e9 tune"), QStringLiteral("artist=Ffmpeg artist"), QStringLiteral("album=Album"),
          QStringLiteral("comment=Note"), QStringLiteral("genre=Jazz"), QStringLiteral("date=2011"),
          QStringLiteral("track=4"), QStringLiteral("copyright=(C) me")})
        args << QStringLiteral("-metadata") << m;
    args << QStringLiteral("-y") << withInfo;
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"), args).exitCode, 0);

    const QString withId3 = dir.filePath(QStringLiteral("id3.wav"));
    ASSERT_EQ(runProgram(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                                 withId3, QStringLiteral("synth"), QStringLiteral("0.5"),
                                                 QStringLiteral("sine"), QStringLiteral("440")})
                  .exitCode,
              0);
    // Copied before mutagen touches anything, so this file has the full INFO list and gets nothing
    // but a title in its ID3v2 chunk.
    const QString both = dir.filePath(QStringLiteral("both.wav"));
    ASSERT_TRUE(QFile::copy(withInfo, both));
    const QString tagWithMutagen = QStringLiteral(R"PY(
import sys, json
from mutagen.wave import WAVE
from mutagen.id3 import TIT2, TPE1, TRCK, TDRC, COMM
f = WAVE(sys.argv[1])
f.add_tags()
f.tags.add(TIT2(encoding=3, text="Mutagen \u00fcber title"))
if sys.argv[2] == "all":
    f.tags.add(TPE1(encoding=1, text="Mutagen artist"))
    f.tags.add(TRCK(encoding=0, text="5/9"))
    f.tags.add(TDRC(encoding=0, text="2019-03-04"))
    f.tags.add(COMM(encoding=0, lang="eng", desc="", text="Mutagen comment"))
f.save()
print("{}")
)PY");
    runMutagen(tagWithMutagen, {withId3, QStringLiteral("all")});
    runMutagen(tagWithMutagen, {both, QStringLiteral("title")});

    // ffmpeg's INFO list, as ffprobe reads it (mutagen has no INFO reader).
    WavFile wav;
    ASSERT_TRUE(wav.readFile(withInfo));
    const QJsonObject probed = ffprobeTags(withInfo);
    const Id3v2Fields info = wav.tagFields();
    EXPECT_EQ(info.title, probed.value(QStringLiteral("title")).toString());
    // The literal is needed beside the comparison with ffprobe: that one alone would also pass if
    // both sides were empty.
    EXPECT_EQ(info.title, QStringLiteral("Caf\u00e9 tune"));
    EXPECT_EQ(info.artist, probed.value(QStringLiteral("artist")).toString());
    EXPECT_EQ(info.album, probed.value(QStringLiteral("album")).toString());
    EXPECT_EQ(info.comment, probed.value(QStringLiteral("comment")).toString());
    EXPECT_EQ(info.genre, probed.value(QStringLiteral("genre")).toString());
    EXPECT_EQ(info.year, probed.value(QStringLiteral("date")).toString());
    // ffprobe gives the track as text and the field is a number, so 4 is turned into "4" for the
    // comparison.
    EXPECT_EQ(QString::number(info.track), probed.value(QStringLiteral("track")).toString());
    EXPECT_EQ(info.copyright, probed.value(QStringLiteral("copyright")).toString());
    EXPECT_EQ(info.encoder, probed.value(QStringLiteral("encoder")).toString());

    // mutagen's ID3v2 chunk (version 2.4), as mutagen reads it.
    ASSERT_TRUE(wav.readFile(withId3));
    const QJsonObject m = mutagenWav(withId3).value(QStringLiteral("tags")).toObject();
    // wav still held the INFO list of the file before, so this also shows that readFile() drops
    // what an earlier call had read.
    EXPECT_FALSE(wav.info().present());
    EXPECT_EQ(wav.id3v2().tagVersion(), 4);
    EXPECT_EQ(wav.tagFields().title, m.value(QStringLiteral("TIT2")).toString());
    EXPECT_EQ(wav.tagFields().artist, m.value(QStringLiteral("TPE1")).toString());
    // trackText keeps the whole "5/9"; track holds only the number.
    EXPECT_EQ(wav.tagFields().trackText, m.value(QStringLiteral("TRCK")).toString());
    // The frame says 2019-03-04, of which the year field keeps the first four characters.
    EXPECT_EQ(wav.tagFields().year, m.value(QStringLiteral("TDRC")).toString().left(4));
    EXPECT_EQ(wav.tagFields().comment, m.value(QStringLiteral("COMM")).toString());

    // Both: the ID3v2 title, the rest from INFO.
    ASSERT_TRUE(wav.readFile(both));
    EXPECT_EQ(wav.tagFields().title,
              mutagenWav(both).value(QStringLiteral("tags")).toObject().value(QStringLiteral("TIT2")).toString());
    // The ID3v2 chunk of this file has no artist, so the one in the INFO list shows through.
    EXPECT_EQ(wav.tagFields().artist, QStringLiteral("Ffmpeg artist"));
    EXPECT_NEAR(wav.duration(), mutagenWav(both).value(QStringLiteral("length")).toDouble(), 1e-3);
}

// Runs the same two writes on three starting points: a plain file from sox, one with an INFO list,
// and one with an ID3v2 chunk among odd-sized and unknown chunks. Tags must change in the eyes of
// both tools, while audio and other chunks stay the same byte for byte.
TEST(WavTag, WritesTheId3v2ChunkThatMutagenAndFfprobeRead)
{
    if (!haveWavTools())
        GTEST_SKIP() << "sox, ffmpeg, ffprobe or python3-mutagen is missing";
    QTemporaryDir dir;
    const QString sox = dir.filePath(QStringLiteral("sox.wav"));
    ASSERT_EQ(runProgram(QStringLiteral("sox"),
                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-b"),
                          QStringLiteral("8"), sox, QStringLiteral("synth"), QStringLiteral("0.3"),
                          QStringLiteral("sine"), QStringLiteral("440")})
                  .exitCode,
              0);
    const QString ffmpeg = dir.filePath(QStringLiteral("ffmpeg.wav"));
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=0.3"),
                          QStringLiteral("-metadata"), QStringLiteral("title=Old title"), QStringLiteral("-metadata"),
                          QStringLiteral("artist=Old artist"), QStringLiteral("-y"), ffmpeg})
                  .exitCode,
              0);
    // An ID3 chunk of mutagen's, an odd-sized unknown chunk before the data, one after it, and
    // an odd-sized data chunk.
    const QString handMade = dir.filePath(QStringLiteral("hand.wav"));
    // kPcm.left(4001) makes the data chunk odd, so the chunk after it is found only if the pad
    // byte is counted.
    writeFile(handMade, riff(fmtChunk(1, 1, 8000, 8) + riffChunk("junk", "abc") + riffChunk("data", kPcm.left(4001))
                             + riffChunk("zzzz", "odd") + riffChunk("ID3 ", id3v23Tag({{"TPE1", "Hand artist"}}))));

    for (const QString &path : {sox, ffmpeg, handMade}) {
        SCOPED_TRACE(path.toStdString());
        // Hash, chunks and length have to be taken before the first write, as the file is changed
        // in place under the same path.
        const QByteArray hashBefore = dataHash(path);
        const QList<QByteArray> chunksBefore = otherChunks(path);
        const double lengthBefore = mutagenWav(path).value(QStringLiteral("length")).toDouble();
        // Keeps the state from before the writes; it is asked again below for its INFO list, after
        // the file has changed.
        WavFile before;
        ASSERT_TRUE(before.readFile(path));
        const Id3v2Fields had = before.tagFields();

        // What a write of the media layer does: the fields as read, some of them changed.
        Id3v2Tag tag;
        // The ffmpeg file and the hand-made one bring an artist, which must survive the write; a
        // file without one gets "New artist". Later checks compare with tag.artist() and so fit
        // either case.
        tag.setArtist(had.artist.isEmpty() ? QStringLiteral("New artist") : had.artist);
        tag.setEncoder(had.encoder);
        tag.setGenre(had.genre);
        // U+263A does not exist in ISO-8859-1, so the title can be written only in a Unicode
        // encoding.
        tag.setTitle(QStringLiteral("Neue \u00dcberschrift \u263a"));
        tag.setAlbum(QStringLiteral("Album"));
        tag.setTrack(7);
        tag.setYear(QStringLiteral("2020"));
        tag.setComment(QStringLiteral("A comment"));
        QString error;
        ASSERT_TRUE(WavFile::writeTag(path, tag, &error)) << error.toStdString();
        // A second write over the chunk the first one made changes one field and keeps the others.
        tag.setAlbum(QStringLiteral("Second album"));
        ASSERT_TRUE(WavFile::writeTag(path, tag, &error)) << error.toStdString();

        const QJsonObject m = mutagenWav(path);
        const QJsonObject frames = m.value(QStringLiteral("tags")).toObject();
        EXPECT_EQ(frames.value(QStringLiteral("TIT2")).toString(), tag.title());
        EXPECT_EQ(frames.value(QStringLiteral("TPE1")).toString(), tag.artist());
        EXPECT_EQ(frames.value(QStringLiteral("TALB")).toString(), QStringLiteral("Second album"));
        EXPECT_EQ(frames.value(QStringLiteral("TRCK")).toString(), QStringLiteral("7"));
        EXPECT_EQ(frames.value(QStringLiteral("COMM")).toString(), QStringLiteral("A comment"));
        // The tolerance is far below one sample (1 / 8000 s), so not a single sample may be gained
        // or lost.
        EXPECT_NEAR(m.value(QStringLiteral("length")).toDouble(), lengthBefore, 1e-9);
        const QJsonObject probed = ffprobeTags(path);
        EXPECT_EQ(probed.value(QStringLiteral("title")).toString(), tag.title());
        EXPECT_EQ(probed.value(QStringLiteral("artist")).toString(), tag.artist());
        EXPECT_EQ(probed.value(QStringLiteral("album")).toString(), QStringLiteral("Second album"));

        WavFile after;
        ASSERT_TRUE(after.readFile(path));
        EXPECT_EQ(after.tagFields().title, tag.title());
        EXPECT_EQ(after.tagFields().album, QStringLiteral("Second album"));
        // Tags are written as ID3v2.3, also over a chunk that was there before.
        EXPECT_EQ(after.id3v2().tagVersion(), 3);
        EXPECT_EQ(after.fileSize(), QFileInfo(path).size()); // the RIFF size
        // A write neither adds an INFO list to a file without one nor removes an existing one.
        EXPECT_EQ(after.info().present(), before.info().present());
        if (before.info().present()) {
            // INFO is kept, brought up to date (ffprobe reads INFO alone when a file has it).
            EXPECT_EQ(after.info().text("INAM"), tag.title());
            // ffmpeg was given only a title and an artist, so the album and track entries are ones
            // the write had to add to the list.
            EXPECT_EQ(after.info().text("IPRD"), QStringLiteral("Second album"));
            EXPECT_EQ(after.info().text("ITRK"), QStringLiteral("7"));
            // ISFT keeps its old text because the tag was given the encoder that was read from the
            // file.
            EXPECT_EQ(after.info().text("ISFT"), before.info().text("ISFT"));
            EXPECT_EQ(after.info().fields().comment, QStringLiteral("A comment"));
        }
        EXPECT_EQ(dataHash(path), hashBefore);
        EXPECT_EQ(otherChunks(path), chunksBefore);
        // No file whose name ends in "~" may stay in the folder. The three files share it, so
        // leftovers of an earlier round would show as well.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*~")}).isEmpty());
    }
}

// Reading tolerates several of these files, writing does not: a tag is written only where the
// whole file can be put back together. A refusal must return false, give an error text and leave
// both file and folder untouched.
TEST(WavTag, AWriteThatCannotBeDoneLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.wav"));
    const QByteArray info = infoChunk({{"INAM", "Old\0"_ba}});
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 sizeLimit; // 0: none
    };
    // The first file is 8068 bytes long, so 6000 stops a full copy part of the way. Cut to 4000
    // bytes, it has 3932 bytes of audio where the data chunk states 8000. The ID3v2.5 tag is an
    // empty one whose version byte is 5. The last case is a correct RIFF header with another form
    // type.
    const Case cases[] = {
        {"the disk fills up half-way", plainWav(info), 6000},
        {"an ID3 chunk that holds no tag", plainWav(info, riffChunk("id3 ", "nonsense")), 0},
        {"an ID3v2.5 tag", plainWav({}, riffChunk("id3 ", QByteArray("ID3\x05\x00\x00\x00\x00\x00\x00", 10))), 0},
        {"a data chunk running past the end", plainWav(info).left(4000), 0},
        {"not a WAV file", "RIFF" + le32Bytes(4) + "AVI ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the limit is set, since the fixture itself is larger than 6000 bytes.
        writeFile(p, c.bytes);
        Id3v2Tag tag;
        tag.setTitle(QStringLiteral("New"));
        QString error;
        // Declared outside the branches because the limit lives only in the inner block, while the
        // result is needed after it.
        bool written = false;
        if (c.sizeLimit > 0) {
            // The block keeps the limit to this one write. If it lasted longer, storing the next
            // fixture would run into it.
            const FileSizeLimit limit(rlim_t(c.sizeLimit));
            written = WavFile::writeTag(p, tag, &error);
        } else {
            written = WavFile::writeTag(p, tag, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        // Compares all bytes, so even a changed size field or a shortened end would show.
        EXPECT_EQ(readFile(p), c.bytes);
        // The fixture must be the only file left: a temporary copy has to be removed when the
        // write fails, too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.wav")});
    }
}
