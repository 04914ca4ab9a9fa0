/*
 * Reads the stream values and comments of an Ogg Opus file, writes changed comments back, and
 * names the codec of an Ogg stream from its first packet. Reading and writing both start with
 * readStreamStart, which steps over a leading ID3v2 tag and collects the two header packets with
 * their page positions. A read turns these into length, audio size and fields. A write parses the
 * file again, applies m_fields to the comments found there and swaps only the header pages, so a
 * read has to fill the object first.
 */
#include "oggopusfile.h"

#include "atomicwrite.h"
#include "byteorder.h"
#include "id3v2tag.h"
#include "oggpage.h"
#include "tagtext.h"
#include "vorbiscomment.h"

#include <QFile>

#include <cmath>
#include <optional>

namespace kolvane::tags {

namespace {

const QByteArray kOpusHeadMagic("OpusHead");
const QByteArray kOpusTagsMagic("OpusTags");

// The identification and comment headers and where they lie.
struct StreamStart {
    qint64 id3v2Size = 0;
    quint32 serial = 0;
    OpusHead head;
    OggPacket headPacket;
    // Empty when no second packet can be read; readFrom accepts that, writeFile refuses it.
    std::optional<OggPacket> tags;
    bool contiguous = true;
};

bool readStreamStart(FileSource &source, StreamStart &start)
{
    start = {};
    Id3v2Tag id3v2;
    if (!id3v2.readFrom(source))
        return false;
    start.id3v2Size = id3v2.tagSize();
    OggPacketReader reader(source, start.id3v2Size);
    // The first packet has to begin exactly where the ID3v2 tag ends; a page found further on does
    // not count as the start.
    if (!reader.next(start.headPacket) || start.headPacket.firstPageOffset != start.id3v2Size
        || !start.head.parse(start.headPacket.data))
        return false;
    start.serial = reader.serial();
    OggPacket packet;
    if (reader.next(packet))
        start.tags = packet;
    // Asked only after the second packet was requested, so that the answer covers both headers.
    start.contiguous = reader.contiguous();
    return true;
}

} // namespace

OggCodecInfo oggCodecOfPacket(const QByteArray &p)
{
    struct Known {
        const char *magic;
        // Stored explicitly because several magics contain zero bytes, at which a C string length
        // would stop: "fishead\0" counts 8, not 7.
        int size;
        OggCodec codec;
        const char *name;
    };
    // Two literals are split after their hex escape because the next letter is itself a hex digit:
    // "\x7f" followed directly by F would be read as one longer escape.
    static const Known kKnown[] = {
        {"\x01vorbis", 7, OggCodec::Vorbis, "Vorbis"},
        {"OpusHead", 8, OggCodec::Opus, "Opus"},
        {"\x7f"
         "FLAC",
         5, OggCodec::Other, "FLAC"},
        {"fLaC", 4, OggCodec::Other, "FLAC"},
        {"Speex   ", 8, OggCodec::Other, "Speex"},
        {"\x80theora", 7, OggCodec::Other, "Theora"},
        {"CELT    ", 8, OggCodec::Other, "CELT"},
        {"fishead\0", 8, OggCodec::Other, "Skeleton"},
        {"\x80kate\0\0\0", 8, OggCodec::Other, "Kate"},
        {"PCM     ", 8, OggCodec::Other, "PCM"},
        {"BBCD\0", 5, OggCodec::Other, "Dirac"},
        {"\x01video\0\0\0", 9, OggCodec::Other, "OGM video"},
        {"\x01"
         "audio\0\0\0",
         9, OggCodec::Other, "OGM audio"},
        {"\x01text\0\0\0\0", 9, OggCodec::Other, "OGM text"},
    };
    for (const Known &k : kKnown) {
        if (p.startsWith(QByteArray(k.magic, k.size)))
            return {k.codec, QString::fromLatin1(k.name)};
    }
    // An empty packet ends here too, as it starts with none of the magics.
    return {OggCodec::Other, QStringLiteral("unknown codec")};
}

OggCodecInfo oggCodecOf(FileSource &source)
{
    Id3v2Tag id3v2;
    if (!id3v2.readFrom(source))
        return {};
    OggPacketReader reader(source, id3v2.tagSize());
    OggPacket packet;
    // The first packet of a stream fits on its first page.
    if (!reader.next(packet, OggPage::kMaxPageSize) || packet.firstPageOffset != id3v2.tagSize())
        return {};
    return oggCodecOfPacket(packet.data);
}

bool OpusHead::parse(const QByteArray &packet)
{
    *this = {};
    // The size test guards the fixed-offset reads below, which go up to byte 18.
    if (packet.size() < kMinSize || !packet.startsWith(kOpusHeadMagic))
        return false;
    version = quint8(packet[8]);
    // Versions 0 to 15 share this layout; a higher major version is another format.
    if (version > 15)
        return false;
    channels = quint8(packet[9]);
    preSkip = le16(packet, 10);
    inputSampleRate = le32(packet, 12);
    // The cast restores the sign: stored bytes 00 FF give 0xFF00, that is -256, or -1 dB in the
    // format's steps of 1/256 dB.
    outputGain = qint16(le16(packet, 16));
    mappingFamily = quint8(packet[18]);
    // Family 0 is mono or stereo without a table; the others carry a table of 2 + channels bytes.
    if (channels == 0 || (mappingFamily == 0 && channels > 2)
        || (mappingFamily != 0 && packet.size() < kMinSize + 2 + channels))
        return false;
    return true;
}

void OggOpusFile::clear()
{
    *this = OggOpusFile();
}

bool OggOpusFile::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail)) {
        m_error = source.errorString();
        return false;
    }
    return readFrom(source);
}

bool OggOpusFile::readFrom(FileSource &source)
{
    clear();
    StreamStart start;
    if (!readStreamStart(source, start)) {
        m_error = QStringLiteral("the file is not an Ogg Opus file");
        return false;
    }
    m_fileLength = source.size();
    m_head = start.head;
    // The length comes from the last audio page: header pages say 0, and a page-like run of bytes
    // inside the comment header is no page of the stream.
    const qint64 headersEnd = start.tags ? start.tags->endPageEnd : start.headPacket.endPageEnd;
    const qint64 granule = oggLastGranule(source, start.serial, headersEnd);
    // Opus granule positions count 48 kHz samples including the pre-skip: 480312 with a pre-skip
    // of 312 leaves 480000, ten seconds. A granule below the pre-skip gives 0.
    m_samples = qMax<qint64>(0, granule - m_head.preSkip);
    m_audioBytes = qMax<qint64>(0, m_fileLength - headersEnd);

    const std::optional<VorbisCommentPacket> packet = start.tags
                                                          ? VorbisCommentPacket::parse(start.tags->data, kOpusTagsMagic)
                                                          : std::nullopt;
    // A missing or unparsable comment header is still a successful read, with stream values but no
    // comments.
    if (!packet)
        return true;
    m_haveComments = true;
    m_vendor = decodeUtf8OrLatin1(packet->vendor);
    m_entries = packet->entries;
    m_fields = VorbisCommentFields::read(m_entries);
    return true;
}

int OggOpusFile::bitRate() const
{
    const double seconds = duration();
    if (seconds <= 0)
        return 0;
    // For example, 960000 bytes over 60 seconds give 128. The cap keeps the value within int range
    // before the cast.
    return int(qMin(2e9, std::nearbyint(double(m_audioBytes) * 8 / seconds / 1000)));
}

QList<QPair<QString, QString>> OggOpusFile::comments() const
{
    QList<QPair<QString, QString>> list;
    for (const QByteArray &entry : m_entries) {
        // Only the first '=' separates, so "TITLE=a=b" gives "TITLE" and "a=b"; an entry without
        // one becomes a name with an empty value.
        const qsizetype eq = entry.indexOf('=');
        list.append({decodeUtf8OrLatin1(eq < 0 ? entry : entry.left(eq)),
                     eq < 0 ? QString() : decodeUtf8OrLatin1(entry.mid(eq + 1))});
    }
    return list;
}

bool OggOpusFile::writeFile(const QString &path)
{
    m_error.clear();
    FileSource source;
    if (!source.open(path)) {
        m_error = source.errorString();
        return false;
    }
    // Offsets and old entries are taken from the file as it is now, not from the earlier read.
    StreamStart start;
    if (!readStreamStart(source, start)) {
        m_error = QStringLiteral("the file is not an Ogg Opus file");
        return false;
    }
    const std::optional<VorbisCommentPacket> old = start.tags
                                                       ? VorbisCommentPacket::parse(start.tags->data, kOpusTagsMagic)
                                                       : std::nullopt;
    // Past this check start.tags is known to be set, which the dereferences below rely on.
    if (!old) {
        m_error = QStringLiteral("the file's comment header is missing or cut off");
        return false;
    }
    // The identification header alone on the first page, the comment header beginning the
    // second and ending a page of its own, no other stream's page among them: the layout every
    // Opus encoder makes (the audio begins on a fresh page).
    if (!start.headPacket.endsPage || start.headPacket.endPageOffset != start.id3v2Size
        || start.tags->firstPageOffset != start.headPacket.endPageEnd || !start.tags->endsPage || !start.contiguous) {
        m_error = QStringLiteral("the file's header pages are not laid out as an Opus stream's are");
        return false;
    }

    VorbisCommentPacket packet = *old;
    packet.entries = m_fields.applyTo(old->entries);
    if (packet.entries == old->entries)
        return true; // nothing to change

    const qint64 headerStart = start.tags->firstPageOffset;
    const qint64 headerEnd = start.tags->endPageEnd;
    OggPage firstTagsPage;
    if (!OggPage::readFrom(source, headerStart, firstTagsPage)) {
        m_error = QStringLiteral("the file's second page cannot be read");
        return false;
    }
    // Ogg numbers a stream's pages consecutively, so the old count matters: three new pages in
    // place of one put the following pages 2 higher.
    int oldPageCount = 0;
    // The page the comment header ends on keeps its granule position (0 in every encoder's files)
    // and, in a stream without audio, its end-of-stream mark.
    quint64 granule = 0;
    bool endsStream = false;
    for (qint64 pos = headerStart; pos < headerEnd; ++oldPageCount) {
        OggPage page;
        if (!OggPage::readFrom(source, pos, page)) {
            m_error = QStringLiteral("the file's header pages cannot be read");
            return false;
        }
        pos += page.size();
        // Overwritten on each pass, so the values of the last header page remain.
        granule = page.granule;
        endsStream = (page.flags & OggPage::kLastPage) != 0;
    }
    QList<OggPage> pages = paginate({packet.serialize()}, start.serial, firstTagsPage.sequence, granule);
    if (endsStream)
        pages.back().flags |= OggPage::kLastPage;

    // Reached only after the layout checks and the unchanged case, so a refused or unchanged file
    // is not touched.
    if (!makeOwnerWritable(path, &m_error))
        return false;
    const bool ok = replaceFileAtomically(
        path,
        [&](QFile &out) {
            // The source stays open on the old file while the new one is written to out.
            return writeWithHeaderPagesReplaced(source, headerStart, headerEnd, oldPageCount, pages, start.serial, out);
        },
        &m_error);
    // Updated only on success, so that comments() keeps matching the file after a failed write.
    if (ok)
        m_entries = packet.entries;
    return ok;
}

} // namespace kolvane::tags
