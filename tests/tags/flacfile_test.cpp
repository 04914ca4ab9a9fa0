/*
 * Tests FlacFile on streams made by the reference encoder, and checks its reading and writing with
 * independent programs: mutagen, ffprobe and the decoder's own test mode. A typical test encodes a
 * fixed second of noise, alters the metadata around it, loads it with readFile(), changes values
 * with the setters and calls writeFile(). It then loads the result into a second FlacFile, so that
 * what is compared comes from the disk. The audio frames and the other blocks are copied out
 * before the write, as they must come through unchanged. The last test puts a recording journal
 * between the writer and the file.
 */
#include "filesizelimit.h"
#include "mutagencheck.h"
#include "tags/flacfile.h"
#include "tags/writejournal.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// One second of pseudo-random 16-bit stereo samples at 44.1 kHz (a fixed seed: the same every run).
QByteArray rawAudio(int bytes = 176400)
{
    // The default of 176400 bytes is 44100 samples of 2 channels with 2 bytes each, which is why
    // the reading test expects 44100 samples and a length of one second.
    QByteArray raw(bytes, '\0');
    quint32 x = 12345;
    for (char &c : raw) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The top byte is
        // used because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return raw;
}

TagFields fieldsWith(std::initializer_list<std::pair<Field, QString>> values)
{
    // Fields not named keep their defaults, so the result is meant for setFields() with a mask of
    // the same fields; a wider mask would also pass on those defaults.
    TagFields t;
    for (const auto &[field, value] : values)
        t.setValue(field, value);
    return t;
}

bool haveTools()
{
    return haveProgram(QStringLiteral("flac")) && haveProgram(QStringLiteral("metaflac")) && haveMutagen();
}

// Encodes rawAudio() with the reference encoder; `args` are more encoder options.
QString encodeFlac(const QString &dir, const QString &name, const QStringList &args)
{
    const QString path = dir + QLatin1Char('/') + name;
    // The samples have no header, so the options must describe their format in full, and the
    // closing "-" makes the encoder read them from standard input.
    const RunResult r = runProgram(QStringLiteral("flac"),
                                   QStringList{"-s", "--force-raw-format", "--endian=little", "--sign=signed",
                                               "--channels=2", "--bps=16", "--sample-rate=44100", "-o", path}
                                       + args + QStringList{"-"},
                                   120000, rawAudio());
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return path;
}

void metaflac(const QStringList &args)
{
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
    // recorded.
    const RunResult r = runProgram(QStringLiteral("metaflac"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}

// What mutagen reads: stream facts, the comments in order, the pictures' hashes.
QJsonObject mutagenFlac(const QString &path)
{
    // A file without a comment block has no tags object in mutagen, so vendor and comments then
    // come out empty instead of raising an error.
    return runMutagen(QStringLiteral(R"PY(
import sys, json, hashlib
from mutagen.flac import FLAC
f = FLAC(sys.argv[1])
i = f.info
print(json.dumps({"sample_rate": i.sample_rate, "channels": i.channels, "bits": i.bits_per_sample,
                  "samples": i.total_samples, "md5": i.md5_signature != 0, "length": i.length,
                  "vendor": f.tags.vendor if f.tags is not None else "",
                  "comments": [[k, v] for k, v in (f.tags or [])],
                  "pictures": [hashlib.sha1(p.data).hexdigest() for p in f.pictures]}))
)PY"),
                      {path});
}

// The title ffprobe reads from the container.
QString ffprobeTitle(const QString &path)
{
    const RunResult r = runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags=title",
                                                               "-of", "default=nw=1:nk=1", path});
    // The output options leave the bare value and a line end, which trimmed() removes.
    return QString::fromUtf8(r.out).trimmed();
}

QJsonArray commentsOf(const FlacFile &f)
{
    // Builds the same array of [name, value] pairs as the mutagen script prints, so that the two
    // can be compared directly, with order and repeated names included.
    QJsonArray out;
    for (const auto &[name, value] : f.comments())
        out.append(QJsonArray{name, value});
    return out;
}

QByteArray framesOf(const QString &path)
{
    // Finds the frames through a newly read FlacFile, so that the comparison after a write also
    // fails when the metadata length on disk no longer leads to the first frame.
    FlacFile f;
    EXPECT_TRUE(f.readFile(path)) << f.errorString().toStdString();
    return readFile(path).mid(f.audioStart(), f.audioLength());
}

QByteArray blockBody(const QString &path, const FlacFile &f, int index)
{
    const FlacFile::Block &b = f.blocks().at(index);
    // A block starts with a 4-byte header, the type with the last-block flag and a 24-bit length,
    // and that length does not count the header.
    return readFile(path).mid(b.offset + 4, b.length);
}

// The bodies of every block but padding and the first comment block.
QList<QByteArray> keptBodies(const QString &path, const FlacFile &f)
{
    QList<QByteArray> out;
    bool firstComment = true;
    for (int i = 0; i < f.blocks().size(); ++i) {
        const quint8 type = f.blocks()[i].type;
        // Only the first comment block is rewritten by a save. A later one counts as a block to
        // keep, so it stays in the list.
        if (type == FlacFile::VorbisComment && firstComment) {
            firstComment = false;
            continue;
        }
        if (type != FlacFile::Padding)
            out.append(blockBody(path, f, i));
    }
    return out;
}

int countBlocks(const FlacFile &f, quint8 type)
{
    return int(std::count_if(f.blocks().begin(), f.blocks().end(), [type](const auto &b) { return b.type == type; }));
}

// A VORBIS_COMMENT block (header not last) with the given entries.
QByteArray commentBlock(const QByteArray &vendor, const QList<QByteArray> &entries)
{
    QByteArray body;
    // The lengths inside a comment block are little-endian, unlike the block header's own length,
    // which is big-endian.
    const auto le32 = [&body](quint32 v) {
        for (int i = 0; i < 4; ++i)
            body += char((v >> (8 * i)) & 0xFF);
    };
    le32(quint32(vendor.size()));
    body += vendor;
    le32(quint32(entries.size()));
    for (const QByteArray &e : entries) {
        le32(quint32(e.size()));
        body += e;
    }
    const qint64 n = body.size();
    // The top bit of the first byte is clear, which marks the block as not the last; a caller that
    // puts it last has to set the bit. For the vendor "second" with the entries "TITLE=second
    // title" and "GENRE=second" the body is 4+6+4+4+18+4+12 = 52 bytes, so the three length bytes
    // are 0, 0 and 52.
    return QByteArray(1, char(FlacFile::VorbisComment)) + char(n >> 16) + char((n >> 8) & 0xFF) + char(n & 0xFF) + body;
}

class FlacFileTest : public ::testing::Test
{
protected:
    // A skip or a fatal failure here keeps the test body from running, so the tests can take the
    // encoder, metaflac, mutagen and the folder for granted.
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "flac, metaflac or mutagen missing";
        ASSERT_TRUE(tempDir.isValid());
    }
    QString dir() const { return tempDir.path(); }
    // Each test gets its own fixture object and so its own folder, which is deleted with it.
    QTemporaryDir tempDir;
};

TEST_F(FlacFileTest, ReadsStreamAndCommentsAsMutagenDoes)
{
    // The entries cover the cases that need more than a copy: a repeated name, a full date,
    // numbers with a total, and a name that belongs to no field but must still appear among the
    // raw comments.
    const QString path = encodeFlac(dir(), "a.flac", {"-T", "TITLE=Song",
                                                      "-T", "ARTIST=One",
                                                      "-T", "ARTIST=Two",
                                                      "-T", "ALBUM=Album",
                                                      "-T", "DATE=2001-05-03",
                                                      "-T", "TRACKNUMBER=3/12",
                                                      "-T", "DESCRIPTION=described",
                                                      "-T", "GENRE=Jazz",
                                                      "-T", "COPYRIGHT=(c) me",
                                                      "-T", "COMPOSER=Comp",
                                                      "-T", "ENCODER=enc",
                                                      "-T", "LANGUAGE=eng",
                                                      "-T", "WEBSITE=http://x.example",
                                                      "-T", "ALBUM ARTIST=Band",
                                                      "-T", "DISCNUMBER=2/3",
                                                      "-T", "COMPILATION=1",
                                                      "-T", "REPLAYGAIN_TRACK_GAIN=-1 dB"});
    FlacFile f;
    ASSERT_TRUE(f.readFile(path)) << f.errorString().toStdString();
    const QJsonObject m = mutagenFlac(path);
    EXPECT_EQ(int(f.sampleRate()), m["sample_rate"].toInt());
    EXPECT_EQ(f.channels(), m["channels"].toInt());
    EXPECT_EQ(f.bitsPerSample(), m["bits"].toInt());
    EXPECT_EQ(f.samples(), m["samples"].toInteger());
    EXPECT_EQ(f.samples(), 44100);
    EXPECT_EQ(f.streamInfo().hasMd5(), m["md5"].toBool());
    EXPECT_DOUBLE_EQ(f.duration(), m["length"].toDouble());
    EXPECT_EQ(f.streamInfo().maxBlockSize, 4096);
    const RunResult probe = runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                                                   "stream=sample_rate,channels,bits_per_raw_sample",
                                                                   "-of", "default=nw=1:nk=1", path});
    // ffprobe prints one bare value per line, compared here as sample rate, channels and bits per
    // sample.
    EXPECT_EQ(QString::fromUtf8(probe.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QString::number(f.sampleRate()), QString::number(f.channels()),
                           QString::number(f.bitsPerSample())}));
    EXPECT_EQ(f.vendor(), m["vendor"].toString());
    EXPECT_EQ(commentsOf(f), m["comments"].toArray());

    // The frames begin with a frame sync code and run to the end.
    const QByteArray bytes = readFile(path);
    EXPECT_EQ(quint8(bytes[f.audioStart()]), 0xFF);
    // The sync code is followed by a reserved zero bit and the bit for the blocking strategy. The
    // mask drops that last bit, so both 0xF8 and 0xF9 pass.
    EXPECT_EQ(quint8(bytes[f.audioStart() + 1]) & 0xFE, 0xF8);
    EXPECT_EQ(f.audioStart() + f.audioLength(), bytes.size());
    // In kbit/s over the frames alone, without metadata: with this one-second stream, 100000 bytes
    // of frames would give 800.
    EXPECT_EQ(f.bitRate(), qRound(f.audioLength() * 8 / f.duration() / 1000));

    EXPECT_EQ(f.tagSource(), FlacFile::TagSource::VorbisComment);
    const FlacTagValues &v = f.tagValues();
    const TagFields &t = v.fields;
    EXPECT_EQ(t.title, "Song");
    // Both ARTIST entries end up in one value, joined in file order.
    EXPECT_EQ(t.artist, "One; Two");
    EXPECT_EQ(t.album, "Album");
    // Only the year of 2001-05-03 is taken, and likewise 3 of the track number 3/12 and 2 of the
    // disc number 2/3.
    EXPECT_EQ(t.year, "2001");
    EXPECT_EQ(t.track, 3);
    EXPECT_EQ(t.comment, "described");
    EXPECT_EQ(t.genre, "Jazz");
    EXPECT_EQ(t.copyright, "(c) me");
    EXPECT_EQ(t.composer, "Comp");
    EXPECT_EQ(t.encoder, "enc");
    EXPECT_EQ(t.language, "eng");
    EXPECT_EQ(t.link, "http://x.example");
    EXPECT_EQ(v.albumArtist, "Band");
    EXPECT_EQ(v.disc, 2);
    EXPECT_EQ(v.compilation, 1);
}

TEST_F(FlacFileTest, FallsBackToId3TagsWhenTheCommentBlockHoldsNoField)
{
    struct Case {
        const char *name;
        QStringList flacArgs;
        const char *id3; // what mutagen puts around the stream: "", "v2", "v1", "v2v1"
        FlacFile::TagSource source;
        const char *title;
    };
    // The cases fix the order of preference: a comment block with at least one known field, then
    // ID3v2, then ID3v1. The last case has a comment that maps to no field and no ID3 tag to fall
    // back on, so there is no source at all.
    const Case cases[] = {
        {"vendor only, ID3v2 and ID3v1", {}, "v2v1", FlacFile::TagSource::Id3v2, "id3 title"},
        {"vendor only, ID3v1", {}, "v1", FlacFile::TagSource::Id3v1, "id3 title"},
        {"a field, ID3v2", {"-T", "TITLE=vorbis title"}, "v2", FlacFile::TagSource::VorbisComment, "vorbis title"},
        {"only other comments", {"-T", "REPLAYGAIN_TRACK_GAIN=1"}, "", FlacFile::TagSource::None, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = encodeFlac(dir(), "f.flac", QStringList{"-f"} + c.flacArgs);
        // Taken before the ID3 tags are added, so it can show that neither tag is later counted as
        // audio.
        const QByteArray frames = framesOf(path);
        const QString id3 = QString::fromLatin1(c.id3);
        if (!id3.isEmpty()) {
            // mutagen saves an ID3v2 tag in front each time, so for ID3v1 alone the script cuts it
            // off again. Its size is a 10-byte header plus a number with 7 bits per byte: size
            // bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so 267 bytes are removed.
            runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.id3 import ID3, TIT2, TPE1
t = ID3()
t.add(TIT2(encoding=3, text="id3 title"))
t.add(TPE1(encoding=3, text="id3 artist"))
t.save(sys.argv[1], v1=2 if "v1" in sys.argv[2] else 0)
if "v2" not in sys.argv[2]:
    data = open(sys.argv[1], "rb").read()
    size = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])  # synchsafe
    open(sys.argv[1], "wb").write(data[size:])
print("{}")
)PY"),
                       {path, id3});
        }
        FlacFile f;
        ASSERT_TRUE(f.readFile(path)) << f.errorString().toStdString();
        // Both ID3 tags carry the same title, so the title alone could not tell which of them was
        // read.
        EXPECT_EQ(f.tagSource(), c.source);
        EXPECT_EQ(f.fields().title, QString::fromUtf8(c.title));
        EXPECT_EQ(f.hasId3v1(), id3.contains("v1"));
        EXPECT_EQ(f.id3v2Size() > 0, id3.contains("v2"));
        EXPECT_EQ(readFile(path).mid(f.audioStart(), f.audioLength()), frames);

        // A write goes into the comment block and keeps both ID3 tags and the frames.
        const QByteArray before = readFile(path);
        f.setFields(fieldsWith({{Field::Title, "written"}}), Field::Title);
        ASSERT_TRUE(f.writeFile(path)) << f.errorString().toStdString();
        const QByteArray after = readFile(path);
        EXPECT_EQ(after.left(f.id3v2Size()), before.left(f.id3v2Size()));
        // An ID3v1 tag is the last 128 bytes of the file. Without one, right(0) compares two empty
        // arrays.
        EXPECT_EQ(after.right(f.hasId3v1() ? 128 : 0), before.right(f.hasId3v1() ? 128 : 0));
        FlacFile again;
        ASSERT_TRUE(again.readFile(path));
        // The source changes for the files that fell back to ID3 before, since the comment block
        // now holds a field.
        EXPECT_EQ(again.tagSource(), FlacFile::TagSource::VorbisComment);
        EXPECT_EQ(again.fields().title, "written");
        EXPECT_EQ(readFile(path).mid(again.audioStart(), again.audioLength()), frames);
        QFile::remove(path);
    }
}

// Each write: the change read back by mutagen and ffprobe, every other comment, block and frame
// kept, the audio still decoding to its MD5, in place exactly when the case says so.
TEST_F(FlacFileTest, WritesInPlaceWhenTheBlockFitsAndRebuildsOtherwise)
{
    enum Layout { Default, NoPadding, ZeroPadding, Picture, TwoCommentBlocks };
    struct Case {
        const char *name;
        Layout layout;
        int titleLength; // the new title's length; the old one is 10
        bool inPlace;
    };
    // The year and disc values keep their lengths, so only the title changes the size of the
    // comment block, and any space left over must take a padding block with its 4-byte header. A
    // 6-character title frees 4 bytes, just enough for an empty one; 8 characters free 2, which is
    // too few. With an empty padding block at hand, 14 characters use up exactly its 4 header
    // bytes, while 11 would leave 3 bytes that cannot form a header, and 3 characters leave 7
    // bytes of padding.
    const Case cases[] = {
        {"encoder's padding", Default, 200, true},
        {"no padding: a longer title", NoPadding, 11, false},
        {"no padding: the same length", NoPadding, 10, true},
        {"no padding: 4 bytes shorter leaves a 0-byte padding block", NoPadding, 6, true},
        {"no padding: 2 bytes shorter cannot hold a padding block", NoPadding, 8, false},
        {"0-byte padding: 4 bytes longer uses up the padding block", ZeroPadding, 14, true},
        {"0-byte padding: shorter grows the padding block", ZeroPadding, 3, true},
        {"0-byte padding: 1 byte longer", ZeroPadding, 11, false},
        {"a picture, more than the padding holds", Picture, 9000, false},
        {"two comment blocks", TwoCommentBlocks, 12, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = encodeFlac(dir(), "w.flac",
                                        QStringList{"-f", "-T", "TITLE=0123456789", "-T", "ARTIST=A", "-T", "ARTIST=B",
                                                    "-T", "X-OTHER=kept", "-T", "DATE=2000", "-T", "DISCNUMBER=3"}
                                            + (c.layout == Default || c.layout == Picture
                                                   ? QStringList()
                                                   : QStringList{"--no-padding"}));
        // An empty padding block still takes 4 bytes in the file for its header.
        if (c.layout == ZeroPadding)
            metaflac({"--add-padding=0", path});
        if (c.layout == Picture) {
            const QString png = dir() + "/p.png";
            writeFile(
                png,
                QByteArray::fromBase64(
                    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg=="));
            metaflac({"--import-picture-from=3||cover||" + png, path});
        }
        if (c.layout == TwoCommentBlocks) {
            FlacFile plain;
            ASSERT_TRUE(plain.readFile(path));
            QByteArray bytes = readFile(path);
            // Clears the last-block flag of the block that was last. With the flag left on, a
            // reader would stop there and take the inserted block for audio; the flag is set on
            // the new block instead.
            bytes[plain.blocks().back().offset] = char(quint8(bytes[plain.blocks().back().offset]) & 0x7F);
            QByteArray second = commentBlock("second", {"TITLE=second title", "GENRE=second"});
            second[0] = char(quint8(second[0]) | 0x80);
            // Goes in between the metadata and the first frame. The offset is still right, because
            // the edit before it changed a byte without moving any.
            bytes.insert(plain.audioStart(), second);
            writeFile(path, bytes);
        }
        FlacFile f;
        ASSERT_TRUE(f.readFile(path)) << f.errorString().toStdString();
        const QByteArray oldBytes = readFile(path);
        const QByteArray frames = framesOf(path);
        // mutagen refuses a second comment block.
        const QJsonObject oldM = c.layout == TwoCommentBlocks ? QJsonObject() : mutagenFlac(path);
        // The bytes, frames and blocks to compare with are all taken before the write, which
        // replaces them on disk.
        const QList<QByteArray> kept = keptBodies(path, f);
        EXPECT_EQ(f.fields().title, "0123456789");

        const QString title(c.titleLength, QLatin1Char('t'));
        // The values passed have an empty artist too, but the mask leaves it out, so "A; B" must
        // still be there afterwards.
        f.setFields(fieldsWith({{Field::Title, title}, {Field::Year, "1999"}}), FieldMask(Field::Title) | Field::Year);
        f.setDisc(4);
        ASSERT_TRUE(f.writeFile(path)) << f.errorString().toStdString();

        FlacFile again;
        ASSERT_TRUE(again.readFile(path)) << again.errorString().toStdString();
        EXPECT_EQ(again.fields().title, title);
        EXPECT_EQ(again.fields().year, "1999");
        EXPECT_EQ(again.fields().artist, "A; B");
        EXPECT_EQ(again.tagValues().disc, 4);
        EXPECT_EQ(framesOf(path), frames);
        // Counts as in place when the file has kept its size and the audio start is the same. A
        // rebuild ends the metadata with fresh padding, which is checked next.
        EXPECT_EQ(QFileInfo(path).size() == oldBytes.size() && again.audioStart() == f.audioStart(), c.inPlace);
        if (!c.inPlace) {
            ASSERT_EQ(again.blocks().back().type, FlacFile::Padding);
            EXPECT_EQ(again.blocks().back().length, FlacFile::kRebuildPadding);
        }
        // Every block but padding and the first comment block, byte for byte and in order.
        EXPECT_EQ(keptBodies(path, again), kept);
        if (c.layout == TwoCommentBlocks) {
            EXPECT_EQ(countBlocks(again, FlacFile::VorbisComment), 2);
            EXPECT_EQ(again.fields().genre, ""); // the second block is never read
        } else {
            const QJsonObject m = mutagenFlac(path);
            // Changed entries keep their places among the others, so the order is that of the
            // encoder's arguments with new values for title, date and disc.
            QJsonArray expected;
            expected.append(QJsonArray{"TITLE", title});
            expected.append(QJsonArray{"ARTIST", "A"});
            expected.append(QJsonArray{"ARTIST", "B"});
            expected.append(QJsonArray{"X-OTHER", "kept"});
            expected.append(QJsonArray{"DATE", "1999"});
            expected.append(QJsonArray{"DISCNUMBER", "4"});
            EXPECT_EQ(m["comments"].toArray(), expected);
            EXPECT_EQ(m["vendor"], oldM["vendor"]);
            EXPECT_EQ(m["pictures"], oldM["pictures"]);
            EXPECT_EQ(ffprobeTitle(path), title);
        }
        // The decoder checks the audio against the MD5 stored in STREAMINFO and finds the frames
        // by itself, without the offsets of FlacFile.
        const RunResult test = runProgram(QStringLiteral("flac"), {"-t", "-s", path});
        EXPECT_EQ(test.exitCode, 0) << test.err.constData();
        QFile::remove(path);
    }
}

TEST_F(FlacFileTest, ChangedFieldsReplaceTheirOwnEntriesOnly)
{
    const QString path = encodeFlac(dir(), "c.flac",
                                    {"-T", "DESCRIPTION=old", "-T", "TRACKNUMBER=3/12", "-T", "ALBUM ARTIST=Band", "-T",
                                     "COMPILATION=1", "-T", "GENRE=a", "-T", "GENRE=b"});
    FlacFile f;
    ASSERT_TRUE(f.readFile(path));
    // The new comment has to go into the existing DESCRIPTION entry instead of a second one under
    // another name, and the track must keep its total: 3/12 becomes 4/12.
    f.setFields(fieldsWith({{Field::Comment, "new"}, {Field::Track, "4"}}), FieldMask(Field::Comment) | Field::Track);
    f.setAlbumArtist("Other");
    // Zero removes the COMPILATION entry, so it is missing from the expected list. Both GENRE
    // entries stay separate, because the genre is not in the mask.
    f.setCompilation(0);
    ASSERT_TRUE(f.writeFile(path)) << f.errorString().toStdString();
    QJsonArray expected;
    for (const auto &[k, v] : {std::pair{"DESCRIPTION", "new"},
                               {"TRACKNUMBER", "4/12"},
                               {"ALBUM ARTIST", "Other"},
                               {"GENRE", "a"},
                               {"GENRE", "b"}})
        expected.append(QJsonArray{k, v});
    EXPECT_EQ(mutagenFlac(path)["comments"].toArray(), expected);
}

// Damaged and cut-off files are refused with a message, and a write leaves them as they were.
TEST_F(FlacFileTest, RefusesDamagedFiles)
{
    const QString good = encodeFlac(dir(), "g.flac", {"--no-padding", "-T", "TITLE=x"});
    const QByteArray bytes = readFile(good);
    struct Case {
        const char *name;
        QByteArray data;
    };
    QByteArray longBlock = bytes;
    // Byte 42 begins the second block: 4 bytes of magic, a 4-byte header and the 34 bytes of
    // STREAMINFO come before it. The byte after it is the high byte of the 24-bit length, so 0x7F
    // makes the block at least 8323072 bytes long, far more than this file holds.
    longBlock[42 + 1] = char(0x7F); // the SEEKTABLE's length passes the end of the file
    QByteArray notStreamInfo = bytes;
    // Byte 4, right after the magic, holds the type of the first block.
    notStreamInfo[4] = char(FlacFile::Application);
    QByteArray invalid = bytes;
    invalid[42] = char(FlacFile::InvalidBlock);
    // The cuts follow from the same layout: 20 bytes end within STREAMINFO, and 44 bytes hold only
    // 2 of the 4 header bytes of the second block.
    const Case cases[] = {
        {"empty", {}},
        {"no magic", QByteArray("fLaX") + bytes.mid(4)},
        {"cut inside STREAMINFO", bytes.left(20)},
        {"cut inside a block header", bytes.left(44)},
        {"block passing the end", longBlock},
        {"first block not STREAMINFO", notStreamInfo},
        {"invalid block type", invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir() + "/bad.flac";
        writeFile(path, c.data);
        FlacFile f;
        EXPECT_FALSE(f.readFile(path));
        EXPECT_FALSE(f.errorString().isEmpty());
        // Setting a field gives the object something to save, so the refusal comes from the failed
        // read and not from having no change.
        f.setFields(fieldsWith({{Field::Title, "y"}}), Field::Title);
        EXPECT_FALSE(f.writeFile(path));
        EXPECT_EQ(readFile(path), c.data);
    }
}

TEST_F(FlacFileTest, AddsACommentBlockToAFileWithout)
{
    struct Case {
        const char *name;
        QStringList flacArgs;
        bool inPlace;
    };
    const Case cases[] = {
        {"into the padding", {}, true},
        {"by a rebuild", {"--no-padding"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = encodeFlac(dir(), "n.flac", QStringList{"-f"} + c.flacArgs);
        // Without --dont-use-padding metaflac would put padding in place of the removed block, and
        // the rebuild case would then have room to write in place.
        metaflac({"--remove", "--block-type=VORBIS_COMMENT", "--dont-use-padding", path});
        const QByteArray frames = framesOf(path);
        // Measured after the removal, as only the write by FlacFile is judged by it.
        const qint64 size = QFileInfo(path).size();
        FlacFile f;
        ASSERT_TRUE(f.readFile(path));
        ASSERT_FALSE(f.hasVorbisComment());
        f.setFields(fieldsWith({{Field::Title, "new"}}), Field::Title);
        ASSERT_TRUE(f.writeFile(path)) << f.errorString().toStdString();
        EXPECT_EQ(QFileInfo(path).size() == size, c.inPlace);
        EXPECT_EQ(framesOf(path), frames);
        const QJsonObject m = mutagenFlac(path);
        // The new block holds the one field that was set and no empty entries for the others.
        EXPECT_EQ(m["comments"].toArray(), (QJsonArray{QJsonArray{"TITLE", "new"}}));
        EXPECT_EQ(runProgram(QStringLiteral("flac"), {"-t", "-s", path}).exitCode, 0);
        QFile::remove(path);
    }
}

// Records what the writer tells the journal, and refuses it when asked to.
class RecordingJournal : public WriteJournal
{
public:
    // Read at the time of the call: a begin function that returns false tells the writer not to go
    // on.
    bool refuse = false;
    QStringList calls;
    // Filled by an in-place write only; a rebuild leaves both empty.
    QByteArray before, after;
    bool beginInPlace(const QString &, qint64, const QByteArray &b, const QByteArray &a, qint64, qint64) override
    {
        calls.append("in place");
        before = b;
        after = a;
        return !refuse;
    }
    bool beginRebuild(const QString &, const QString &, const QByteArray &) override
    {
        calls.append("rebuild");
        return !refuse;
    }
    // Not recorded, so that the list of calls shows just which way of writing was chosen.
    void end() override {}
};

TEST_F(FlacFileTest, GoesThroughTheJournalAndLeavesTheFileAsItWasOnFailure)
{
    struct Case {
        const char *name;
        QStringList flacArgs;
        bool refuse;
        bool diskFull;
        const char *call;
    };
    const Case cases[] = {
        {"in place", {}, false, false, "in place"},
        {"in place, refused", {}, true, false, "in place"},
        {"rebuild", {"--no-padding"}, false, false, "rebuild"},
        {"rebuild, refused", {"--no-padding"}, true, false, "rebuild"},
        {"rebuild, disk full", {"--no-padding"}, false, true, "rebuild"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = encodeFlac(dir(), "j.flac", QStringList{"-f", "-T", "TITLE=old"} + c.flacArgs);
        const QByteArray original = readFile(path);
        FlacFile f;
        ASSERT_TRUE(f.readFile(path));
        f.setFields(fieldsWith({{Field::Title, "a new title"}}), Field::Title);
        RecordingJournal journal;
        journal.refuse = c.refuse;
        bool written = false;
        {
            // The journal and the size limit last only to the end of these braces, so the checks
            // and the next encoding run without them.
            const ScopedWriteJournal scope(&journal);
            // Empty unless the case asks for a full disk. A rebuild writes the whole file anew, so
            // a limit of half the original size is sure to stop it partway.
            std::optional<FileSizeLimit> limit;
            if (c.diskFull)
                limit.emplace(rlim_t(original.size() / 2));
            written = f.writeFile(path);
        }
        // Exactly one call even when it is refused: the writer must not try a rebuild after a
        // refused in-place write.
        EXPECT_EQ(journal.calls, QStringList{QString::fromLatin1(c.call)});
        const bool fails = c.refuse || c.diskFull;
        EXPECT_EQ(written, !fails);
        if (fails) {
            EXPECT_EQ(readFile(path), original);
            EXPECT_FALSE(f.errorString().isEmpty());
        } else if (journal.calls == QStringList{"in place"}) {
            // The journal holds exactly the bytes that changed, old and new.
            const QByteArray now = readFile(path);
            // This journal does not keep the offset it is given, so the place is found by
            // searching for the old bytes.
            const qsizetype at = original.indexOf(journal.before);
            ASSERT_GE(at, 0);
            EXPECT_EQ(now.mid(at, journal.after.size()), journal.after);
            // With the journaled stretch cut out of both, the rest must be equal, so no byte
            // outside it was touched.
            EXPECT_EQ(now.left(at) + now.mid(at + journal.after.size()),
                      original.left(at) + original.mid(at + journal.before.size()));
        }
        QFile::remove(path);
        // Clears out whatever a case left behind, then makes the folder again under the same path,
        // which the fixture goes on using.
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
    }
}

} // namespace
