/*
 * Tests reading and rewriting the comment header of Ogg Vorbis files. The helpers build packets,
 * lay them out on pages and write the result to a temporary directory; OggVorbisFile then reads or
 * changes that file. To judge a write, the tests take a StreamDump before and after it and compare
 * packets, granules and page numbering, so damage outside the comment packet shows up too. One
 * test uses files made by oggenc instead and lets mutagen, an independent reader, confirm the
 * result; it skips when the tools are missing.
 */
#include "filesizelimit.h"
#include "mutagencheck.h"
#include "tagbytes.h"
#include "tags/filesource.h"
#include "tags/oggpage.h"
#include "tags/oggvorbisfile.h"
#include "tags/vorbiscomment.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// Builds the 30-byte identification packet: type byte and "vorbis" (7), version (4), channels (1),
// sample rate (4), the maximum, nominal and minimum bit rates (4 each), block sizes (1) and the
// framing byte (1). The nominal rate is in bits per second, and 0 leaves it unstated.
QByteArray identPacket(quint8 channels, quint32 rate, quint32 nominal)
{
    return QByteArray("\x01vorbis", 7) + le32Bytes(0) + char(channels) + le32Bytes(rate) + le32Bytes(0)
           + le32Bytes(nominal) + le32Bytes(0) + char(0xB8) + char(1);
}

// Serializes a correct comment packet, then optionally overwrites its entry count with a false
// one. The count follows the 7-byte packet header, the 4-byte vendor length and the vendor text,
// so with the 11 bytes of "test vendor" it is at offset 22. The default of -1 keeps the real
// count.
QByteArray commentPacket(const QList<QByteArray> &entries, qint64 statedCount = -1)
{
    VorbisCommentPacket p;
    p.vendor = "test vendor";
    p.entries = entries;
    QByteArray bytes = p.serialize();
    if (statedCount >= 0)
        bytes.replace(7 + 4 + p.vendor.size(), 4, le32Bytes(quint32(statedCount)));
    return bytes;
}

// A small Vorbis stream: identification page, header pages, audio pages (the last one ends at
// `granule`). The setup and audio packets are stand-ins; the readers do not decode them.
QByteArray oggStream(const QByteArray &ident, const QByteArray &comment, const QList<QByteArray> &audio,
                     quint64 granule)
{
    // The identification packet gets page 0 to itself, and comment and setup header share the
    // pages from 1 on. Numbering starts at 0 without gaps, so pages.size() is the next sequence
    // number for the audio. Each audio packet starts a new page, and those pages carry the same
    // granule.
    QList<OggPage> pages = paginate({ident}, 0x1234, 0, 0);
    pages[0].flags = OggPage::kFirstPage;
    pages += paginate({comment, QByteArray("\x05vorbis", 7) + QByteArray(600, 's')}, 0x1234, 1, 0);
    for (const QByteArray &packet : audio)
        pages += paginate({packet}, 0x1234, quint32(pages.size()), granule);
    // Or-ed in rather than assigned, so that flags set by paginate stay. It has to happen before
    // the pages are serialized below.
    pages.back().flags |= OggPage::kLastPage;
    QByteArray out;
    for (const OggPage &p : pages)
        out += p.serialize();
    return out;
}

// What a test compares before and after a write. Packets 0, 1 and 2 are the identification,
// comment and setup headers and audio starts at 3, so packets.mid(2) is what a change of comments
// must not touch.
struct StreamDump {
    QList<QByteArray> packets; // every packet of the stream, headers included
    QList<quint64> granules;   // of every page
    bool pagesSound = true;    // CRCs right and sequence numbers counting up by one
};

// Goes through the file twice: once by packets, which may span pages, and once page by page for
// granules, checksums and numbering.
StreamDump dumpStream(const QString &path)
{
    StreamDump d;
    FileSource source(path);
    OggPacketReader reader(source, 0);
    OggPacket packet;
    while (reader.next(packet))
        d.packets.append(packet.data);
    qint64 pos = 0;
    quint32 expected = 0;
    OggPage page;
    while (OggPage::readFrom(source, pos, page)) {
        // After a first mismatch the short circuit stops counting `expected`, which does no harm
        // because pagesSound can no longer become true.
        d.pagesSound = d.pagesSound && page.crcValid() && page.sequence == expected++;
        d.granules.append(page.granule);
        pos += page.size();
    }
    // The page loop ends at the first position without a readable page. Stopping short of the
    // file's end means stray bytes or a broken page, so that counts as unsound.
    d.pagesSound = d.pagesSound && pos == source.size();
    return d;
}

// Drops the comments called `name` from a mutagenOgg dump, ignoring case as Vorbis comment names
// do. The rest keep their order, so comparing two results also checks the order.
QJsonArray commentsWithout(const QJsonObject &dump, const QString &name)
{
    QJsonArray out;
    for (const QJsonValue &v : dump.value(QStringLiteral("comments")).toArray()) {
        if (v.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) != 0)
            out.append(v);
    }
    return out;
}

// Gives each test its own temporary directory, removed along with the fixture.
class OggVorbisTest : public ::testing::Test
{
protected:
    QString path(const QString &name) { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(OggVorbisTest, ReadsHandMadeStreams)
{
    const QByteArray ident = identPacket(2, 44100, 128000);
    // Each entry exercises a reading rule: a lower-case name is recognised, an empty ARTIST gives
    // way to PERFORMER, "3/12" yields track 3, DESCRIPTION serves as the comment, and of two ALBUM
    // entries the later one wins. The last value holds a character outside the 16-bit range, four
    // bytes in UTF-8.
    const QList<QByteArray> entries{"title=Lower",
                                    "ARTIST=",
                                    "PERFORMER=Perf",
                                    "TRACKNUMBER=3/12",
                                    "DESCRIPTION=Desc",
                                    "DATE=2001",
                                    "GENRE=Rock",
                                    "ALBUM=" + QByteArray(300, 'a'),
                                    "ALBUM=Later \xf0\x9f\x8e\xb5"};
    const QString p = path(QStringLiteral("a.ogg"));
    writeFile(p, oggStream(ident, commentPacket(entries), {QByteArray(100, 'x'), QByteArray(100, 'y')}, 441000));
    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.channels(), 2);
    EXPECT_EQ(ogg.sampleRate(), 44100u);
    // The packet states 128000 bit/s; the reader reports kbit/s.
    EXPECT_EQ(ogg.nominalBitRate(), 128);
    EXPECT_EQ(ogg.samples(), 441000);
    // The last granule is the sample count: 441000 / 44100 = 10 s.
    EXPECT_DOUBLE_EQ(ogg.duration(), 10.0);
    EXPECT_TRUE(ogg.isValid());
    EXPECT_EQ(ogg.title(), QStringLiteral("Lower"));
    EXPECT_EQ(ogg.artist(), QStringLiteral("Perf"));
    EXPECT_EQ(ogg.comment(), QStringLiteral("Desc"));
    EXPECT_EQ(ogg.track(), 3);
    EXPECT_EQ(ogg.date(), QStringLiteral("2001"));
    EXPECT_EQ(ogg.album(), QStringLiteral("Later \U0001F3B5"));
    EXPECT_EQ(ogg.vendor(), QStringLiteral("test vendor"));
    EXPECT_EQ(ogg.comments().size(), entries.size());

    // A 96 kHz stream whose granule passes 32 bits, and whose last page is longer than 12 KB.
    writeFile(p, oggStream(identPacket(1, 96000, 0), commentPacket({}), {QByteArray(40000, 'z')}, 5000000000ull));
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.sampleRate(), 96000u);
    EXPECT_EQ(ogg.samples(), 5000000000ll);
    EXPECT_NEAR(ogg.duration(), 5000000000.0 / 96000, 1e-6);

    // Lying counts end at the end of the packet.
    writeFile(p, oggStream(ident, commentPacket({"TITLE=One", "ARTIST=Two"}, 0x7FFFFFFF), {QByteArray(10, 'x')}, 4410));
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.title(), QStringLiteral("One"));
    EXPECT_EQ(ogg.artist(), QStringLiteral("Two"));
    QByteArray lyingEntry = commentPacket({"TITLE=One"});
    // Offset 26 is the length field of the first entry: 7 for the packet header, 4 for the vendor
    // length, 11 for the vendor and 4 for the count.
    lyingEntry.replace(7 + 4 + 11 + 4, 4, le32Bytes(0xFFFFFF00));
    writeFile(p, oggStream(ident, lyingEntry, {QByteArray(10, 'x')}, 4410));
    ASSERT_TRUE(ogg.readFile(p));
    // The file still reads, only without the entry. As `ogg` is reused, this also shows that the
    // title "One" of the previous read is gone.
    EXPECT_EQ(ogg.title(), QString());

    // No Ogg page, or no identification header: not readable.
    writeFile(p, QByteArray("ID3\x03\0\0\0\0\0\0", 10) + oggStream(ident, commentPacket({}), {"x"}, 1).mid(4));
    EXPECT_FALSE(ogg.readFile(p));
    writeFile(p, oggStream(QByteArray("\x01vorbiz", 7) + ident.mid(7), commentPacket({}), {"x"}, 1));
    EXPECT_FALSE(ogg.readFile(p));
    EXPECT_EQ(oggChannelName(2), QStringLiteral("Stereo"));
    EXPECT_EQ(oggChannelName(3), QString());
}

TEST_F(OggVorbisTest, WriteKeepsUnreadCommentsAndLongValues)
{
    const QByteArray longComment = "COMMENT=" + QByteArray(400, 'c');
    // Covers what a writer could easily lose: an empty value, a name the reader has no field for,
    // a value longer than it reads, a track total, and an entry without "=".
    const QList<QByteArray> entries{"ARTIST=",   "PERFORMER=Perf",   "REPLAYGAIN_TRACK_GAIN=-3.1 dB",
                                    longComment, "TRACKNUMBER=3/12", "TITLE=Old",
                                    "NOEQUALS"};
    const QList<QByteArray> audio{QByteArray(5000, 'a'), QByteArray(7000, 'b')};
    const QString p = path(QStringLiteral("w.ogg"));
    writeFile(p, oggStream(identPacket(2, 44100, 0), commentPacket(entries), audio, 88200));
    const StreamDump before = dumpStream(p);

    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.comment().size(), 250 - 8); // the entry, "COMMENT=" included, is read cut to 250 bytes
    // The surrounding blanks are there on purpose: the entry expected below is "TITLE=New".
    ogg.setTitle(QStringLiteral(" New "));
    ASSERT_TRUE(ogg.writeFile(p)) << ogg.errorString().toStdString();

    const StreamDump after = dumpStream(p);
    EXPECT_TRUE(after.pagesSound);
    ASSERT_EQ(after.packets.size(), before.packets.size());
    EXPECT_EQ(after.packets.mid(2), before.packets.mid(2)); // setup and audio packets
    const std::optional<VorbisCommentPacket> written = VorbisCommentPacket::parse(after.packets[1]);
    ASSERT_TRUE(written);
    // ARTIST takes the performer's name (it was read as the artist), the title its new value;
    // every other comment stays in its place, the long one whole.
    const QList<QByteArray> expected{"ARTIST=Perf", "PERFORMER=Perf",   "REPLAYGAIN_TRACK_GAIN=-3.1 dB",
                                     longComment,   "TRACKNUMBER=3/12", "TITLE=New",
                                     "NOEQUALS"};
    EXPECT_EQ(written->entries, expected);
    // The trailer is what follows the last entry, here just the framing byte.
    EXPECT_EQ(written->trailer, QByteArray("\x01"));
}

TEST_F(OggVorbisTest, CommentHeaderThatOutgrowsItsPageIsLaidOutOverMorePages)
{
    const QList<QByteArray> audio{QByteArray(5000, 'a'), QByteArray(7000, 'b'), QByteArray(300, 'c')};
    const QString p = path(QStringLiteral("g.ogg"));
    writeFile(p, oggStream(identPacket(1, 8000, 0), commentPacket({"TITLE=t", "X-OTHER=keep"}), audio, 16000));
    const StreamDump before = dumpStream(p);

    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    // The sizes make the header grow to several pages and shrink back to one. `ogg` is not read
    // again between rounds, so each write meets the page layout that the previous one left.
    for (const int size : {150000, 70000, 10, 0}) {
        SCOPED_TRACE(size);
        ogg.setComment(QString(size, QChar(u'\u00e9'))); // two bytes each in UTF-8
        ASSERT_TRUE(ogg.writeFile(p)) << ogg.errorString().toStdString();
        const StreamDump after = dumpStream(p);
        EXPECT_TRUE(after.pagesSound);
        ASSERT_EQ(after.packets.size(), before.packets.size());
        EXPECT_EQ(after.packets.mid(2), before.packets.mid(2));
        // The three audio packets fit one page each, so the last three pages are the audio. Their
        // sequence numbers shift with the header, but their granules must not.
        EXPECT_EQ(after.granules.mid(after.granules.size() - 3), before.granules.mid(before.granules.size() - 3));
        const qsizetype headerPages = after.granules.size() - 3;
        // A page holds at most 255 segments of 255 bytes, 65025 in all. For 150000 characters the
        // two headers take a little over 300000 bytes, which divides to 4; one more for the
        // remainder and one for the identification page make 6. Dividing bytes ignores partly
        // filled segments, so new sizes should keep the total away from a multiple of 65025.
        EXPECT_EQ(headerPages, 1 + (after.packets[1].size() + before.packets[2].size()) / 65025 + 1);
        OggVorbisFile back;
        ASSERT_TRUE(back.readFile(p));
        // Reading cuts the entry to 250 bytes, "COMMENT=" included: 242 bytes remain, or 121
        // two-byte characters. The file itself holds the full value, as the page count above
        // shows.
        EXPECT_EQ(back.comment(), QString(qMin(size, (250 - 8) / 2), QChar(u'\u00e9')));
        EXPECT_EQ(back.title(), QStringLiteral("t"));
        EXPECT_EQ(back.samples(), 16000);
    }
}

TEST_F(OggVorbisTest, FailedWritesLeaveTheFileAlone)
{
    const QString p = path(QStringLiteral("f.ogg"));
    // The identification header shares its page with the comment header: not a layout the
    // writer takes apart.
    QList<OggPage> pages = paginate({identPacket(2, 44100, 0), commentPacket({"TITLE=a"}), QByteArray("\x05vorbis", 7)},
                                    7, 0, 0);
    pages += paginate({QByteArray(100, 'x')}, 7, 1, 44100);
    QByteArray bytes;
    for (const OggPage &page : pages)
        bytes += page.serialize();
    writeFile(p, bytes);
    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.title(), QStringLiteral("a"));
    ogg.setTitle(QStringLiteral("b"));
    EXPECT_FALSE(ogg.writeFile(p));
    // The comparison covers the whole file, so a write that failed after changing some bytes would
    // be noticed.
    EXPECT_EQ(readFile(p), bytes);
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));

    // A rebuild that the system refuses half-way (a file size limit) leaves the file and no "~" file.
    const QByteArray sound = oggStream(identPacket(1, 8000, 0), commentPacket({"TITLE=t"}), {QByteArray(30000, 'a')},
                                       8000);
    writeFile(p, sound);
    {
        // Leaves room for 100 bytes more than the present file, while the new comment needs about
        // 20000. The block ends the limit object's life before the checks and the next write.
        FileSizeLimit limit(sound.size() + 100);
        OggVorbisFile grow;
        ASSERT_TRUE(grow.readFile(p));
        grow.setComment(QString(20000, QLatin1Char('c')));
        EXPECT_FALSE(grow.writeFile(p));
    }
    EXPECT_EQ(readFile(p), sound);
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));

    writeFile(p, "not an ogg file at all");
    // `ogg` still holds the values of the first file. Having been read successfully once does not
    // let it write over something that is not Ogg.
    EXPECT_FALSE(ogg.writeFile(p));
    EXPECT_EQ(readFile(p), QByteArray("not an ogg file at all"));
}

TEST_F(OggVorbisTest, RealFilesOfOggencReadAndWriteAsMutagenSees)
{
    if (!haveProgram(QStringLiteral("oggenc")) || !haveProgram(QStringLiteral("sox")) || !haveMutagen())
        GTEST_SKIP() << "oggenc, sox or python3-mutagen is missing";
    const QString wav = path(QStringLiteral("in.wav"));
    // Two seconds of a 440 Hz tone at 44100 Hz in stereo, hence the 88200 samples expected below.
    ASSERT_EQ(runProgram(QStringLiteral("sox"),
                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                          QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                          QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440")})
                  .exitCode,
              0);
    const QString p = path(QStringLiteral("real.ogg"));
    ASSERT_EQ(runProgram(QStringLiteral("oggenc"),
                         {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                          QStringLiteral("Caf\u00e9"), QStringLiteral("-a"), QStringLiteral("Artist"),
                          QStringLiteral("-l"), QStringLiteral("Album"), QStringLiteral("-N"), QStringLiteral("3/12"),
                          QStringLiteral("-c"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-1.5 dB"), QStringLiteral("-c"),
                          QStringLiteral("comment=") + QString(300, QLatin1Char('x')), QStringLiteral("-o"), p, wav})
                  .exitCode,
              0);
    const QJsonObject before = mutagenOgg(p);
    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    ASSERT_TRUE(ogg.isValid());
    EXPECT_EQ(ogg.channels(), 2);
    EXPECT_EQ(ogg.sampleRate(), 44100u);
    EXPECT_EQ(ogg.samples(), 88200);
    EXPECT_DOUBLE_EQ(ogg.duration(), before.value(QStringLiteral("length")).toDouble());
    // Average over the whole file, tags included: bytes / 2 s * 8 / 1000 is bytes / 2 / 125 in
    // kbit/s.
    EXPECT_EQ(ogg.bitRate(), qRound(QFileInfo(p).size() / 2.0 / 125));
    EXPECT_EQ(ogg.vendor(), before.value(QStringLiteral("vendor")).toString());
    EXPECT_EQ(ogg.title(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(ogg.track(), 3);
    EXPECT_EQ(ogg.comment(), QString(250 - 8, QLatin1Char('x')));
    // Taken before the first write, so the comparison at the end spans both writes and mutagen's
    // save between them.
    const StreamDump original = dumpStream(p);

    // A small change, then one that needs more pages (a cover added by mutagen first), then back.
    ogg.setAlbum(QStringLiteral("Other \u65e5"));
    ASSERT_TRUE(ogg.writeFile(p)) << ogg.errorString().toStdString();
    QJsonObject after = mutagenOgg(p);
    EXPECT_EQ(commentsWithout(after, QStringLiteral("ALBUM")), commentsWithout(before, QStringLiteral("ALBUM")));
    EXPECT_TRUE(after.value(QStringLiteral("comments"))
                    .toArray()
                    .contains(QJsonArray{QStringLiteral("ALBUM"), QStringLiteral("Other \u65e5")}));

    // The picture has 256 * 400 = 102400 bytes, over 136000 characters in base64, so the comment
    // header needs at least three pages. The snippet prints "{}" because runMutagen expects JSON.
    runMutagen(QStringLiteral(R"PY(
import sys, base64
from mutagen.oggvorbis import OggVorbis
from mutagen.flac import Picture
pic = Picture()
pic.type = 3
pic.mime = "image/png"
pic.data = bytes(range(256)) * 400
f = OggVorbis(sys.argv[1])
f["METADATA_BLOCK_PICTURE"] = [base64.b64encode(pic.write()).decode()]
f.save()
print("{}")
)PY"),
               {p});
    // A new baseline, since the cover is now among the comments that the next write must keep.
    const QJsonObject withCover = mutagenOgg(p);
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.album(), QStringLiteral("Other \u65e5"));
    ogg.setTitle(QStringLiteral("Renamed"));
    ogg.setTrack(4);
    ASSERT_TRUE(ogg.writeFile(p)) << ogg.errorString().toStdString();
    after = mutagenOgg(p);
    const auto withoutTitleAndTrack = [](const QJsonObject &o) {
        QJsonObject copy = o;
        copy.insert(QStringLiteral("comments"), commentsWithout(o, QStringLiteral("TITLE")));
        // Filters `copy`, not `o`; starting from `o` again would bring the title back. Vendor,
        // channels, sample rate and length stay in the object and are compared too.
        copy.insert(QStringLiteral("comments"), commentsWithout(copy, QStringLiteral("TRACKNUMBER")));
        return copy;
    };
    EXPECT_EQ(withoutTitleAndTrack(after), withoutTitleAndTrack(withCover));
    const StreamDump rewritten = dumpStream(p);
    EXPECT_TRUE(rewritten.pagesSound);
    EXPECT_EQ(rewritten.packets.mid(2), original.packets.mid(2));
    if (haveProgram(QStringLiteral("ogginfo"))) {
        // ogginfo checks CRCs, sequence numbers and the headers.
        const RunResult info = runProgram(QStringLiteral("ogginfo"), {p});
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_FALSE(info.out.contains("WARNING") || info.out.contains("ERROR"));
    }
}

TEST_F(OggVorbisTest, HeadersSpreadOverMorePagesAreLaidOutAgain)
{
    // Comment header alone on page 2, setup header on pages 3 and 4 (continued): a write lays both
    // out on one page and renumbers the audio pages.
    const quint32 serial = 99;
    QList<OggPage> pages = paginate({identPacket(2, 44100, 0)}, serial, 0, 0);
    pages[0].flags = OggPage::kFirstPage;
    pages += paginate({commentPacket({"TITLE=a", "ENCODER=x"})}, serial, 1, 0);
    const QByteArray setup = QByteArray("\x05vorbis", 7) + QByteArray(2000, 's');
    QList<OggPage> setupPages = paginate({setup}, serial, 2, 0);
    // The copy has to be made before setupPages[0] is cut, as both halves come from it. The setup
    // packet of 2007 bytes has 8 segments: 3 full ones (765 bytes) stay on the first page, and 5
    // (1242 bytes) go to the tail.
    OggPage tail = setupPages[0]; // split the setup page after 3 segments
    setupPages[0].lacing = tail.lacing.left(3);
    setupPages[0].body = tail.body.left(3 * 255);
    // No packet ends on this page, and Ogg marks that with a special granule instead of a
    // position.
    setupPages[0].granule = OggPage::kNoGranule;
    tail.lacing = tail.lacing.mid(3);
    tail.body = tail.body.mid(3 * 255);
    tail.flags = OggPage::kContinued;
    tail.sequence = 3;
    pages += setupPages[0];
    pages += tail;
    // The packets differ in length and content and the granules run 1000, 2000, 3000, so a lost or
    // swapped page would show.
    for (int i = 0; i < 3; ++i)
        pages += paginate({QByteArray(1000 + i, char('a' + i))}, serial, quint32(4 + i), quint64(1000 * (i + 1)));
    QByteArray bytes;
    for (const OggPage &page : pages)
        bytes += page.serialize();
    const QString p = path(QStringLiteral("spread.ogg"));
    writeFile(p, bytes);
    const StreamDump before = dumpStream(p);
    ASSERT_TRUE(before.pagesSound);
    // One identification page, one comment page, two setup pages and three audio pages.
    ASSERT_EQ(before.granules.size(), 7);

    OggVorbisFile ogg;
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.title(), QStringLiteral("a"));
    EXPECT_EQ(ogg.samples(), 3000);
    ogg.setTitle(QStringLiteral("b"));
    ASSERT_TRUE(ogg.writeFile(p)) << ogg.errorString().toStdString();
    const StreamDump after = dumpStream(p);
    EXPECT_TRUE(after.pagesSound);
    EXPECT_EQ(after.granules.size(), 5);
    EXPECT_EQ(after.packets.mid(2), before.packets.mid(2));
    // Audio began at page index 4 and now begins at 2, because three header pages became one. The
    // granules must have moved along unchanged.
    EXPECT_EQ(after.granules.mid(2), before.granules.mid(4));
    ASSERT_TRUE(ogg.readFile(p));
    EXPECT_EQ(ogg.title(), QStringLiteral("b"));
}
