/*
 * Reads the tags and stream properties of a FLAC file and writes changed comments back.
 * readLayout() walks the metadata blocks for both directions; readFrom() turns them into values
 * and, when the comments give none, fills m_tagValues from ID3v2 or else ID3v1. setFields()
 * changes values in memory only, and writeFile() compares them with the comments it reads afresh
 * from the file. It then overwrites the comment block in place when that block and its padding
 * have the right room, and otherwise rebuilds the whole file.
 */
#include "flacfile.h"
#include "vorbiscommentfields.h"

#include "atomicwrite.h"
#include "byteorder.h"
#include "id3v1tag.h"
#include "id3v2tag.h"
#include "tagtext.h"
#include "tailwrite.h"
#include "vorbiscomment.h"
#include "writejournal.h"

#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace kolvane::tags {

namespace {

constexpr qint64 kCopyBlock = 1 << 20;
// The largest length the 24-bit field of a metadata block header can hold.
constexpr qint64 kMaxBlockLength = 0xFFFFFF;
const QByteArray kMagic("fLaC", 4);

// The comment fields, in the order of VorbisCommentFields' names.
using Slot = VorbisCommentFields::Name;
using enum VorbisCommentFields::Name;
constexpr int kSlotCount = VorbisCommentFields::kCount;

// The comment names of each field, the one a new comment gets first; a later name is read when
// the earlier ones hold nothing.
const std::array<QList<QByteArray>, kSlotCount> &slotNames()
{
    static const std::array<QList<QByteArray>, kSlotCount> names = [] {
        std::array<QList<QByteArray>, kSlotCount> all;
        for (int s = 0; s < kSlotCount; ++s)
            all[size_t(s)] = VorbisCommentFields::commentNames(Slot(s));
        return all;
    }();
    return names;
}

// The upper-cased name of a comment entry, or empty when it has no "=".
QByteArray entryName(const QByteArray &entry)
{
    // Names compare without regard to case because this side is upper-cased; the names in
    // slotNames() therefore have to be upper case to match.
    const qsizetype eq = entry.indexOf('=');
    return eq < 0 ? QByteArray() : entry.left(eq).toUpper();
}

// What the comments hold for one field.
struct SlotRead {
    QString joined;     // every non-empty value of the name read, joined by "; "
    QString first;      // the first of them
    int nameIndex = -1; // which of the field's names gave them; -1 when none did
};
using SlotReads = std::array<SlotRead, kSlotCount>;

// Tries a field's names in order and stops at the first that gives a non-empty value. Two entries
// ARTIST=A and ARTIST=B give joined "A; B" and first "A", with nameIndex telling writeFile() which
// entries to replace.
SlotReads readSlots(const QList<QByteArray> &entries)
{
    SlotReads reads;
    for (int s = 0; s < kSlotCount; ++s) {
        const QList<QByteArray> &names = slotNames()[size_t(s)];
        for (int n = 0; n < names.size() && reads[size_t(s)].nameIndex < 0; ++n) {
            QStringList values;
            for (const QByteArray &entry : entries) {
                if (entryName(entry) != names[n])
                    continue;
                const QString value = decodeUtf8OrLatin1(trimmedBoth(entry.mid(entry.indexOf('=') + 1)));
                if (!value.isEmpty())
                    values.append(value);
            }
            if (!values.isEmpty())
                reads[size_t(s)] = {values.join(QStringLiteral("; ")), values.first(), n};
        }
    }
    return reads;
}

int numberOf(const QString &text)
{
    const qint64 n = leadingTrackNumber(text);
    // Numbers outside 1 to 65535 count as no number, which the rest of the code writes as 0.
    return n > 0 && n <= 0xFFFF ? int(n) : 0;
}

QString yearOf(const QString &date)
{
    // Takes the first four digits in a row, so "2004-05-01" gives "2004"; a date without four such
    // digits gives an empty year.
    static const QRegularExpression fourDigits(QStringLiteral("\\d{4}"));
    const QRegularExpressionMatch m = fourDigits.match(date);
    return m.hasMatch() ? m.captured() : QString();
}

FlacTagValues valuesOf(const SlotReads &reads)
{
    FlacTagValues v;
    TagFields &f = v.fields;
    f.title = reads[Title].joined;
    f.artist = reads[Artist].joined;
    f.album = reads[Album].joined;
    f.comment = reads[Comment].joined;
    f.genre = reads[Genre].joined;
    // Numbers and the year come from the first value alone, since several values joined by "; " do
    // not form one number or date.
    f.track = numberOf(reads[Track].first);
    f.year = yearOf(reads[Year].first);
    f.copyright = reads[Copyright].joined;
    f.composer = reads[Composer].joined;
    f.encoder = reads[Encoder].joined;
    f.language = reads[Language].joined;
    f.link = reads[Link].joined;
    v.albumArtist = reads[AlbumArtist].joined;
    v.disc = numberOf(reads[Disc].first);
    v.compilation = numberOf(reads[Compilation].first) > 0 ? 1 : 0;
    return v;
}

// A field's value as the comments compare it: numbers as their text, 0 as nothing.
QString slotText(const FlacTagValues &v, int slot)
{
    const auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
    switch (slot) {
    case Track:
        return number(v.fields.track);
    case Disc:
        return number(v.disc);
    case Compilation:
        return v.compilation ? QStringLiteral("1") : QString();
    case AlbumArtist:
        return trimmedBoth(v.albumArtist);
    default:
        // The cast needs each slot that reaches it to have the same number as its Field. Trimming
        // keeps a difference in outer blanks from counting as a change.
        return trimmedBoth(v.fields.value(Field(slot)));
    }
}

// The file's structure: the ID3v2 tag in front, the metadata blocks and where the frames begin.
struct Layout {
    qint64 id3v2Size = 0;
    QList<FlacFile::Block> blocks;
    qint64 audioStart = 0;
    FlacStreamInfo info;
    int comment = -1; // index of the first VORBIS_COMMENT block
    QByteArray commentBody;
};

// Fills the layout for readFrom() and writeFile(), or returns false with the reason in error. The
// loop ends at the block flagged as last, and the frames begin right behind it.
bool readLayout(FileSource &source, Layout &layout, QString &error)
{
    layout = {};
    Id3v2Tag id3v2;
    if (!id3v2.readFrom(source)) {
        error = QStringLiteral("the file cannot be read");
        return false;
    }
    layout.id3v2Size = id3v2.present() ? id3v2.tagSize() : 0;
    QByteArray bytes;
    if (!source.readExact(layout.id3v2Size, 4, bytes) || bytes != kMagic) {
        error = QStringLiteral("the file is not a FLAC file");
        return false;
    }
    qint64 pos = layout.id3v2Size + 4;
    for (bool last = false; !last;) {
        if (!source.readExact(pos, 4, bytes)) {
            error = QStringLiteral("the file's metadata is cut off");
            return false;
        }
        FlacFile::Block block;
        block.type = quint8(bytes[0]) & 0x7F;
        block.last = (quint8(bytes[0]) & 0x80) != 0;
        block.offset = pos;
        // The length is big-endian and leaves out the 4 header bytes: 84 00 01 00 is the last
        // block, of type 4, with 256 bytes after its header.
        block.length = (qint64(quint8(bytes[1])) << 16) | (qint64(quint8(bytes[2])) << 8) | quint8(bytes[3]);
        // The length is held against the bytes left after the header, so a damaged one cannot lead
        // past the end of the file.
        if (block.type == FlacFile::InvalidBlock || block.length > source.size() - pos - 4) {
            error = QStringLiteral("the file's metadata is damaged or cut off");
            return false;
        }
        // The first block has to be STREAMINFO. writeFile() relies on this: a comment or padding
        // block it picks always has an index above 0.
        if (layout.blocks.isEmpty()) {
            QByteArray body;
            if (block.type != FlacFile::StreamInfo || block.length < FlacStreamInfo::kSize
                || !source.readExact(pos + 4, FlacStreamInfo::kSize, body) || !layout.info.parse(body)) {
                error = QStringLiteral("the file's STREAMINFO block is missing or damaged");
                return false;
            }
        }
        // Only the first comment block is read and later replaced; a further one stays in the
        // block list and is copied unchanged by a rebuild.
        if (block.type == FlacFile::VorbisComment && layout.comment < 0) {
            if (!source.readExact(pos + 4, block.length, layout.commentBody)) {
                error = QStringLiteral("the file's comment block is cut off");
                return false;
            }
            layout.comment = int(layout.blocks.size());
        }
        layout.blocks.append(block);
        last = block.last;
        pos = block.end();
    }
    layout.audioStart = pos;
    return true;
}

std::optional<VorbisCommentPacket> parseComment(const QByteArray &body)
{
    // The parser expects the packet identifier that Ogg puts in front and a FLAC block leaves out,
    // so it is added here.
    return VorbisCommentPacket::parse(VorbisCommentPacket::packetId() + body);
}

// A comment block body: vendor string and entries, without the framing bit of Ogg's.
QByteArray renderComment(const QByteArray &vendor, const QList<QByteArray> &entries)
{
    // The sizes inside the comment body are little-endian, unlike the block header's. A 7-byte
    // vendor with no entries gives 4 + 7 + 4 = 15 bytes.
    QByteArray out;
    appendLe32(out, quint32(vendor.size()));
    out += vendor;
    appendLe32(out, quint32(entries.size()));
    for (const QByteArray &e : entries) {
        appendLe32(out, quint32(e.size()));
        out += e;
    }
    return out;
}

// The length must fit in 24 bits, because higher bits are dropped here without an error.
QByteArray blockHeader(quint8 type, bool last, qint64 length)
{
    QByteArray h(4, '\0');
    h[0] = char(type | (last ? 0x80 : 0));
    h[1] = char((length >> 16) & 0xFF);
    h[2] = char((length >> 8) & 0xFF);
    h[3] = char(length & 0xFF);
    return h;
}

bool copyRange(FileSource &source, qint64 from, qint64 to, QFile &out)
{
    // Copying in pieces of 1 MiB keeps memory use small however long the audio is. An empty range
    // succeeds without writing.
    for (qint64 pos = from; pos < to; pos += kCopyBlock) {
        const QByteArray block = source.readAt(pos, qMin(kCopyBlock, to - pos));
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
    }
    return true;
}

} // namespace

bool FlacStreamInfo::parse(const QByteArray &body)
{
    *this = {};
    if (body.size() < kSize)
        return false;
    const auto byte = [&body](int i) { return quint64(quint8(body[i])); };
    minBlockSize = quint16((byte(0) << 8) | byte(1));
    maxBlockSize = quint16((byte(2) << 8) | byte(3));
    minFrameSize = quint32((byte(4) << 16) | (byte(5) << 8) | byte(6));
    maxFrameSize = quint32((byte(7) << 16) | (byte(8) << 8) | byte(9));
    // 20 bits of sample rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of total samples.
    quint64 packed = 0;
    for (int i = 10; i < 18; ++i)
        packed = (packed << 8) | byte(i);
    // For the bytes 0A C4 42 F0 at the front, the top 20 bits are 0x0AC44 = 44100 Hz, the next 3
    // bits are 1 for 2 channels, and the next 5 are 15 for 16 bits per sample.
    sampleRate = quint32(packed >> 44);
    channels = quint8(((packed >> 41) & 0x7) + 1);
    bitsPerSample = quint8(((packed >> 36) & 0x1F) + 1);
    totalSamples = packed & 0xFFFFFFFFFull;
    md5 = body.mid(18, 16);
    return true;
}

bool FlacStreamInfo::hasMd5() const
{
    // False when every byte is zero, which in FLAC means that no checksum was stored, and also for
    // an empty md5, where both counts are 0.
    return md5.count('\0') != md5.size();
}

void FlacFile::clear()
{
    *this = FlacFile();
}

bool FlacFile::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail)) {
        m_error = source.errorString();
        return false;
    }
    return readFrom(source);
}

bool FlacFile::readFrom(FileSource &source)
{
    clear();
    Layout layout;
    if (!readLayout(source, layout, m_error))
        return false;
    m_fileLength = source.size();
    m_id3v2Size = layout.id3v2Size;
    m_blocks = layout.blocks;
    m_info = layout.info;
    m_audioStart = layout.audioStart;

    Id3v1Tag id3v1;
    id3v1.readFrom(source);
    // The tag counts only when it fits behind the metadata; otherwise m_audioEnd could fall before
    // m_audioStart.
    m_hasId3v1 = id3v1.present() && m_fileLength - m_audioStart >= Id3v1Tag::kSize;
    m_audioEnd = m_fileLength - (m_hasId3v1 ? Id3v1Tag::kSize : 0);

    if (layout.comment >= 0) {
        // A comment block that does not parse is no reading error: the file counts as having no
        // comments, though writeFile() refuses to replace such a block.
        if (const std::optional<VorbisCommentPacket> packet = parseComment(layout.commentBody)) {
            m_hasComment = true;
            m_vendor = decodeUtf8OrLatin1(packet->vendor);
            for (const QByteArray &entry : packet->entries) {
                const qsizetype eq = entry.indexOf('=');
                m_comments.append({decodeUtf8OrLatin1(eq < 0 ? entry : entry.left(eq)),
                                   eq < 0 ? QString() : decodeUtf8OrLatin1(entry.mid(eq + 1))});
            }
            m_read = valuesOf(readSlots(packet->entries));
        }
    }
    // Edits start from the comments alone. Values found in ID3 tags go to m_tagValues, so a later
    // write does not carry them into the comments.
    m_values = m_read;

    if (!m_read.isEmpty()) {
        m_source = TagSource::VorbisComment;
        m_tagValues = m_read;
        return true;
    }
    if (m_id3v2Size > 0) {
        Id3v2Tag id3v2;
        if (id3v2.readFrom(source) && id3v2.present() && id3v2.fields() != TagFields()) {
            m_source = TagSource::Id3v2;
            m_tagValues.fields = id3v2.fields();
            return true;
        }
    }
    if (m_hasId3v1 && id3v1.fields() != TagFields()) {
        m_source = TagSource::Id3v1;
        m_tagValues.fields = id3v1.fields();
    }
    return true;
}

double FlacFile::duration() const
{
    // Also 0 when the header gives no total of samples; bitRate() then returns 0 instead of
    // dividing by it.
    return m_info.sampleRate != 0 ? double(m_info.totalSamples) / m_info.sampleRate : 0.0;
}

int FlacFile::bitRate() const
{
    const double seconds = duration();
    if (seconds <= 0)
        return 0;
    // In kbit/s: 30,000,000 bytes over 240 seconds are 30,000,000 * 8 / 240 / 1000 = 1000. The cap
    // keeps a tiny duration from giving a number that does not fit an int.
    return int(qMin(2e9, std::nearbyint(double(audioLength()) * 8 / seconds / 1000)));
}

void FlacFile::setFields(const TagFields &fields, FieldMask mask)
{
    for (const FieldInfo &info : fieldTable()) {
        if (mask.has(info.field))
            m_values.fields.copyValue(info.field, fields);
    }
}

// Needs m_values from an earlier read of the same file: a field that is empty there but filled in
// the file counts as cleared, and its entries are removed.
bool FlacFile::writeFile(const QString &path)
{
    m_error.clear();
    FileSource source;
    // Opened without prefetching, so that the reads below see the bytes now in the file and not a
    // cached block.
    if (!source.open(path)) {
        m_error = source.errorString();
        return false;
    }
    Layout layout;
    if (!readLayout(source, layout, m_error))
        return false;

    // The new entries: an unchanged field keeps its entries as they are; a changed one replaces
    // the entries of the name it was read from (the first name when it had none) by one entry
    // where the first of them was; every other comment stays.
    std::optional<VorbisCommentPacket> old;
    if (layout.comment >= 0) {
        old = parseComment(layout.commentBody);
        if (!old) {
            m_error = QStringLiteral("the file's comment block is damaged, so it is not replaced");
            return false;
        }
    }
    const QList<QByteArray> oldEntries = old ? old->entries : QList<QByteArray>();
    const SlotReads reads = readSlots(oldEntries);
    const FlacTagValues was = valuesOf(reads);
    QList<QByteArray> entries = oldEntries;
    for (int s = 0; s < kSlotCount; ++s) {
        const QString newText = slotText(m_values, s);
        if (newText == slotText(was, s))
            continue;
        const SlotRead &r = reads[size_t(s)];
        QString value = newText;
        // With "3/12" in the file and a new track 5, the entry becomes "5/12". A cleared number
        // gets no suffix, or "/12" would stay behind as its value.
        if ((s == Track || s == Disc) && !value.isEmpty() && r.first.contains(QLatin1Char('/')))
            value += r.first.mid(r.first.indexOf(QLatin1Char('/'))); // keeps "/total"
        const QByteArray name = slotNames()[size_t(s)][qMax(0, r.nameIndex)];
        const QByteArray entry = name + '=' + value.toUtf8();
        qsizetype at = -1;
        // Going backwards, a removal shifts only entries already visited. With matches at 5 and 2,
        // both go and at ends as 2, the place where the new entry is inserted.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            if (entryName(entries[i]) == name) {
                entries.removeAt(i);
                at = i;
            }
        }
        // For a cleared field the entries are already gone, and no empty one takes their place.
        if (value.isEmpty())
            continue;
        if (at < 0)
            entries.append(entry);
        else
            entries.insert(at, entry);
    }
    const QByteArray vendor = old ? old->vendor : QByteArray("Kolvane");
    const QByteArray body = renderComment(vendor, entries);
    if (body.size() > kMaxBlockLength) {
        m_error = QStringLiteral("the comments would be too large for a FLAC metadata block");
        return false;
    }

    // In place: the comment block and a PADDING block right after it (or a PADDING block alone,
    // when there is no comment block) hold the new comment block and whatever padding is left.
    const QList<Block> &blocks = layout.blocks;
    int first = layout.comment;
    // The search starts behind STREAMINFO. With neither a comment nor a padding block, first stays
    // -1 and the file is rebuilt.
    if (first < 0) {
        for (int i = 1; i < blocks.size() && first < 0; ++i) {
            if (blocks[i].type == Padding)
                first = i;
        }
    }
    if (first > 0) {
        int lastIndex = first;
        if (blocks[first].type != Padding && first + 1 < blocks.size() && blocks[first + 1].type == Padding)
            lastIndex = first + 1;
        const qint64 regionStart = blocks[first].offset;
        const qint64 regionSize = blocks[lastIndex].end() - regionStart;
        const bool regionLast = blocks[lastIndex].last;
        const qint64 needed = 4 + body.size();
        // What is left over must be nothing or at least the 4 bytes of a padding header. In a
        // region of 200 bytes, a body of 196 fits exactly and one of 190 leaves 2 bytes of
        // padding, but one of 194 leaves 2 bytes that no block can fill.
        if (needed == regionSize || needed + 4 <= regionSize) {
            const bool withPadding = needed != regionSize;
            // The last-block flag belongs to whichever block ends the region: the padding when
            // there is some, otherwise the comment block.
            QByteArray region = blockHeader(VorbisComment, regionLast && !withPadding, body.size()) + body;
            if (withPadding) {
                const qint64 padding = regionSize - needed - 4;
                region += blockHeader(Padding, regionLast, padding);
                region += QByteArray(padding, '\0');
            }
            QByteArray before;
            if (!source.readExact(regionStart, regionSize, before)) {
                m_error = QStringLiteral("the file changed while it was written");
                return false;
            }
            // Equal bytes mean there is nothing to do, so neither the permissions nor the journal
            // nor the file is touched.
            if (before == region)
                return true;
            if (!makeOwnerWritable(path, &m_error))
                return false;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                m_error = QStringLiteral("the file cannot be opened for writing");
                return false;
            }
            // The change has to be recorded before the first byte is written. The file size is
            // passed twice because the region keeps its length and the file does not grow or
            // shrink.
            const JournaledChange change(path, regionStart, before, region, source.size(), source.size());
            if (!change.ok()) {
                ::close(fd);
                m_error = QStringLiteral("the write could not be recorded in the journal");
                return false;
            }
            // Without the fsync() the new bytes might still be only in the system's cache when
            // success is reported.
            if (!writeAllAt(fd, regionStart, region) || ::fsync(fd) != 0) {
                // Put the old bytes back; the file is as it was unless the disk itself fails.
                writeAllAt(fd, regionStart, before);
                ::fsync(fd);
                ::close(fd);
                m_error = QStringLiteral("the file could not be written");
                return false;
            }
            if (::close(fd) != 0) {
                m_error = QStringLiteral("the file could not be written");
                return false;
            }
            return true;
        }
    }

    // Rebuild: the blocks in their order without padding, the new comment block where the old
    // one was (after STREAMINFO when there was none), then one PADDING block, then the frames.
    if (!makeOwnerWritable(path, &m_error))
        return false;
    // The function given here reads from source while writing to out. That works because the
    // original stays in place until the finished copy is renamed over it.
    return replaceFileAtomically(
        path,
        [&](QFile &out) {
            if (!copyRange(source, 0, layout.id3v2Size, out) || out.write(kMagic) != 4)
                return false;
            for (int i = 0; i < blocks.size(); ++i) {
                const Block &b = blocks[i];
                if (b.type == Padding)
                    continue;
                if (i == layout.comment) {
                    if (out.write(blockHeader(VorbisComment, false, body.size()) + body) != body.size() + 4)
                        return false;
                    continue;
                }
                // Headers are written anew because the block that was last must lose its flag: the
                // padding written at the end is the last block now.
                if (out.write(blockHeader(b.type, false, b.length)) != 4
                    || !copyRange(source, b.offset + 4, b.end(), out))
                    return false;
                if (i == 0 && layout.comment < 0
                    && out.write(blockHeader(VorbisComment, false, body.size()) + body) != body.size() + 4)
                    return false;
            }
            // Fresh padding gives later edits room to grow in place, so that they need not rebuild
            // the file again.
            const QByteArray padding = blockHeader(Padding, true, kRebuildPadding) + QByteArray(kRebuildPadding, '\0');
            // Copies up to the end of the file and not just the frames, so an ID3v1 tag there is
            // kept.
            return out.write(padding) == padding.size() && copyRange(source, layout.audioStart, source.size(), out);
        },
        &m_error);
}

} // namespace kolvane::tags
