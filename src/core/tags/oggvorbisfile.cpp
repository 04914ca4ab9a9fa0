/*
 * Reads the stream values and comments of an Ogg Vorbis file and writes changed comments back.
 * Both directions begin with the same walk over an ID3v2 tag and the first packets, and both take
 * field values through the same splitting, trimming and cutting, which lets writing tell an edited
 * field from an untouched one. Writing compares the object's members with the comments now in the
 * file, so the file has to be read into the object first: an empty member removes its comment. The
 * comment and setup headers are then laid out together again, and the file is replaced as a whole.
 */
#include "oggvorbisfile.h"

#include "atomicwrite.h"
#include "byteorder.h"
#include "id3v2tag.h"
#include "oggpage.h"
#include "tagtext.h"
#include "vorbiscomment.h"
#include "wavfile.h"

#include <QFile>

#include <cmath>
#include <optional>

namespace kolvane::tags {

namespace {

constexpr qsizetype kEntryReadLimit = 250; // longer comments are read cut to this many bytes

// The stream's first three packets and where they lie.
struct StreamStart {
    qint64 id3v2Size = 0;
    quint32 serial = 0;
    VorbisIdentification ident;
    OggPacket identPacket;
    std::optional<OggPacket> comment;
    std::optional<OggPacket> setup;
    bool contiguous = true;
};

// Reads the ID3v2 size, the first page and the identification header, then the comment header
// and, when `withSetup`, the setup header. False when the first page or the identification
// header is missing.
bool readStreamStart(FileSource &source, StreamStart &start, bool withSetup)
{
    start = {};
    Id3v2Tag id3v2;
    if (!id3v2.readFrom(source))
        return false;
    start.id3v2Size = id3v2.tagSize();
    OggPacketReader reader(source, start.id3v2Size);
    // The identification header must begin on the page right behind the ID3v2 tag; a packet found
    // further on is refused.
    if (!reader.next(start.identPacket) || start.identPacket.firstPageOffset != start.id3v2Size
        || !start.ident.parse(start.identPacket.data))
        return false;
    start.serial = reader.serial();
    OggPacket packet;
    // A missing comment or setup header is no failure here. Reading gets by without them, while
    // writeFile refuses the file.
    if (reader.next(packet)) {
        start.comment = packet;
        if (withSetup && reader.next(packet))
            start.setup = packet;
    }
    // Taken last, so that it covers the pages of every packet read above.
    start.contiguous = reader.contiguous();
    return true;
}

// The name (upper-cased) and value of a comment entry as the reader takes them: the entry cut to
// 250 bytes and trimmed, the value trimmed and decoded from UTF-8.
struct CommentEntry {
    QByteArray name;
    QString value;
    bool hasValue = false;
};

// The first '=' splits the entry, so "COMMENT=a=b" has the value "a=b". Without one in the first
// 250 bytes, `hasValue` stays false and the entry belongs to no field. Spaces before the '=' stay
// in the name, so "Title =x" matches no field.
CommentEntry splitEntry(const QByteArray &entry)
{
    CommentEntry e;
    const QByteArray text = trimmedBoth(entry.left(kEntryReadLimit));
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return e;
    e.name = text.left(eq).toUpper();
    e.value = decodeUtf8OrLatin1(trimmedBoth(text.mid(eq + 1)));
    e.hasValue = true;
    return e;
}

// The comparison is exact, so the name must already be upper-case. Gives -1 for a name outside the
// table.
int fieldIndexOfName(const QByteArray &upperName)
{
    for (int i = 0; i < OggVorbisFile::kFieldCount; ++i) {
        if (upperName == OggVorbisFile::fieldName(OggVorbisFile::Field(i)))
            return i;
    }
    return -1;
}

using CommentValues = std::array<QString, OggVorbisFile::kFieldCount>;

// The last entry of a name wins, even with an empty value: ARTIST=A followed by ARTIST=B reads as
// B.
CommentValues readValues(const QList<QByteArray> &entries)
{
    CommentValues values;
    for (const QByteArray &entry : entries) {
        const CommentEntry e = splitEntry(entry);
        const int field = e.hasValue ? fieldIndexOfName(e.name) : -1;
        if (field >= 0)
            values[size_t(field)] = e.value;
    }
    return values;
}

// Keeps the low eight bits, so 300 would become 44. Reading and the change test in writeFile both
// go through here; if they differed, an untouched track number could count as changed.
quint16 trackOf(const QString &text)
{
    return quint8(leadingTrackNumber(text));
}

} // namespace

// The object is reset before the checks, so a refused packet leaves the default values. The fields
// follow the seven-byte signature in little-endian order, the bit rates being signed.
bool VorbisIdentification::parse(const QByteArray &packet)
{
    *this = {};
    if (packet.size() < kSize || !packet.startsWith(QByteArray("\x01vorbis", 7)))
        return false;
    vorbisVersion = le32(packet, 7);
    channels = quint8(packet[11]);
    sampleRate = le32(packet, 12);
    bitrateMaximum = qint32(le32(packet, 16));
    bitrateNominal = qint32(le32(packet, 20));
    bitrateMinimum = qint32(le32(packet, 24));
    blockSizes = quint8(packet[28]);
    return true;
}

// The names stand in the order of the Field values, because the same index also selects the slots
// in the value arrays. Reordering one without the other would mix up the comments.
QByteArray OggVorbisFile::fieldName(Field field)
{
    static const char *const kNames[kFieldCount] = {"TITLE", "ARTIST",  "ALBUM",     "TRACKNUMBER", "DATE",
                                                    "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION"};
    return QByteArray(kNames[int(field)]);
}

void OggVorbisFile::clear()
{
    *this = OggVorbisFile();
}

bool OggVorbisFile::readFile(const QString &path)
{
    // Cleared before opening, so a file that cannot be opened does not leave the previous file's
    // values behind.
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return readFrom(source);
}

bool OggVorbisFile::readFrom(FileSource &source)
{
    clear();
    StreamStart start;
    if (!readStreamStart(source, start, false))
        return false;
    m_fileLength = source.size();
    m_id3v2Size = start.id3v2Size;
    m_ident = start.ident;
    m_samples = oggLastGranule(source, start.serial, start.id3v2Size);

    const std::optional<VorbisCommentPacket> packet = start.comment ? VorbisCommentPacket::parse(start.comment->data)
                                                                    : std::nullopt;
    // A stream without readable comments still counts as read, with its stream values set and its
    // text fields empty.
    if (!packet)
        return true;
    m_vendor = decodeUtf8OrLatin1(trimmedBoth(packet->vendor.left(kEntryReadLimit)));
    // This list holds the full text of the entries, untrimmed, unlike the field values below,
    // which are cut to 250 bytes.
    for (const QByteArray &entry : packet->entries) {
        const qsizetype eq = entry.indexOf('=');
        m_comments.append({decodeUtf8OrLatin1(eq < 0 ? entry : entry.left(eq)),
                           eq < 0 ? QString() : decodeUtf8OrLatin1(entry.mid(eq + 1))});
    }
    const CommentValues v = readValues(packet->entries);
    const auto value = [&v](Field f) { return v[size_t(f)]; };
    m_title = value(Field::Title);
    // The fallback is for reading: writeFile compares the artist with ARTIST alone. A file with
    // just PERFORMER therefore gains an ARTIST comment when written and keeps its PERFORMER one.
    // COMMENT and DESCRIPTION work the same way.
    m_artist = value(Field::Artist).isEmpty() ? value(Field::Performer) : value(Field::Artist);
    m_album = value(Field::Album);
    m_track = trackOf(value(Field::TrackNumber));
    m_date = value(Field::Date);
    m_genre = value(Field::Genre);
    m_comment = value(Field::Comment).isEmpty() ? value(Field::Description) : value(Field::Comment);
    return true;
}

// Converts bit/s to kbit/s, so 127999 gives 128. Zero and negative rates mean that none is given,
// and the cap keeps the result within 16 bits.
quint16 OggVorbisFile::nominalBitRate() const
{
    if (m_ident.bitrateNominal <= 0)
        return 0;
    return quint16(qMin(65535.0, std::nearbyint(m_ident.bitrateNominal / 1000.0)));
}

// The sample count over the sample rate is preferred. Without it the length is estimated from the
// file size and the nominal rate, and it is 0 when that rate is missing as well.
double OggVorbisFile::duration() const
{
    if (m_samples > 0 && m_ident.sampleRate != 0)
        return double(m_samples) / m_ident.sampleRate;
    if (nominalBitRate() != 0 && m_ident.channels != 0)
        return double(m_fileLength - m_id3v2Size) / nominalBitRate() / m_ident.channels / 125 * 2;
    return 0;
}

int OggVorbisFile::bitRate() const
{
    const double seconds = duration();
    if (seconds <= 0)
        return 0;
    // One kbit/s is 125 bytes per second: 1000000 bytes over 50 seconds are 20000 bytes per
    // second, or 160 kbit/s. The size includes the header pages, and the cap keeps the value
    // within int.
    return int(qMin(2e9, std::nearbyint(double(m_fileLength - m_id3v2Size) / seconds / 125)));
}

TagFields OggVorbisFile::fields() const
{
    TagFields f;
    f.title = m_title;
    f.artist = m_artist;
    f.album = m_album;
    f.comment = m_comment;
    f.track = m_track;
    f.genre = m_genre;
    return f;
}

// Members outside the mask keep their values. The date is not among the fields set here, so it
// stays as read and a later write leaves its comment alone.
void OggVorbisFile::setFields(const TagFields &fields, FieldMask mask)
{
    for (const auto &[field, member] : {std::pair{tags::Field::Title, &OggVorbisFile::m_title},
                                        std::pair{tags::Field::Artist, &OggVorbisFile::m_artist},
                                        std::pair{tags::Field::Album, &OggVorbisFile::m_album},
                                        std::pair{tags::Field::Comment, &OggVorbisFile::m_comment},
                                        std::pair{tags::Field::Genre, &OggVorbisFile::m_genre}}) {
        if (mask.has(field))
            this->*member = fields.*fieldInfo(field).text;
    }
    if (mask.has(tags::Field::Track))
        m_track = quint16(fields.track & 0xffff);
}

// Only the low 16 bits of the bit rate are tested, so 65536 counts as no rate.
bool OggVorbisFile::isValid() const
{
    return (m_ident.channels == 1 || m_ident.channels == 2) && m_ident.sampleRate != 0 && duration() > 0.1
           && (bitRate() & 0xFFFF) != 0;
}

bool OggVorbisFile::writeFile(const QString &path)
{
    m_error.clear();
    FileSource source;
    if (!source.open(path)) {
        m_error = source.errorString();
        return false;
    }
    // The setup header is needed too, because it may share a page with the end of the comment
    // header and has to be laid out again with it.
    StreamStart start;
    if (!readStreamStart(source, start, true)) {
        m_error = QStringLiteral("the file is not an Ogg Vorbis file");
        return false;
    }
    if (!start.comment || !start.setup) {
        m_error = QStringLiteral("the file's comment or setup header is missing or cut off");
        return false;
    }
    // Everything from the comment header's first page to the setup header's last page gets
    // replaced, so any other packet or stream on those pages would be lost. The test below turns
    // such files away.
    const std::optional<VorbisCommentPacket> old = VorbisCommentPacket::parse(start.comment->data);
    // The identification header alone on the first page, the comment header beginning the
    // second, the setup header ending a page, and no other stream's page among them: the layout
    // every Vorbis encoder makes.
    if (!old || !start.identPacket.endsPage || start.identPacket.endPageOffset != start.id3v2Size
        || start.comment->firstPageOffset != start.identPacket.endPageEnd || !start.setup->endsPage
        || !start.contiguous) {
        m_error = QStringLiteral("the file's header pages are not laid out as a Vorbis stream's are");
        return false;
    }

    // New entries: unchanged fields keep their entries (the full text, also when reading cut
    // it); a changed field's entry takes the place of the first one with its name; every other
    // comment stays as it is.
    const CommentValues oldValues = readValues(old->entries);
    // Starting from the old values leaves PERFORMER and DESCRIPTION unchanged. The others are
    // trimmed as in reading, so outer spaces alone make no change.
    CommentValues newValues = oldValues;
    newValues[size_t(Field::Title)] = trimmedBoth(m_title);
    newValues[size_t(Field::Artist)] = trimmedBoth(m_artist);
    newValues[size_t(Field::Album)] = trimmedBoth(m_album);
    newValues[size_t(Field::Date)] = trimmedBoth(m_date);
    newValues[size_t(Field::Genre)] = trimmedBoth(m_genre);
    newValues[size_t(Field::Comment)] = trimmedBoth(m_comment);
    std::array<bool, kFieldCount> changed{};
    for (int i = 0; i < kFieldCount; ++i)
        changed[size_t(i)] = newValues[size_t(i)] != oldValues[size_t(i)];
    const size_t trackIndex = size_t(Field::TrackNumber);
    // Compared as a number rather than as text, so an entry written differently from the plain
    // number but read as the same one keeps its form.
    changed[trackIndex] = m_track != trackOf(oldValues[trackIndex]);
    // Track 0 gives an empty text, which removes the comment.
    newValues[trackIndex] = m_track ? QString::number(m_track) : QString();

    // The copy carries over the vendor and whatever else the packet holds besides its entries.
    VorbisCommentPacket packet = *old;
    packet.entries.clear();
    std::array<bool, kFieldCount> written{};
    const auto addNew = [&](int field) {
        // Marked even when the value is empty and nothing is added, so that a removed field is not
        // taken up again below.
        written[size_t(field)] = true;
        if (!newValues[size_t(field)].isEmpty())
            packet.entries.append(fieldName(Field(field)) + '=' + newValues[size_t(field)].toUtf8());
    };
    // With ARTIST=A, X=1, ARTIST=B and the new artist C, the result is ARTIST=C, X=1: the first
    // entry is replaced and the later one of that name dropped.
    for (const QByteArray &entry : old->entries) {
        const CommentEntry e = splitEntry(entry);
        const int field = e.hasValue ? fieldIndexOfName(e.name) : -1;
        if (field >= 0 && changed[size_t(field)]) {
            if (!written[size_t(field)])
                addNew(field);
            continue;
        }
        packet.entries.append(entry);
    }
    // Changed fields that had no entry before go to the end, in the order of the Field values.
    for (int i = 0; i < kFieldCount; ++i) {
        if (changed[size_t(i)] && !written[size_t(i)])
            addNew(i);
    }

    // The header pages, old and new.
    const qint64 headerStart = start.comment->firstPageOffset;
    const qint64 headerEnd = start.setup->endPageEnd;
    OggPage firstHeaderPage;
    // Read for its sequence number, from which the new pages go on counting.
    if (!OggPage::readFrom(source, headerStart, firstHeaderPage)) {
        m_error = QStringLiteral("the file's second page cannot be read");
        return false;
    }
    // No other stream has a page in this range, as checked above, so the count can be set against
    // the number of new pages to get the shift for the later ones.
    int oldPageCount = 0;
    for (qint64 pos = headerStart; pos < headerEnd; ++oldPageCount) {
        OggPage page;
        if (!OggPage::readFrom(source, pos, page)) {
            m_error = QStringLiteral("the file's header pages cannot be read");
            return false;
        }
        pos += page.size();
    }
    // The two packets share pages where they fit: the setup header begins right after the comment
    // header's last segment. Header pages on which a packet ends carry granule 0.
    const QList<OggPage> pages = paginate({packet.serialize(), start.setup->data}, start.serial,
                                          firstHeaderPage.sequence, 0);

    if (!makeOwnerWritable(path, &m_error))
        return false;
    return replaceFileAtomically(
        path,
        [&](QFile &out) {
            // The source is still open on the old file here, since the bytes before and after the
            // header pages are copied from it into `out`.
            return writeWithHeaderPagesReplaced(source, headerStart, headerEnd, oldPageCount, pages, start.serial, out);
        },
        &m_error);
}

QString oggChannelName(int channels)
{
    return wavChannelName(channels);
}

} // namespace kolvane::tags
