/*
 * Checks reading and rewriting of Opus comment headers in Ogg files, first against streams built
 * byte by byte, then against files from real encoders. The builders at the top make the
 * identification and comment packets and lay them out in pages, so that a test knows each expected
 * size and granule position beforehand. Most tests write such bytes to a temporary file, let
 * OggOpusFile read, change and write it, then walk the result with dumpStream, which looks at
 * packets and pages separately. The last test has mutagen, ffprobe and ffmpeg read the same file,
 * so the expected values don't rest on the code under test alone.
 */
#include "filesizelimit.h"
#include "mutagencheck.h"
#include "tagbytes.h"
#include "tags/filesource.h"
#include "tags/oggopusfile.h"
#include "tags/oggpage.h"
#include "tags/vorbiscomment.h"
#include "tags/vorbiscommentfields.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

using Name = VorbisCommentFields::Name;

// Builds the identification packet: 19 bytes for family 0, with all numbers little-endian. The
// gain is a signed number in steps of 1/256 dB, so the fixed -512 is the -2.0 dB that the reading
// test expects. Another family adds the mapping table.
QByteArray opusHead(quint8 channels, quint16 preSkip, quint32 inputRate, quint8 family = 0, quint8 version = 1)
{
    QByteArray h = QByteArray("OpusHead") + char(version) + char(channels) + le16Bytes(preSkip) + le32Bytes(inputRate)
                   + le16Bytes(quint16(qint16(-512))) + char(family);
    // The table takes 2 + channels bytes, so six channels give a packet of 19 + 2 + 6 = 27 bytes.
    // The stream count is simply set to the channel count.
    if (family != 0)
        h += QByteArray(1, char(channels)) + char(1) + QByteArray(channels, '\0'); // streams, coupled, mapping
    return h;
}

// Serializes the comment packet through the same VorbisCommentPacket that the tests parse with.
// The trailer holds raw bytes that follow the last comment.
QByteArray opusTags(const QList<QByteArray> &entries, const QByteArray &trailer = {})
{
    VorbisCommentPacket p;
    p.id = "OpusTags";
    p.vendor = "hand vendor";
    p.entries = entries;
    p.trailer = trailer;
    return p.serialize();
}

// An Opus stream as encoders lay it out: the identification header alone on the first page, the
// comment header on the next pages, then one audio packet per page; the last page ends at
// `granule`.
QByteArray opusStream(const QByteArray &head, const QByteArray &tags, const QList<QByteArray> &audio, quint64 granule)
{
    // All pages carry one serial number, which makes them a single logical stream.
    const quint32 serial = 0x0abc;
    QList<OggPage> pages = paginate({head}, serial, 0, 0);
    pages[0].flags = OggPage::kFirstPage;
    pages += paginate({tags}, serial, 1, 0);
    // The count of pages so far is the next sequence number, so numbering stays unbroken even when
    // a packet needs several pages. A page holds at most 255 * 255 = 65025 bytes of packet data.
    // The granule grows evenly: two packets and a final 96312 give 48156 and 96312.
    for (qsizetype i = 0; i < audio.size(); ++i)
        pages += paginate({audio[i]}, serial, quint32(pages.size()), granule * (i + 1) / audio.size());
    // The mark is added with OR because the last page may already carry the continuation flag,
    // when the last packet runs over a page end.
    pages.back().flags |= OggPage::kLastPage;
    QByteArray out;
    for (const OggPage &p : pages)
        out += p.serialize();
    return out;
}

// A stream seen in two ways: as packets, which must survive a rewrite byte for byte, and as pages,
// whose number and layout may change. The defaults describe an empty file.
struct StreamDump {
    QList<QByteArray> packets; // every packet, headers included
    int pages = 0;
    quint8 lastFlags = 0;    // of the last page
    quint64 lastGranule = 0; // of the last page
    bool pagesSound = true;  // CRCs right, sequence numbers counting up by one, no bytes left over
};

// Goes over the file twice, once joining packets across pages and once page by page, since the
// packet reader doesn't show sequence numbers or checksums here.
StreamDump dumpStream(const QString &path)
{
    StreamDump d;
    FileSource source(path);
    OggPacketReader reader(source, 0);
    OggPacket packet;
    while (reader.next(packet))
        d.packets.append(packet.data);
    qint64 pos = 0;
    OggPage page;
    // The next page is looked for exactly where the last one ended. The page counter doubles as
    // the expected sequence number, so a stream has to start at 0 to count as sound.
    while (OggPage::readFrom(source, pos, page)) {
        d.pagesSound = d.pagesSound && page.crcValid() && page.sequence == quint32(d.pages);
        ++d.pages;
        d.lastFlags = page.flags;
        d.lastGranule = page.granule;
        pos += page.size();
    }
    // The page loop also ends at bytes that don't read as a page; comparing the position with the
    // file size tells that from a proper end of file.
    d.pagesSound = d.pagesSound && pos == source.size();
    return d;
}

// What mutagen reads: {"vendor", "comments": [[name, value], ...], "channels", "length"}.
QJsonObject mutagenOpus(const QString &path)
{
    // The comments are listed as pairs rather than as a dictionary, which keeps their order and
    // repeated names such as two artists.
    return runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.oggopus import OggOpus
f = OggOpus(sys.argv[1])
print(json.dumps({"vendor": f.tags.vendor, "comments": [[k, v] for k, v in f.tags],
                  "channels": f.info.channels, "length": f.info.length}))
)PY"),
                      {path});
}

// Gives the comments the same shape as the "comments" array of mutagenOpus, so the two can be
// compared directly, order included.
QJsonArray commentsOf(const OggOpusFile &opus)
{
    QJsonArray a;
    for (const auto &[name, value] : opus.comments())
        a.append(QJsonArray{name, value});
    return a;
}

// ffprobe's view of the stream: {"channels", "sample_rate", "duration", "tags"}.
QJsonObject ffprobeStream(const QString &path)
{
    // A failed run is recorded by the EXPECT below but doesn't stop the caller: output that isn't
    // JSON ends up as an empty object, and the caller's comparisons then work on missing values.
    const RunResult r = runProgram(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                    QStringLiteral("-of"), QStringLiteral("json"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object().value(QStringLiteral("streams")).toArray().at(0).toObject();
}

// Hashes the decoded sound rather than the file, so the result stays the same when only tags or
// page layout change.
QByteArray decodedMd5(const QString &path)
{
    const RunResult r = runProgram(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                    QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.trimmed();
}

// Each test gets its own temporary directory, removed with the fixture. Within a test, loops reuse
// one file name and overwrite it for each case.
class OggOpusTest : public ::testing::Test
{
protected:
    QString path(const QString &name) { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(OggOpusTest, ReadsIdentificationHeaderAndLength)
{
    struct Case {
        const char *what;
        QByteArray head;
        bool valid;
        quint8 channels;
        quint32 rate;
    };
    // The cut lengths matter. The six-channel header is 27 bytes, so left(22) keeps one of its six
    // mapping bytes; left(18) drops just the family byte of a 19-byte header. Version 16 differs
    // from 1 in the upper four bits, which hold the major version. The zeros in the invalid rows
    // are not compared.
    const Case cases[] = {
        {"stereo 44.1 kHz input", opusHead(2, 312, 44100), true, 2, 44100},
        {"input rate 0 reads as 48 kHz", opusHead(1, 312, 0), true, 1, 48000},
        {"5.1 with a mapping table", opusHead(6, 312, 48000, 1), true, 6, 48000},
        {"mapping table cut off", opusHead(6, 312, 48000, 1).left(22), false, 0, 0},
        {"three channels need a table", opusHead(3, 312, 48000), false, 0, 0},
        {"version of another major", opusHead(2, 312, 48000, 0, 16), false, 0, 0},
        {"header cut short", opusHead(2, 312, 48000).left(18), false, 0, 0},
        {"a Vorbis header", QByteArray("\x01vorbis", 7) + QByteArray(23, '\x02'), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = path(QStringLiteral("h.opus"));
        // 2 s of audio plus the pre-skip; 20000 bytes of audio packets.
        const QByteArray bytes = opusStream(c.head, opusTags({"TITLE=x"}),
                                            {QByteArray(8000, 'a'), QByteArray(12000, 'b')}, 96000 + 312);
        writeFile(p, bytes);
        OggOpusFile opus;
        ASSERT_EQ(opus.readFile(p), c.valid);
        // A refused file must leave an error text. The remaining checks need a header that was
        // accepted.
        if (!c.valid) {
            EXPECT_FALSE(opus.errorString().isEmpty());
            continue;
        }
        EXPECT_EQ(opus.channels(), c.channels);
        EXPECT_EQ(opus.sampleRate(), c.rate);
        EXPECT_EQ(opus.preSkip(), 312);
        EXPECT_DOUBLE_EQ(opus.outputGainDb(), -2.0);
        // The length is the last granule position less the pre-skip, 96312 - 312 = 96000, counted
        // at 48 kHz whatever the input rate says. That gives 2.0 s even for the 44100 Hz case.
        EXPECT_EQ(opus.samples(), 96000);
        EXPECT_DOUBLE_EQ(opus.duration(), 2.0);
        // The audio pages: two pages of 27 header bytes, their lacing values and the packets.
        const qint64 audio = 2 * 27 + (8000 / 255 + 1) + (12000 / 255 + 1) + 20000;
        EXPECT_EQ(opus.audioBytes(), audio);
        EXPECT_EQ(opus.bitRate(), qRound(audio * 8 / 2.0 / 1000));
        EXPECT_EQ(opus.value(Name::Title), QStringLiteral("x"));
    }
}

// Only Vorbis and Opus have a codec value of their own; the other known formats share Other and
// are told apart by name alone.
TEST_F(OggOpusTest, TellsTheCodecOfAnOggFileFromItsFirstPacket)
{
    struct Case {
        QByteArray firstPacket;
        OggCodec codec;
        const char *name;
    };
    // The explicit length 7 keeps the zero byte at the end of the FLAC signature, and that literal
    // is split because the F would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {QByteArray("\x01vorbis", 7) + QByteArray(23, '\0'), OggCodec::Vorbis, "Vorbis"},
        {opusHead(2, 312, 48000), OggCodec::Opus, "Opus"},
        {QByteArray("\x7f"
                    "FLAC\x01\x00",
                    7)
             + QByteArray(40, '\0'),
         OggCodec::Other, "FLAC"},
        {QByteArray("Speex   1.2") + QByteArray(69, '\0'), OggCodec::Other, "Speex"},
        {QByteArray("\x80theora", 7) + QByteArray(35, '\0'), OggCodec::Other, "Theora"},
        {QByteArray("something else"), OggCodec::Other, "unknown codec"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<OggPage> pages = paginate({c.firstPacket}, 5, 0, 0);
        pages[0].flags = OggPage::kFirstPage;
        const QString p = path(QStringLiteral("c.ogg"));
        // Both packets fit on one page each, so taking the first page of each paginate call loses
        // nothing. The second page carries sequence number 1 to continue the stream.
        writeFile(p, pages[0].serialize() + paginate({QByteArray(50, 'z')}, 5, 1, 0)[0].serialize());
        FileSource source(p);
        const OggCodecInfo info = oggCodecOf(source);
        EXPECT_EQ(info.codec, c.codec);
        EXPECT_EQ(info.name, QString::fromLatin1(c.name));
    }
    writeFile(path(QStringLiteral("n.ogg")), "RIFF not an Ogg file at all");
    FileSource source(path(QStringLiteral("n.ogg")));
    EXPECT_EQ(oggCodecOf(source).codec, OggCodec::NotOgg);
}

TEST_F(OggOpusTest, CommentFieldsReadAndRewriteOnlyWhatChanges)
{
    // The list mixes a lower-case name, a repeated one, DESCRIPTION in place of COMMENT, values
    // with more detail than the field shows, and an entry without an equals sign. The ReplayGain
    // and odd entries belong to no field checked below but still have to come through applyTo.
    const QList<QByteArray> entries = {
        "title=Song",
        "ARTIST=One",
        "ARTIST=Two",
        "ALBUM ARTIST=Band",
        "DESCRIPTION=About",
        "TRACKNUMBER=3/12",
        "DATE=2019-05-01",
        "DISCNUMBER=2/3",
        "COMPILATION=1",
        "ENCODER=enc 1",
        "WEBSITE=http://x",
        "LANGUAGE=fin",
        "REPLAYGAIN_TRACK_GAIN=-3 dB",
        "COPYRIGHT=(c)",
        "COMPOSER=Comp",
        "GENRE=Jazz",
        "odd entry",
    };
    const VorbisCommentFields f = VorbisCommentFields::read(entries);
    // Reading shortens or joins some values: "3/12" gives track 3, the full date gives its year,
    // and two artists become "One; Two". Album has no entry and reads as empty.
    const std::pair<Name, const char *> expected[] = {
        {Name::Title, "Song"},    {Name::Artist, "One; Two"}, {Name::AlbumArtist, "Band"}, {Name::Comment, "About"},
        {Name::Track, "3"},       {Name::Year, "2019"},       {Name::Disc, "2"},           {Name::Compilation, "1"},
        {Name::Encoder, "enc 1"}, {Name::Link, "http://x"},   {Name::Language, "fin"},     {Name::Copyright, "(c)"},
        {Name::Composer, "Comp"}, {Name::Genre, "Jazz"},      {Name::Album, ""},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(f.value(name), QString::fromUtf8(value)) << int(name);
    EXPECT_EQ(f.tagFields().track, 3);
    EXPECT_EQ(f.tagFields().year, QStringLiteral("2019"));

    // Unchanged fields keep their entries as they are (the track total, the full date, both
    // artists); a changed one takes the place of its first entry, under the name it came from.
    VorbisCommentFields g = f;
    // Writing the displayed values back would turn "3/12" into "3" and merge the artists, so an
    // untouched set of fields has to return the entries exactly.
    EXPECT_EQ(g.applyTo(entries), entries);
    g.setValue(Name::AlbumArtist, QStringLiteral("Other"));
    g.setValue(Name::Artist, QStringLiteral("Solo"));
    g.setValue(Name::Compilation, QString());
    g.setValue(Name::Album, QStringLiteral("New"));
    // The order of these edits counts: once the second ARTIST entry at index 2 is removed, ALBUM
    // ARTIST moves from index 3 to 2. A cleared field loses its entry, and Album, which had none,
    // goes to the end.
    QList<QByteArray> want = entries;
    want[1] = "ARTIST=Solo";
    want.removeAt(2);
    want[2] = "ALBUM ARTIST=Other";
    want[0] = "title=Song"; // unchanged, spelling and all
    want.removeAll("COMPILATION=1");
    want.append("ALBUM=New");
    EXPECT_EQ(g.applyTo(entries), want);
}

TEST_F(OggOpusTest, WriteSpreadsAGrownCommentHeaderAndRenumbersTheAudioPages)
{
    const QString p = path(QStringLiteral("w.opus"));
    // The first byte has its lowest bit set, which in an Opus comment header marks the bytes after
    // the comments as data to be kept.
    const QByteArray binary = QByteArray("\x01") + QByteArray(300, '\xee'); // kept after the comments
    // The 70000-byte packet needs two pages, so the file starts with six: one for each header, one
    // for each of the two small packets and two for this one. Renumbering thus also meets a packet
    // that is continued on a second page.
    const QList<QByteArray> audio = {QByteArray(3000, 'a'), QByteArray(500, 'b'), QByteArray(70000, 'c')};
    writeFile(p, opusStream(opusHead(2, 312, 44100), opusTags({"TITLE=t", "X-UNKNOWN=keep"}, binary), audio, 48312));
    const StreamDump before = dumpStream(p);
    ASSERT_TRUE(before.pagesSound);

    OggOpusFile opus;
    ASSERT_TRUE(opus.readFile(p));
    opus.setValue(Name::Comment, QString(200000, QLatin1Char('c')));
    opus.setValue(Name::Disc, QStringLiteral("2"));
    ASSERT_TRUE(opus.writeFile(p)) << opus.errorString().toStdString();
    StreamDump after = dumpStream(p);
    EXPECT_TRUE(after.pagesSound);
    // The comment header grows from one page to four, as 200000 bytes exceed three times 65025.
    // The total goes from 6 to 9, and each audio page moves up by three numbers.
    EXPECT_EQ(after.pages, before.pages + 3); // 200 kB need four pages of 64 kB
    // Packets 0 and 1 are the headers, so mid(2) is the audio, compared byte for byte.
    EXPECT_EQ(after.packets.mid(2), before.packets.mid(2));
    EXPECT_EQ(after.packets[0], before.packets[0]);
    const std::optional<VorbisCommentPacket> tags = VorbisCommentPacket::parse(after.packets[1], "OpusTags");
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->trailer, binary);
    EXPECT_EQ(tags->entries,
              (QList<QByteArray>{"TITLE=t", "X-UNKNOWN=keep", "COMMENT=" + QByteArray(200000, 'c'), "DISCNUMBER=2"}));
    // A fresh object makes sure that the values come from the file and not from what was set
    // before writing.
    OggOpusFile back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.value(Name::Disc), QStringLiteral("2"));
    EXPECT_EQ(back.samples(), 48000);
    EXPECT_EQ(back.sampleRate(), 44100u);

    // And back to a short header: fewer pages again.
    back.setValue(Name::Comment, QString());
    ASSERT_TRUE(back.writeFile(p));
    after = dumpStream(p);
    EXPECT_TRUE(after.pagesSound);
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(after.packets.mid(2), before.packets.mid(2));
}

TEST_F(OggOpusTest, HeaderPagesGiveNoLengthAndKeepTheirGranuleAndEndMark)
{
    // A stream that ends with its comment header, on a page with a granule position: no audio,
    // so no length (also after a write); the write keeps the page's granule position and its
    // end-of-stream mark.
    QList<OggPage> pages = paginate({opusHead(1, 312, 0)}, 3, 0, 0);
    // This file has just two pages. If the comment page's granule position counted as audio, 48312
    // - 312 would wrongly give 48000 samples, or one second.
    pages[0].flags = OggPage::kFirstPage;
    pages += paginate({opusTags({"TITLE=a"})}, 3, 1, 48312);
    pages[1].flags |= OggPage::kLastPage;
    const QString p = path(QStringLiteral("g.opus"));
    writeFile(p, pages[0].serialize() + pages[1].serialize());
    OggOpusFile opus;
    ASSERT_TRUE(opus.readFile(p));
    EXPECT_EQ(opus.samples(), 0);
    // 70000 bytes push the comment packet over one page, so the write has to move the granule
    // position and the end mark to a new last page.
    opus.setValue(Name::Title, QString(70000, QLatin1Char('t')));
    ASSERT_TRUE(opus.writeFile(p)) << opus.errorString().toStdString();
    ASSERT_TRUE(opus.readFile(p));
    EXPECT_EQ(opus.samples(), 0);
    EXPECT_EQ(opus.value(Name::Title), QString(70000, QLatin1Char('t')));
    const StreamDump d = dumpStream(p);
    EXPECT_TRUE(d.pagesSound);
    EXPECT_EQ(d.pages, 3);
    // The last page now carries the continuation flag as well, because the comment packet began on
    // the page before it.
    EXPECT_EQ(d.lastFlags, OggPage::kLastPage | OggPage::kContinued);
    EXPECT_EQ(d.lastGranule, 48312u);

    // Bytes at the end of the comment header that look like a later page of the stream are no page.
    const QByteArray fake = paginate({QByteArray(20, 'f')}, 3, 9, 960000)[0].serialize();
    pages = paginate({opusHead(1, 312, 0)}, 3, 0, 0);
    pages += paginate({opusTags({"X=" + fake})}, 3, 1, 0);
    writeFile(p, pages[0].serialize() + pages[1].serialize());
    ASSERT_TRUE(opus.readFile(p));
    EXPECT_EQ(opus.samples(), 0);
}

TEST_F(OggOpusTest, FailedWritesLeaveTheFileAlone)
{
    const QString p = path(QStringLiteral("f.opus"));
    // The comment header shares its page with the identification header: not a layout to take apart.
    QList<OggPage> pages = paginate({opusHead(2, 0, 0), opusTags({"TITLE=a"})}, 7, 0, 0);
    pages += paginate({QByteArray(100, 'x')}, 7, 1, 48000);
    QByteArray shared;
    for (const OggPage &page : pages)
        shared += page.serialize();
    // This stream is well formed; its write fails only because of the size limit set for its case.
    // In noTags, the seven bytes "OpusTag" are one short of the packet's identifier.
    const QByteArray sound = opusStream(opusHead(1, 0, 0), opusTags({"TITLE=t"}), {QByteArray(30000, 'a')}, 48000);
    const QByteArray noTags = opusStream(opusHead(1, 0, 0), QByteArray("OpusTag"), {QByteArray(300, 'a')}, 48000);

    struct Case {
        const char *what;
        QByteArray bytes;
        qint64 sizeLimit; // 0: none
    };
    // The limit leaves room for 100 bytes more than the original, while the new title adds about
    // 20000. The rebuild can therefore start but not finish.
    const Case cases[] = {
        {"headers on one page", shared, 0},
        {"comment header missing", noTags, 0},
        {"rebuild refused half-way by a file size limit", sound, sound.size() + 100},
        {"not an Ogg file", "not an ogg file at all", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(p, c.bytes);
        OggOpusFile opus;
        // The result is ignored on purpose, since some of these files can't be read. Setting a
        // value and writing must still end in a refusal and not in a damaged file.
        opus.readFile(p);
        opus.setValue(Name::Title, QString(20000, QLatin1Char('b')));
        {
            // The optional creates a limit only for the case that asks for one, and the block ends
            // its life before the file is read back.
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            EXPECT_FALSE(opus.writeFile(p));
        }
        EXPECT_FALSE(opus.errorString().isEmpty());
        EXPECT_EQ(readFile(p), c.bytes);
        // No file with the "~" suffix may stay behind, even when the rebuild stops half-way.
        EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));
    }
}

TEST_F(OggOpusTest, RealFilesReadAndWriteAsMutagenAndFfprobeSee)
{
    // Skipping returns from the test at once, so a machine without one of these tools reports a
    // skip and not a failure.
    for (const char *tool : {"opusenc", "sox", "ffmpeg", "ffprobe"}) {
        if (!haveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is missing";
    }
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is missing";

    struct Case {
        const char *name;
        int rate;
        int channels;
        bool ffmpeg; // encoded by ffmpeg's libopus rather than opusenc
    };
    const Case cases[] = {
        {"opusenc stereo 48 kHz", 48000, 2, false},
        {"opusenc mono 16 kHz", 16000, 1, false},
        {"ffmpeg libopus stereo 48 kHz", 48000, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = path(QStringLiteral("in.wav"));
        ASSERT_EQ(runProgram(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(c.rate), QStringLiteral("-c"),
                              QString::number(c.channels), QStringLiteral("-b"), QStringLiteral("16"), wav,
                              QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                              QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")})
                      .exitCode,
                  0);
        const QString p = path(QStringLiteral("real.opus"));
        // The file of the previous case is still there, and ffmpeg is not given the option to
        // overwrite its output.
        QFile::remove(p);
        const RunResult enc =
            c.ffmpeg ? runProgram(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                   QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-metadata"),
                                   QStringLiteral("title=From ffmpeg"), p})
                     : runProgram(QStringLiteral("opusenc"),
                                  {QStringLiteral("--quiet"), QStringLiteral("--title"), QStringLiteral("Caf\u00e9"),
                                   QStringLiteral("--artist"), QStringLiteral("A1"), QStringLiteral("--artist"),
                                   QStringLiteral("A2"), wav, p});
        ASSERT_EQ(enc.exitCode, 0) << enc.err.toStdString();
        // Tagged by mutagen too, with a comment of 70 kB that spreads the header over pages.
        runMutagen(QStringLiteral(R"PY(
import sys
from mutagen.oggopus import OggOpus
f = OggOpus(sys.argv[1])
f["ALBUMARTIST"] = ["The Band"]
f["TRACKNUMBER"] = ["5/9"]
f["DATE"] = ["2021-03-04"]
f["COMPILATION"] = ["1"]
f["LYRICS"] = ["l" * 70000]
f.save()
print("{}")
)PY"),
                   {p});
        // Hash and dump are taken after mutagen has tagged the file and before the first write by
        // OggOpusFile; both write rounds are compared with this state.
        const QByteArray md5 = decodedMd5(p);
        const StreamDump original = dumpStream(p);
        ASSERT_TRUE(original.pagesSound);
        ASSERT_GE(original.pages, 4);

        const QJsonObject mut = mutagenOpus(p);
        const QJsonObject probe = ffprobeStream(p);
        OggOpusFile opus;
        ASSERT_TRUE(opus.readFile(p)) << opus.errorString().toStdString();
        EXPECT_EQ(opus.channels(), c.channels);
        EXPECT_EQ(int(opus.channels()), probe.value(QStringLiteral("channels")).toInt());
        // The input rate is the one the encoder was given (ffmpeg's libopus stores 48000).
        EXPECT_EQ(opus.sampleRate(), quint32(c.rate));
        EXPECT_NEAR(opus.duration(), mut.value(QStringLiteral("length")).toDouble(), 1e-9);
        // ffprobe counts the pre-skip in.
        EXPECT_NEAR(double(opus.samples() + opus.preSkip()) / 48000,
                    probe.value(QStringLiteral("duration")).toString().toDouble(), 1e-5);
        EXPECT_EQ(opus.vendor(), mut.value(QStringLiteral("vendor")).toString());
        EXPECT_EQ(commentsOf(opus), mut.value(QStringLiteral("comments")).toArray());
        EXPECT_EQ(opus.value(Name::AlbumArtist), QStringLiteral("The Band"));
        EXPECT_EQ(opus.value(Name::Track), QStringLiteral("5"));
        EXPECT_EQ(opus.value(Name::Year), QStringLiteral("2021"));
        EXPECT_EQ(opus.value(Name::Compilation), QStringLiteral("1"));
        EXPECT_EQ(opus.value(Name::Title), c.ffmpeg ? QStringLiteral("From ffmpeg") : QStringLiteral("Caf\u00e9"));
        // Just the opusenc command sets artists, two of them, which are read as one joined value.
        EXPECT_EQ(opus.value(Name::Artist), c.ffmpeg ? QString() : QStringLiteral("A1; A2"));
        EXPECT_GT(opus.bitRate(), 0);
        // The lyrics alone take 70000 bytes of the comment header, so audio bytes that counted the
        // header pages would break this bound.
        EXPECT_LT(opus.audioBytes(), QFileInfo(p).size() - 70000);

        // Two writes: a title, a second comment of 70 kB and a disc, then the long comment cleared
        // and a genre set (new comments follow the others in the order of the fields). Each time mutagen and
        // ffprobe read the new values and every other comment as it was; the audio is unchanged.
        const QString longComment(70000, QLatin1Char('c'));
        // The name may be null only if the file already holds the field at that point, as the loop
        // below uses it for appended comments. Clearing Comment in the second round relies on the
        // first round having written it.
        struct Write {
            Name field;
            QString value;
            const char *name; // as written, for a field the file did not hold
        };
        const QList<QList<Write>> writes = {
            {{Name::Title, QStringLiteral("Nouveau \u65e5"), nullptr},
             {Name::Comment, longComment, "COMMENT"},
             {Name::Disc, QStringLiteral("2"), "DISCNUMBER"}},
            {{Name::Comment, QString(), nullptr}, {Name::Genre, QStringLiteral("Ambient"), "GENRE"}},
        };
        // The expected list starts from what mutagen read and is edited alongside the file. It
        // carries over between rounds, so the second round builds on the first.
        QJsonArray want = mut.value(QStringLiteral("comments")).toArray();
        int pages = original.pages;
        for (qsizetype round = 0; round < writes.size(); ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(opus.readFile(p));
            for (const Write &w : writes[round]) {
                opus.setValue(w.field, w.value);
                bool replaced = false;
                for (qsizetype i = 0; i < want.size(); ++i) {
                    const QString name = want[i].toArray().at(0).toString();
                    // A field can go by several comment names, so the entry's upper-case name is
                    // looked up among all of them. The entry keeps its own spelling when its value
                    // is replaced.
                    if (!VorbisCommentFields::commentNames(w.field).contains(name.toUpper().toUtf8()))
                        continue;
                    // Stepping the index back lets the loop look at the entry that moved into the
                    // gap; the index is signed, so removing entry 0 is fine. The flag below is
                    // also set for a removal, which keeps a cleared field from being appended.
                    if (w.value.isEmpty())
                        want.removeAt(i--);
                    else if (!replaced)
                        want[i] = QJsonArray{name, w.value};
                    replaced = true;
                }
                if (!replaced)
                    want.append(QJsonArray{QString::fromLatin1(w.name), w.value});
            }
            ASSERT_TRUE(opus.writeFile(p)) << opus.errorString().toStdString();
            const QJsonObject after = mutagenOpus(p);
            EXPECT_EQ(after.value(QStringLiteral("comments")).toArray(), want);
            EXPECT_EQ(after.value(QStringLiteral("vendor")), mut.value(QStringLiteral("vendor")));
            EXPECT_EQ(after.value(QStringLiteral("length")), mut.value(QStringLiteral("length")));
            const QJsonObject probeAfter = ffprobeStream(p);
            const QJsonObject probeTags = probeAfter.value(QStringLiteral("tags")).toObject();
            // Looks tags up without regard to case, as the spelling of the keys can vary. A
            // missing tag gives a null string, which equals the empty string expected for the
            // cleared comment. ffprobe reports DISCNUMBER and ALBUMARTIST under its own names,
            // disc and album_artist.
            const auto probeTag = [&probeTags](const QString &name) {
                for (auto it = probeTags.begin(); it != probeTags.end(); ++it) {
                    if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                        return it.value().toString();
                }
                return QString();
            };
            EXPECT_EQ(probeTag(QStringLiteral("title")), QStringLiteral("Nouveau \u65e5"));
            EXPECT_EQ(probeTag(QStringLiteral("disc")), QStringLiteral("2"));
            EXPECT_EQ(probeTag(QStringLiteral("album_artist")), QStringLiteral("The Band"));
            EXPECT_EQ(probeTag(QStringLiteral("comment")), round == 0 ? longComment : QString());
            EXPECT_EQ(probeAfter.value(QStringLiteral("duration")), probe.value(QStringLiteral("duration")));
            EXPECT_EQ(decodedMd5(p), md5);
            const StreamDump rewritten = dumpStream(p);
            EXPECT_TRUE(rewritten.pagesSound);
            // mutagen lays headers out in pages of 4 kB, this writer in pages of up to 64 kB: the
            // number of pages changes each time, and the later pages are renumbered.
            EXPECT_NE(rewritten.pages, pages);
            // Each round is compared with the one before it. Two long comments, about 140 kB, need
            // three header pages; with one of them cleared, two are enough.
            pages = rewritten.pages;
            // Only packet 1, the comment header, may differ from the original.
            EXPECT_EQ(rewritten.packets[0], original.packets[0]);
            EXPECT_EQ(rewritten.packets.mid(2), original.packets.mid(2));
        }
    }
}
