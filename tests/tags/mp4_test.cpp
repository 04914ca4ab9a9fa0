// MP4 audio files: the first audio track's stream values and the iTunes metadata, read and written.
#include "mutagencheck.h"
#include "tags/mp4file.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kolvane::tags;
using namespace kolvane::test;
using namespace Qt::StringLiterals;

namespace {

// Big-endian bytes, the order MP4 uses for its integers: the first byte takes the top eight bits,
// so 0x01020304 becomes 01 02 03 04.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// Builds a plain atom. The size field counts its own four bytes and the four of the type, hence
// the 8: a payload of 5 bytes gives size 13. `type` must be exactly four bytes, or the size no
// longer matches what follows.
QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    return be32(quint32(payload.size() + 8)) + type + payload;
}

// A box with a 64-bit size.
QByteArray wideBox(const QByteArray &type, const QByteArray &payload)
{
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits, so the header
    // is 16 bytes instead of 8. The upper half is written as zero, which is enough for these small
    // payloads.
    return be32(1) + type + be32(0) + be32(quint32(payload.size() + 16)) + payload;
}

// An iTunes text item: the key atom wraps a data atom whose payload starts with type 1 (UTF-8) and
// a zero locale. "Title" gives a data atom of 8 + 8 + 5 = 21 bytes inside an item of 29.
QByteArray textItem(const QByteArray &key, const QByteArray &utf8)
{
    return box(key, box("data", be32(1) + be32(0) + utf8));
}

// A freeform item names itself through its mean and name children instead of its atom type. Each
// of them starts with four bytes of version and flags before the text, while data has the same
// type and locale words as a text item.
QByteArray freeform(const QByteArray &mean, const QByteArray &name, const QByteArray &value)
{
    return box("----",
               box("mean", be32(0) + mean) + box("name", be32(0) + name) + box("data", be32(1) + be32(0) + value));
}

// 39 bytes of recognisable text, not real AAC. The default sample sizes in makeMp4, 20 and 19, add
// up to this length, so both must change together.
const QByteArray kAudio = "AUDIODATA-AUDIODATA-AUDIODATA-AUDIODATA";

// What makeMp4 varies. HandMadeLayouts fills it by position, so reordering the fields would
// silently change the meaning of its cases.
struct Fixture {
    bool wideMoov = false;
    bool wideMdat = false;
    bool moovFirst = true;
    QByteArray items;
    // The size of the whole atom including its 8-byte header: 0 means no atom, and any other value
    // must be at least 8.
    qint64 freeSize = 0; // a free atom after ilst
    bool withoutUdta = false;
    QByteArray sampleSizes; // the stsz payload after version and flags; two samples of 20 and 19 bytes when empty
};

// ftyp, moov (one AAC LC track of 44.1 kHz stereo, 88200 samples, one chunk) and mdat, in the
// order asked; the chunk offset points at the audio bytes.
QByteArray makeMp4(const Fixture &f)
{
    // 24 bytes in all: the header, the major brand, a zero minor version and two compatible
    // brands.
    const QByteArray ftyp = box("ftyp", "M4A " + be32(0) + "M4A isom");
    const QByteArray mdat = f.wideMdat ? wideBox("mdat", kAudio) : box("mdat", kAudio);
    // Builds moov for a given chunk offset. It is a function because with moov in front the offset
    // depends on the size of moov itself, which is known only after building it once.
    const auto moovFor = [&](quint32 chunkOffset) {
        // After version, flags and the two times come the time scale and the length in its units:
        // 88200 / 44100 gives the 2.0 seconds the tests expect.
        const QByteArray mdhd = box("mdhd", be32(0) + be32(0) + be32(0) + be32(44100) + be32(88200) + be32(0));
        // The handler type "soun" is what marks the track as audio;
        // RefusesDamagedAndFragmentedFiles overwrites these four bytes to get a file without an
        // audio track.
        const QByteArray hdlr = box("hdlr", be32(0) + be32(0) + "soun" + QByteArray(12, '\0') + '\0');
        // AudioSpecificConfig 0x12 0x10: AAC LC, 44100 Hz, two channels.
        const QByteArray esds = box("esds", be32(0) + "\x03\x19" + QByteArray("\x00\x01\x00", 3) + "\x04\x11\x40\x15"
                                                + QByteArray(11, '\0') + "\x05\x02\x12\x10" + "\x06\x01\x02");
        // The literals with zero bytes need _ba, which keeps their full length; as plain C strings
        // they would end at the first zero. They hold data reference 1, then 2 channels and 16
        // bits. The sample rate is 16.16 fixed point, hence the shift by 16, and 44100 still fits
        // the upper half of an unsigned 32-bit value.
        const QByteArray mp4a = box("mp4a", QByteArray(6, '\0') + "\x00\x01"_ba + QByteArray(8, '\0')
                                                + "\x00\x02\x00\x10"_ba + be32(0) + be32(44100u << 16) + esds);
        const QByteArray stsd = box("stsd", be32(0) + be32(1) + mp4a);
        // By default the common sample size is 0, which says that a table follows: two entries, 20
        // and 19. A non-zero common size would mean that every sample has that size and no table
        // follows.
        const QByteArray stsz =
            box("stsz", be32(0) + (f.sampleSizes.isEmpty() ? be32(0) + be32(2) + be32(20) + be32(19) : f.sampleSizes));
        // One entry. chunkBytes relies on this layout to find the offset.
        const QByteArray stco = box("stco", be32(0) + be32(1) + be32(chunkOffset));
        const QByteArray trak = box("trak", box("mdia", mdhd + hdlr + box("minf", box("stbl", stsd + stsz + stco))));
        const QByteArray metaHdlr = box("hdlr", QByteArray(8, '\0') + "mdirappl" + QByteArray(9, '\0'));
        // meta starts with version and flags ahead of its children, unlike a plain container such
        // as udta. The free atom directly behind ilst is the room an in-place write can use.
        const QByteArray meta = box("meta", be32(0) + metaHdlr + box("ilst", f.items)
                                                + (f.freeSize ? box("free", QByteArray(f.freeSize - 8, '\0')) : ""));
        const QByteArray content = f.withoutUdta ? trak : trak + box("udta", meta);
        return f.wideMoov ? wideBox("moov", content) : box("moov", content);
    };
    // The header length of mdat: 8 bytes, or 16 in the wide form.
    const qint64 audioInMdat = mdat.size() - kAudio.size();
    // With moov last nothing before the audio depends on moov, so one pass is enough: the offset
    // is 24 + 8 = 32, or 40 with a wide mdat.
    if (!f.moovFirst)
        return ftyp + mdat + moovFor(quint32(ftyp.size() + audioInMdat));
    // The offset is always four bytes, so a trial moov with offset 0 has the same size as the
    // final one.
    const qint64 moovSize = moovFor(0).size();
    return ftyp + moovFor(quint32(ftyp.size() + moovSize + audioInMdat)) + mdat;
}

// The audio bytes the first chunk offset of the file points at.
QByteArray chunkBytes(const QByteArray &file)
{
    // Finds the first "stco" in the raw bytes, without parsing atoms, so no test item may contain
    // that text ahead of the real table.
    const qsizetype at = file.indexOf("stco");
    if (at < 0)
        return {};
    // From the type it is 4 bytes of type, 4 of version and flags and 4 of entry count to the
    // first offset, which makes 12.
    const QByteArray b = file.mid(at + 12, 4);
    // Each byte goes through quint8 first: where char is signed, a byte of 0x80 or more would
    // otherwise extend its sign over the higher bits.
    const quint32 offset = quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8
                           | quint8(b[3]);
    return file.mid(offset, kAudio.size());
}

// Overwrites a file of the same name, which lets the loops below reuse one path for each case.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    writeFile(path, bytes);
    return path;
}

// Turns mutagen's values into JSON types: number pairs become lists, covers become lower-case hex
// and freeform bytes become UTF-8 text. Every item stays a list of values except cpil, which
// becomes a bool.
const QString kMutagenRead = QStringLiteral(R"PY(
import sys, json
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
tags = {}
for k, v in (f.tags or {}).items():
    if k in ("trkn", "disk"): tags[k] = [list(x) for x in v]
    elif k == "covr": tags[k] = [bytes(x).hex() for x in v]
    elif k.startswith("----"): tags[k] = [bytes(x).decode("utf-8") for x in v]
    elif k == "cpil": tags[k] = bool(v)
    else: tags[k] = [str(x) for x in v]
i = f.info
print(json.dumps({"tags": tags, "length": i.length, "sample_rate": i.sample_rate, "channels": i.channels,
                  "bits_per_sample": i.bits_per_sample, "codec": i.codec, "bitrate": i.bitrate}))
)PY");

// The counterpart of kMutagenRead, taking the same JSON shapes as its second argument. Keys not
// named in the script are replaced and others stay. It ends by printing an empty object, so that
// it too leaves JSON on standard output.
const QString kMutagenTag = QStringLiteral(R"PY(
import sys, json
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
f = MP4(sys.argv[1])
if f.tags is None: f.add_tags()
for k, v in json.loads(sys.argv[2]).items():
    if k in ("trkn", "disk"): f.tags[k] = [tuple(x) for x in v]
    elif k == "covr": f.tags[k] = [MP4Cover(bytes.fromhex(x), MP4Cover.FORMAT_PNG) for x in v]
    elif k.startswith("----"): f.tags[k] = [MP4FreeForm(x.encode()) for x in v]
    else: f.tags[k] = v
f.save()
print("{}")
)PY");

QJsonObject mutagenMp4(const QString &path)
{
    return runMutagen(kMutagenRead, {path});
}

// Several values of one item become one string, such as "One; Two", the form fields() is expected
// to return. A missing key gives an empty string, so absent items compare equal to empty fields.
QString joined(const QJsonObject &tags, const QString &key)
{
    QStringList values;
    for (const QJsonValue &v : tags.value(key).toArray())
        values.append(v.toString());
    return values.join(u"; "_s);
}

// The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
// After a failed run the caller gets whatever the output parses to, an empty object if it is not
// JSON.
QJsonObject ffprobe(const QString &path)
{
    const RunResult r = runProgram(u"ffprobe"_s,
                                   {u"-v"_s, u"error"_s, u"-select_streams"_s, u"a:0"_s, u"-show_entries"_s,
                                    u"stream=sample_rate,channels:format_tags"_s, u"-of"_s, u"json"_s, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

// The bytes of the audio track's packets, as ffprobe counts them.
qint64 packetBytes(const QString &path)
{
    const RunResult r = runProgram(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, u"a:0"_s,
                                                  u"-show_entries"_s, u"packet=size"_s, u"-of"_s, u"csv=p=0"_s, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The empty piece after the last newline converts to 0 and does not disturb the sum.
    qint64 sum = 0;
    for (const QByteArray &line : r.out.split('\n'))
        sum += line.split(',').first().trimmed().toLongLong(); // a packet with side data ends in ","
    return sum;
}

// A checksum of the decoded audio, not of the file. It stays the same when atoms move or tags
// change, but differs if a chunk offset leads the decoder to other bytes.
QByteArray decodedMd5(const QString &path)
{
    const RunResult r = runProgram(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:a"_s,
                                                 u"-f"_s, u"md5"_s, u"-"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out.trimmed();
}

bool haveTools()
{
    return haveProgram(u"ffmpeg"_s) && haveProgram(u"ffprobe"_s) && haveMutagen();
}

// One ffmpeg encoding to test. `codec` must have the codec name as its second element, since the
// first test picks the expected codec from codec.at(1).
struct Encoding {
    // Also the source of the file name in encode(), so the names must stay distinct.
    const char *name;
    QStringList codec;
    int rate;
    // Whether ffmpeg moves moov in front of mdat; the tests expect moovBeforeMdat() to equal it.
    bool faststart;
};

const QList<Encoding> &encodings()
{
    static const QList<Encoding> list{
        {"aac, moov after mdat", {u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"96k"_s}, 44100, false},
        {"aac, moov before mdat", {u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"96k"_s}, 48000, true},
        {"alac, moov after mdat", {u"-c:a"_s, u"alac"_s}, 44100, false},
        {"alac, moov before mdat", {u"-c:a"_s, u"alac"_s}, 22050, true},
        {"alac at 96 kHz", {u"-c:a"_s, u"alac"_s}, 96000, true},
    };
    return list;
}

// Encodes 1.5 seconds of a stereo sine. "aac, moov after mdat" becomes aac_moov_after_mdat.m4a.
// Each metadata entry is a "key=value" string.
QString encode(const QTemporaryDir &dir, const Encoding &e, const QStringList &metadata)
{
    const QString path = dir.filePath(QString::fromLatin1(e.name).replace(u' ', u'_').remove(u',') + u".m4a"_s);
    QStringList args{u"-loglevel"_s, u"error"_s, u"-f"_s,
                     u"lavfi"_s,     u"-i"_s,    u"sine=frequency=440:duration=1.5:sample_rate=%1"_s.arg(e.rate),
                     u"-ac"_s,       u"2"_s};
    args << e.codec;
    if (e.faststart)
        args << u"-movflags"_s << u"+faststart"_s;
    for (const QString &m : metadata)
        args << u"-metadata"_s << m;
    args << u"-y"_s << path;
    const RunResult r = runProgram(u"ffmpeg"_s, args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return path;
}

// Compares each field with mutagen's view of the same file. `m` must be read from the file in the
// state `mp4` was, so callers fetch it again after every change.
void expectFieldsAsMutagen(const Mp4File &mp4, const QJsonObject &m)
{
    const QJsonObject tags = m.value(u"tags"_s).toObject();
    const TagFields f = mp4.fields();
    EXPECT_EQ(f.title, joined(tags, u"\u00a9nam"_s));
    EXPECT_EQ(f.artist, joined(tags, u"\u00a9ART"_s));
    EXPECT_EQ(f.album, joined(tags, u"\u00a9alb"_s));
    EXPECT_EQ(f.comment, joined(tags, u"\u00a9cmt"_s));
    EXPECT_EQ(f.genre, joined(tags, u"\u00a9gen"_s));
    // The item may hold a full date while the field holds the year alone: "2011-05-06" is compared
    // as "2011".
    EXPECT_EQ(f.year, joined(tags, u"\u00a9day"_s).left(4));
    EXPECT_EQ(f.copyright, joined(tags, u"cprt"_s));
    EXPECT_EQ(f.composer, joined(tags, u"\u00a9wrt"_s));
    EXPECT_EQ(f.encoder, joined(tags, u"\u00a9too"_s));
    EXPECT_EQ(f.language, joined(tags, u"----:com.apple.iTunes:LANGUAGE"_s));
    EXPECT_EQ(f.link, joined(tags, u"----:com.apple.iTunes:URL"_s));
    EXPECT_EQ(mp4.albumArtist(), joined(tags, u"aART"_s));
    // The value is a list of [number, total] pairs, so [[3, 9]] gives 3. A missing item falls
    // through the empty arrays to 0.
    EXPECT_EQ(f.track, tags.value(u"trkn"_s).toArray().at(0).toArray().at(0).toInt());
    EXPECT_EQ(mp4.disc(), tags.value(u"disk"_s).toArray().at(0).toArray().at(0).toInt());
    EXPECT_EQ(mp4.compilation(), tags.value(u"cpil"_s).toBool());
}

} // namespace

// ffmpeg writes each file, and then Mp4File, mutagen and ffprobe must agree on it. A second round
// lets mutagen add items that the ffmpeg command did not set and reads the file again.
TEST(Mp4File, ReadsStreamAndTagsOfFfmpegAndMutagenFilesAsThoseToolsDo)
{
    if (!haveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or python3-mutagen is missing";
    QTemporaryDir dir;
    for (const Encoding &e : encodings()) {
        SCOPED_TRACE(e.name);
        const QString path = encode(dir, e,
                                    {u"title=Caf\u00e9 tune"_s, u"artist=Ffmpeg artist"_s, u"album=Album"_s,
                                     u"comment=Note"_s, u"genre=Jazz"_s, u"date=2011-05-06"_s, u"track=3/9"_s,
                                     u"disc=2/3"_s, u"copyright=(C) me"_s, u"composer=Writer"_s,
                                     u"album_artist=Band"_s});
        Mp4File mp4;
        ASSERT_TRUE(mp4.readFile(path)) << mp4.errorString().toStdString();
        QJsonObject m = mutagenMp4(path);
        const QJsonObject probed = ffprobe(path);
        const QJsonObject stream = probed.value(u"streams"_s).toArray().at(0).toObject();
        EXPECT_EQ(mp4.moovBeforeMdat(), e.faststart);
        EXPECT_EQ(int(mp4.sampleRate()), e.rate);
        EXPECT_EQ(int(mp4.sampleRate()), m.value(u"sample_rate"_s).toInt());
        // ffprobe prints the sample rate as a JSON string but the channels as a number, hence the
        // different conversions.
        EXPECT_EQ(QString::number(mp4.sampleRate()), stream.value(u"sample_rate"_s).toString());
        EXPECT_EQ(mp4.channels(), m.value(u"channels"_s).toInt());
        EXPECT_EQ(mp4.channels(), stream.value(u"channels"_s).toInt());
        // AAC has no fixed sample depth and is expected as 0, whatever mutagen reports; for ALAC
        // the two must match.
        EXPECT_EQ(mp4.bitsPerSample(), mp4.codec() == Mp4File::Codec::Alac ? m.value(u"bits_per_sample"_s).toInt() : 0);
        EXPECT_EQ(mp4.codecCode(), e.codec.at(1) == u"aac"_s ? 1 : 2);
        EXPECT_EQ(mp4.codecName(), e.codec.at(1) == u"aac"_s ? u"AAC LC"_s : u"ALAC"_s);
        EXPECT_NEAR(mp4.duration(), m.value(u"length"_s).toDouble(), 1e-6);
        EXPECT_EQ(mp4.samples(), qint64(std::llround(mp4.duration() * mp4.sampleRate())));
        EXPECT_EQ(mp4.audioBytes(), packetBytes(path));
        // In kbit/s, rounded to the nearest: bytes times 8, over the seconds, over 1000.
        EXPECT_EQ(mp4.bitRate(), int(std::lround(packetBytes(path) * 8 / mp4.duration() / 1000)));
        EXPECT_FALSE(mp4.encoder().isEmpty());
        expectFieldsAsMutagen(mp4, m);
        EXPECT_EQ(mp4.fields().title,
                  probed.value(u"format"_s).toObject().value(u"tags"_s).toObject().value(u"title"_s).toString());
        EXPECT_EQ(mp4.fields().year, u"2011"_s);
        EXPECT_EQ(mp4.disc(), 2);

        // Tagged by mutagen: freeform items, the compilation flag, several values of one item.
        runMutagen(kMutagenTag,
                   {path, QString::fromUtf8(
                              QJsonDocument(QJsonObject{
                                                {u"----:com.apple.iTunes:LANGUAGE"_s, QJsonArray{u"deu"_s}},
                                                {u"----:com.apple.iTunes:URL"_s, QJsonArray{u"https://x.example/"_s}},
                                                {u"cpil"_s, true},
                                                {u"\u00a9ART"_s, QJsonArray{u"One"_s, u"Two"_s}},
                                                {u"trkn"_s, QJsonArray{QJsonArray{7, 12}}},
                                            })
                                  .toJson(QJsonDocument::Compact))});
        // Reads into the same object on purpose: values of the first read, such as the single
        // artist, must not survive.
        ASSERT_TRUE(mp4.readFile(path)) << mp4.errorString().toStdString();
        m = mutagenMp4(path);
        expectFieldsAsMutagen(mp4, m);
        EXPECT_EQ(mp4.fields().artist, u"One; Two"_s);
        EXPECT_EQ(mp4.fields().language, u"deu"_s);
        EXPECT_TRUE(mp4.compilation());
    }
}

// Writes twice to each file: first a tag that is too large for the space there, then a short one
// that fits in it. After both, the decoded audio must have the same checksum as before.
TEST(Mp4File, WritesWhatMutagenAndFfprobeReadAndNeverChangesTheAudio)
{
    if (!haveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or python3-mutagen is missing";
    QTemporaryDir dir;
    // Hex digits, 16 + 400, so 208 bytes. They are lower case because the cover is later compared
    // as text with the output of Python's hex().
    const QString cover = u"89504e470d0a1a0a"_s + QString(400, u'7');
    for (const Encoding &e : encodings()) {
        SCOPED_TRACE(e.name);
        const QString path = encode(dir, e, {u"title=Old title"_s, u"artist=Old artist"_s, u"track=4/10"_s});
        runMutagen(kMutagenTag,
                   {path, QString::fromUtf8(QJsonDocument(QJsonObject{
                                                              {u"covr"_s, QJsonArray{cover}},
                                                              {u"----:com.example:MOOD"_s, QJsonArray{u"calm"_s}},
                                                          })
                                                .toJson(QJsonDocument::Compact))});
        // Taken after mutagen has saved the file, so that it covers Mp4File's writes alone.
        const QByteArray md5 = decodedMd5(path);
        ASSERT_FALSE(md5.isEmpty());
        const qint64 sizeBefore = QFileInfo(path).size();

        // Far more than any padding: moov grows, in front of mdat or behind it.
        Mp4File mp4;
        ASSERT_TRUE(mp4.readFile(path));
        // Starting from the fields read keeps the artist and encoder, which the test does not set
        // but compares below.
        TagFields f = mp4.fields();
        f.title = u"New \u00fcber title"_s;
        f.comment = QString(6000, u'c');
        f.album = u"New album"_s;
        f.genre = u"Ambient"_s;
        f.year = u"1999"_s;
        f.track = 5;
        f.copyright = u"(C) us"_s;
        f.composer = u"Composer"_s;
        f.language = u"fra"_s;
        f.link = u"https://example.org/"_s;
        mp4.setFields(f, FieldMask::all());
        mp4.setAlbumArtist(u"Album band"_s);
        mp4.setDisc(3);
        mp4.setCompilation(true);
        ASSERT_TRUE(mp4.writeFile(path)) << mp4.errorString().toStdString();
        EXPECT_GT(QFileInfo(path).size(), sizeBefore + 6000);
        EXPECT_EQ(decodedMd5(path), md5);

        const QJsonObject m = mutagenMp4(path);
        const QJsonObject tags = m.value(u"tags"_s).toObject();
        Mp4File back;
        ASSERT_TRUE(back.readFile(path));
        EXPECT_EQ(back.fields(), f);
        expectFieldsAsMutagen(back, m);
        EXPECT_EQ(joined(tags, u"\u00a9ART"_s), u"Old artist"_s);
        // TagFields sets just the track number; the total of 10 from "4/10" must survive the
        // write.
        EXPECT_EQ(tags.value(u"trkn"_s).toArray().at(0).toArray(), (QJsonArray{5, 10}));
        EXPECT_EQ(tags.value(u"covr"_s).toArray().at(0).toString(), cover);
        EXPECT_EQ(joined(tags, u"----:com.example:MOOD"_s), u"calm"_s);
        const QJsonObject probed = ffprobe(path).value(u"format"_s).toObject().value(u"tags"_s).toObject();
        EXPECT_EQ(probed.value(u"title"_s).toString(), f.title);
        EXPECT_EQ(probed.value(u"album_artist"_s).toString(), u"Album band"_s);
        EXPECT_EQ(probed.value(u"genre"_s).toString(), u"Ambient"_s);

        // The rebuild left free space: a shorter tag goes in place, the file keeps its size.
        const qint64 sizeAfter = QFileInfo(path).size();
        f.comment = u"short"_s;
        // The mask limits the write to the comment. `back` is used because it was read after the
        // rebuild and knows the present layout.
        back.setFields(f, Field::Comment);
        ASSERT_TRUE(back.writeFile(path)) << back.errorString().toStdString();
        EXPECT_EQ(QFileInfo(path).size(), sizeAfter);
        EXPECT_EQ(joined(mutagenMp4(path).value(u"tags"_s).toObject(), u"\u00a9cmt"_s), u"short"_s);
        EXPECT_EQ(decodedMd5(path), md5);
    }
}

// Covers layouts that need no external tools, with items Mp4File has to carry along without having
// a field for them.
TEST(Mp4File, HandMadeLayouts)
{
    struct Case {
        const char *name;
        Fixture fixture;
    };
    // The cover has data type 14, PNG. The gnre value is 0x12 = 18, and one less, 17, is Rock in
    // the ID3v1 list. The escape in "\xA9nam" ends in time because n is not a hex digit.
    const QByteArray items = textItem("\xA9nam", "Title") + box("covr", box("data", be32(14) + be32(0) + "PNGBYTES"))
                             + freeform("com.example", "MOOD", "calm")
                             + box("gnre", box("data", be32(0) + be32(0) + "\x00\x12"_ba))
                             + box("zzzz", "unknown item");
    const QList<Case> cases{
        {"32-bit sizes, moov first", {false, false, true, items, 0}},
        {"32-bit sizes, moov last", {false, false, false, items, 0}},
        {"64-bit moov and mdat, moov first", {true, true, true, items, 0}},
        {"64-bit moov and mdat, moov last", {true, true, false, items, 0}},
        {"free after ilst, moov first", {false, false, true, items, 200}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = makeMp4(c.fixture);
        // Checks the fixture itself first, so that a failure after the write can be put down to
        // the writer.
        ASSERT_EQ(chunkBytes(before), kAudio);
        const QString path = writeTemp(dir, u"hand.m4a"_s, before);
        Mp4File mp4;
        ASSERT_TRUE(mp4.readFile(path)) << mp4.errorString().toStdString();
        EXPECT_EQ(mp4.sampleRate(), 44100u);
        EXPECT_EQ(mp4.channels(), 2);
        EXPECT_EQ(mp4.codecName(), u"AAC LC"_s);
        EXPECT_DOUBLE_EQ(mp4.duration(), 2.0);
        EXPECT_EQ(mp4.samples(), 88200);
        EXPECT_EQ(mp4.audioBytes(), 39);
        EXPECT_EQ(mp4.fields().title, u"Title"_s);
        EXPECT_EQ(mp4.fields().genre, u"Rock"_s); // gnre holds the ID3v1 index + 1

        TagFields f = mp4.fields();
        f.title = u"A longer title"_s;
        f.genre = u"Jazz"_s;
        mp4.setFields(f, FieldMask(Field::Title) | Field::Genre);
        ASSERT_TRUE(mp4.writeFile(path)) << mp4.errorString().toStdString();
        const QByteArray after = readFile(path);
        // If moov grew in front of mdat, the audio moved, and this holds only when the chunk
        // offset moved with it.
        EXPECT_EQ(chunkBytes(after), kAudio);
        Mp4File back;
        ASSERT_TRUE(back.readFile(path)) << back.errorString().toStdString();
        EXPECT_EQ(back.fields().title, u"A longer title"_s);
        EXPECT_EQ(back.fields().genre, u"Jazz"_s);
        // The genre is now a text item; a gnre left beside it would give the file two genres.
        EXPECT_FALSE(after.contains("gnre"));
        // Cover art, freeform and unknown items are kept byte for byte.
        for (const QByteArray &kept : {box("covr", box("data", be32(14) + be32(0) + "PNGBYTES")),
                                       freeform("com.example", "MOOD", "calm"), box("zzzz", "unknown item")})
            EXPECT_TRUE(after.contains(kept));
        // The four bytes before the type are 1 for a wide header, so this checks that moov keeps
        // its header form.
        EXPECT_EQ(after.mid(after.indexOf("moov") - 4, 4) == be32(1), c.fixture.wideMoov);
        if (c.fixture.freeSize) {
            // In place: the same size, and nothing outside meta's ilst and free changed.
            EXPECT_EQ(after.size(), before.size());
            // The type is four bytes into the atom, so stepping back gives its start. Everything
            // before it, including the sizes of the parents and the chunk offset, must be
            // unchanged.
            const qsizetype ilst = before.indexOf("ilst") - 4;
            EXPECT_EQ(after.left(ilst), before.left(ilst));
            // The whole mdat atom, 39 + 8 = 47 bytes, which ends the file in this case.
            EXPECT_EQ(after.right(kAudio.size() + 8), before.right(kAudio.size() + 8));
        } else {
            // Without a free atom the longer title, 14 bytes instead of 5, has nowhere to go but
            // into a larger file.
            EXPECT_GT(after.size(), before.size());
        }
    }
}

// The whole udta branch has to be created here, before and behind the audio. Mutagen's opinion is
// asked for if it is installed, but the other checks run without it.
TEST(Mp4File, AddsTheMetadataToAFileWithoutAny)
{
    QTemporaryDir dir;
    for (const bool moovFirst : {true, false}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        Fixture fixture;
        fixture.moovFirst = moovFirst;
        fixture.withoutUdta = true;
        const QString path = writeTemp(dir, u"bare.m4a"_s, makeMp4(fixture));
        Mp4File mp4;
        ASSERT_TRUE(mp4.readFile(path));
        EXPECT_FALSE(mp4.hasTag());
        TagFields f;
        f.title = u"Title"_s;
        f.track = 2;
        mp4.setFields(f, FieldMask::all());
        mp4.setAlbumArtist(u"Band"_s);
        mp4.setDisc(1);
        ASSERT_TRUE(mp4.writeFile(path)) << mp4.errorString().toStdString();
        EXPECT_EQ(chunkBytes(readFile(path)), kAudio);
        Mp4File back;
        ASSERT_TRUE(back.readFile(path));
        EXPECT_EQ(back.fields(), f);
        EXPECT_EQ(back.albumArtist(), u"Band"_s);
        EXPECT_EQ(back.disc(), 1);
        if (haveMutagen()) {
            const QJsonObject tags = mutagenMp4(path).value(u"tags"_s).toObject();
            EXPECT_EQ(joined(tags, u"\u00a9nam"_s), u"Title"_s);
            EXPECT_EQ(joined(tags, u"aART"_s), u"Band"_s);
            // With no earlier item there is no total to keep, so it is written as 0.
            EXPECT_EQ(tags.value(u"trkn"_s).toArray().at(0).toArray(), (QJsonArray{2, 0}));
            EXPECT_EQ(tags.value(u"disk"_s).toArray().at(0).toArray(), (QJsonArray{1, 0}));
        }
    }
}

// Damaged input must fail to read with a message, and a write after that must fail too and leave
// the file as it was. The later parts cover files that read well but whose structure rules out a
// write.
TEST(Mp4File, RefusesDamagedAndFragmentedFiles)
{
    const QByteArray good = makeMp4({});
    // indexOf finds the type, and the size field starts four bytes before it.
    const qsizetype moov = good.indexOf("moov") - 4;
    const qsizetype trak = good.indexOf("trak") - 4;
    QByteArray childPastParent = good;
    childPastParent.replace(trak, 4, be32(0x7FFFFFF0));
    QByteArray tinySize = good;
    tinySize.replace(trak, 4, be32(3));
    QByteArray hugeWide = good;
    hugeWide.replace(moov, 8, QByteArray(be32(1) + "moov"));
    // Together 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit value: adding any position to it
    // would overflow, so a check of the form position + size > end could be fooled.
    hugeWide.insert(moov + 8, be32(0x7FFFFFFF) + be32(0xFFFFFFFF));
    QByteArray noAudio = good;
    // The replacement has the same length, so all atom sizes stay valid and the missing audio
    // track is the sole difference.
    noAudio.replace("soun", "vide");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[]{
        {"empty", {}},
        {"cut inside moov", good.left(moov + 100)},
        {"a child larger than its parent", childPastParent},
        {"a size below the header", tinySize},
        {"a 64-bit size past the end", hugeWide},
        {"no audio track", noAudio},
        {"not an MP4 file", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) + good},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeTemp(dir, u"bad.m4a"_s, c.bytes);
        Mp4File mp4;
        EXPECT_FALSE(mp4.readFile(path));
        EXPECT_FALSE(mp4.errorString().isEmpty());
        EXPECT_FALSE(mp4.writeFile(path));
        EXPECT_EQ(readFile(path), c.bytes);
    }

    // Sample sizes that add up to more than the file: the media data is counted instead.
    Fixture hugeSamples;
    // A common size of 65536 for 65536 samples makes 4294967296 bytes, which would wrap to 0 in 32
    // bits. The expected result is the 39 bytes in mdat.
    hugeSamples.sampleSizes = be32(0x10000) + be32(0x10000);
    Mp4File sizes;
    ASSERT_TRUE(sizes.readFile(writeTemp(dir, u"sizes.m4a"_s, makeMp4(hugeSamples))));
    EXPECT_EQ(sizes.audioBytes(), kAudio.size());

    // An inner atom of size 0 would swallow whatever is written behind it: not written.
    Fixture toEnd;
    // Size 0 means "up to the end", so an item added behind it in ilst would become part of it.
    toEnd.items = textItem("\xA9nam", "Title") + be32(0) + "zzzz" + "rest";
    const QByteArray toEndBytes = makeMp4(toEnd);
    const QString toEndPath = writeTemp(dir, u"toend.m4a"_s, toEndBytes);
    Mp4File inner;
    ASSERT_TRUE(inner.readFile(toEndPath));
    TagFields album;
    album.album = u"Album"_s;
    inner.setFields(album, Field::Album);
    EXPECT_FALSE(inner.writeFile(toEndPath));
    EXPECT_EQ(readFile(toEndPath), toEndBytes);

    // A fragmented file reads but is not written.
    const QByteArray fragmented = good + box("moof", box("mfhd", be32(0) + be32(1)));
    const QString path = writeTemp(dir, u"frag.m4a"_s, fragmented);
    Mp4File mp4;
    ASSERT_TRUE(mp4.readFile(path));
    EXPECT_TRUE(mp4.isFragmented());
    TagFields f;
    f.title = u"T"_s;
    mp4.setFields(f, Field::Title);
    EXPECT_FALSE(mp4.writeFile(path));
    EXPECT_TRUE(mp4.errorString().contains(u"fragmented"_s));
    EXPECT_EQ(readFile(path), fragmented);
}
