/*
 * Reads the audio properties and iTunes-style tag items of an MP4 file and writes changed tag
 * fields back. Reading walks the top-level atoms, loads the moov atom into memory and takes from
 * it the first sound track and the first item list; the items then fill the tag fields, and a copy
 * of those values is kept. Writing reads the file again, puts the fields that differ from that
 * copy into the items found there, and either overwrites the old list in place or rebuilds the
 * file with corrected atom sizes and chunk offsets. Offsets inside moov count from the start of
 * its buffer.
 */
#include "mp4file.h"

#include "atomicwrite.h"
#include "genres.h"
#include "tagtext.h"
#include "tailwrite.h"
#include "writejournal.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace kolvane::tags {

namespace {

// moov is read into memory whole; a larger one is refused rather than allocated.
constexpr qint64 kMaxMoovSize = 128LL * 1024 * 1024;
// Bounds the list that topLevelAtoms builds, since a file of tiny atoms could otherwise make it
// grow with the file's length.
constexpr int kMaxTopLevelAtoms = 100000;
// Whole size of the free atom put behind ilst on a rebuild, its 8 header bytes included. A later
// write counts it as room and can then stay in place.
constexpr qint64 kRebuildPadding = 1024;
// Media data is copied in pieces of this size, so a rebuild needs no buffer as large as the file.
constexpr qint64 kCopyBlock = 1 << 20;

// The position is not checked here: the caller must have made sure that four bytes are there. The
// casts to quint8 keep bytes from 0x80 up from being sign-extended into the higher bits.
quint32 be32(const QByteArray &b, qint64 pos)
{
    return quint32(quint8(b[pos])) << 24 | quint32(quint8(b[pos + 1])) << 16 | quint32(quint8(b[pos + 2])) << 8
           | quint32(quint8(b[pos + 3]));
}

quint16 be16(const QByteArray &b, qint64 pos)
{
    return quint16(quint16(quint8(b[pos])) << 8 | quint8(b[pos + 1]));
}

quint64 be64(const QByteArray &b, qint64 pos)
{
    return quint64(be32(b, pos)) << 32 | be32(b, pos + 4);
}

// Overwrites four bytes that must exist already; the buffer does not grow.
void putBe32(QByteArray &b, qint64 pos, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

void putBe64(QByteArray &b, qint64 pos, quint64 v)
{
    putBe32(b, pos, quint32(v >> 32));
    putBe32(b, pos + 4, quint32(v));
}

QByteArray be32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    putBe32(b, 0, v);
    return b;
}

// Builds an atom with the 8-byte header; the size counts the header too, so a payload of 1016
// bytes gives a stated size of 1024.
QByteArray atom(const QByteArray &type, const QByteArray &payload)
{
    return be32Bytes(quint32(8 + payload.size())) + type + payload;
}

// `size` is that of the whole atom and must be at least 8, the header alone.
QByteArray freeAtom(qint64 size)
{
    return atom("free", QByteArray(size - 8, '\0'));
}

// Reads one atom header at `offset` of [offset, end) through `read`; nullopt when it is malformed.
// Size 0 ("to the end of the file") is taken only where `toEnd` allows it: at the top level.
template <typename Read>
std::optional<Mp4Atom> atomAt(qint64 offset, qint64 end, Read read, bool toEnd = false)
{
    if (end - offset < 8)
        return std::nullopt;
    // Sixteen bytes cover the longer header as well, so one read is enough; near the end of the
    // range fewer are asked for.
    const QByteArray head = read(offset, qMin<qint64>(16, end - offset));
    if (head.size() < 8)
        return std::nullopt;
    Mp4Atom a;
    a.offset = offset;
    a.type = head.mid(4, 4);
    const quint32 size32 = be32(head, 0);
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (size32 == 1) {
        if (head.size() < 16)
            return std::nullopt;
        const quint64 size64 = be64(head, 8);
        // Checked while still unsigned: a value beyond `end` is refused before the cast to qint64
        // could turn it negative.
        if (size64 < 16 || size64 > quint64(end - offset))
            return std::nullopt;
        a.headerSize = 16;
        a.size = qint64(size64);
    } else if (size32 == 0) {
        if (!toEnd)
            return std::nullopt;
        a.size = end - offset;
    } else {
        // An accepted atom is at least as large as its header and ends within the range. The loops
        // that go on at end() rely on both: they move forward and do not leave the buffer.
        if (size32 < 8 || qint64(size32) > end - offset)
            return std::nullopt;
        a.size = size32;
    }
    return a;
}

// Finds the first atom of the type. The pointer leads into `atoms`, so it is good only as long as
// that list lives unchanged; nullptr when the type is absent.
const Mp4Atom *child(const QList<Mp4Atom> &atoms, const char *type)
{
    for (const Mp4Atom &a : atoms)
        if (a.type == type)
            return &a;
    return nullptr;
}

// The child of `parent` (skipping `skip` bytes of a full atom's version and flags) of that type.
std::optional<Mp4Atom> childOf(const QByteArray &b, const Mp4Atom &parent, const char *type, qint64 skip = 0)
{
    QList<Mp4Atom> children;
    // A damaged parent and a missing child both give nullopt; callers cannot tell them apart.
    if (parent.payload() + skip > parent.end() || !parseMp4Atoms(b, parent.payload() + skip, parent.end(), children))
        return std::nullopt;
    // Returned by value because the list it was found in ends with this function.
    if (const Mp4Atom *c = child(children, type))
        return *c;
    return std::nullopt;
}

// meta is a full atom in iTunes files, but a plain container in some QuickTime files.
qint64 metaSkip(const QByteArray &b, const Mp4Atom &meta)
{
    // Without version and flags the first child starts at the payload, so its type is at bytes 4
    // to 7. In a full atom those bytes are the first child's size instead, and the 4 bytes before
    // them are skipped.
    if (meta.size - meta.headerSize >= 12 && b.mid(meta.payload() + 4, 4) == "hdlr")
        return 0;
    return 4;
}

// An MPEG-4 descriptor header: its tag and the length (1 to 4 bytes of 7 bits).
bool descriptor(const QByteArray &b, qint64 &pos, qint64 end, int &tag, qint64 &length)
{
    // `pos` is moved past the header and stands at the descriptor's contents on success. After a
    // failure it may have moved as well, so the caller has to give up.
    if (pos >= end)
        return false;
    tag = quint8(b[pos++]);
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end)
            return false;
        const quint8 c = quint8(b[pos++]);
        // Each byte adds 7 bits, and its high bit says that another follows: 0x81 0x05 gives 1 *
        // 128 + 5 = 133.
        length = (length << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return length <= end - pos;
    }
    // The fourth byte still announced another one, which the length field does not allow.
    return false;
}

// Takes bits from a byte array, highest bit of each byte first. Running past `end` clears `ok` for
// good and gives 0, so a caller may take several values and test `ok` once afterwards. The array
// is held by reference and must outlive the reader.
struct BitReader {
    const QByteArray &b;
    qint64 pos; // in bits
    qint64 end; // in bits
    bool ok = true;
    quint32 take(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos >= end) {
                ok = false;
                return 0;
            }
            // pos >> 3 is the byte and pos & 7 the bit in it, counted from the top: position 10 is
            // byte 1, shifted right by 5.
            v = (v << 1) | ((quint8(b[pos >> 3]) >> (7 - (pos & 7))) & 1);
            ++pos;
        }
        return v;
    }
};

// The order matters: the 4-bit frequency index of the AAC configuration is the index into this
// table, so 4 means 44100.
constexpr quint32 kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

// Object types not listed here get the plain name "AAC".
QString aacName(int objectType)
{
    switch (objectType) {
    case 1:
        return QStringLiteral("AAC Main");
    case 2:
        return QStringLiteral("AAC LC");
    case 3:
        return QStringLiteral("AAC SSR");
    case 4:
        return QStringLiteral("AAC LTP");
    case 5:
        return QStringLiteral("HE-AAC");
    case 29:
        return QStringLiteral("HE-AAC v2");
    case 23:
        return QStringLiteral("AAC LD");
    case 39:
        return QStringLiteral("AAC ELD");
    default:
        return QStringLiteral("AAC");
    }
}

// The keys of the fields' items.
const QByteArray kTitle("\xA9nam"),
    kArtist("\xA9"
            "ART"),
    kAlbum("\xA9"
           "alb"),
    kComment("\xA9"
             "cmt"),
    kGenre("\xA9gen"), kGenreNumber("gnre"), kTrack("trkn"), kDisc("disk"),
    kYear("\xA9"
          "day"),
    kCopyright("cprt"), kComposer("\xA9wrt"), kEncoder("\xA9too"), kAlbumArtist("aART"), kCompilation("cpil"),
    kLanguage("----:com.apple.iTunes:LANGUAGE"), kLink("----:com.apple.iTunes:URL");

// The data atoms of an item: type indicator and value.
struct DataValue {
    // The low 24 bits of the indicator word: 1 is read as UTF-8 text, 2 as UTF-16 text.
    quint32 type;
    QByteArray value;
};

// Takes the bytes of a whole item atom, header included. The list is empty when the item is
// damaged or has no data atom; other children, such as the mean and name of a "----" item, are
// passed over.
QList<DataValue> dataValues(const QByteArray &item)
{
    QList<DataValue> values;
    QList<Mp4Atom> children;
    const std::optional<Mp4Atom> outer = atomAt(0, item.size(), [&](qint64 o, qint64 n) { return item.mid(o, n); });
    if (!outer || !parseMp4Atoms(item, outer->payload(), outer->end(), children))
        return values;
    // A data atom starts with the type word and a locale word, 8 bytes together, and the value is
    // the rest: an atom of 24 bytes holds 24 - 8 - 8 = 8 value bytes.
    for (const Mp4Atom &c : children)
        if (c.type == "data" && c.size - c.headerSize >= 8)
            values.append({be32(item, c.payload()) & 0xFFFFFF, item.mid(c.payload() + 8, c.size - c.headerSize - 8)});
    return values;
}

// Values of other types, such as numbers and pictures, give an empty string, which itemText leaves
// out.
QString textOf(const DataValue &d)
{
    if (d.type == 1)
        return decodeUtf8OrLatin1(d.value);
    if (d.type == 2) {
        QString s;
        // Big-endian UTF-16, two bytes to a unit; an odd last byte is ignored.
        for (qint64 i = 0; i + 1 < d.value.size(); i += 2)
            s.append(QChar(be16(d.value, i)));
        return s;
    }
    return {};
}

// Reads 1 to 8 bytes as an unsigned big-endian number, so the bytes 01 00 give 256. An empty or
// longer value gives nullopt.
std::optional<quint64> integerOf(const DataValue &d)
{
    if (d.value.isEmpty() || d.value.size() > 8)
        return std::nullopt;
    quint64 v = 0;
    for (char c : d.value)
        v = (v << 8) | quint8(c);
    return v;
}

// The second word is the locale, written as 0.
QByteArray dataAtom(quint32 type, const QByteArray &value)
{
    return atom("data", be32Bytes(type) + be32Bytes(0) + value);
}

// `data` is a finished data atom. A key of the form "----:mean:name" is taken apart again into the
// mean and name atoms that readItems joined; both are full atoms and so begin with four zero
// bytes.
QByteArray itemAtom(const QByteArray &key, const QByteArray &data)
{
    if (!key.startsWith("----:"))
        return atom(key, data);
    const QList<QByteArray> parts = key.split(':');
    // The name is cut out by position rather than taken from the split, so it may contain colons
    // itself. For "----:com.apple.iTunes:URL" it starts at 5 + 16 + 1 = 22.
    const QByteArray name = key.mid(5 + parts.value(1).size() + 1);
    return atom("----", atom("mean", be32Bytes(0) + parts.value(1)) + atom("name", be32Bytes(0) + name) + data);
}

// The value of a track or disc item: two zero bytes, the number and the total as 16 bits each,
// then zeros up to `size`, which must be at least 6. Track 5 of 12 in 8 bytes is 00 00 00 05 00 0C
// 00 00.
QByteArray pairValue(int number, int total, int size)
{
    QByteArray v(size, '\0');
    v[2] = char((number >> 8) & 0xFF);
    v[3] = char(number & 0xFF);
    v[4] = char((total >> 8) & 0xFF);
    v[5] = char(total & 0xFF);
    return v;
}

// Copies the bytes [from, to) of the source to the current position of `out`. An empty range
// succeeds; a short read or a short write ends the copy with false.
bool writePieces(QFile &out, FileSource &source, qint64 from, qint64 to)
{
    for (qint64 done = from; done < to;) {
        QByteArray block;
        if (!source.readExact(done, qMin(kCopyBlock, to - done), block) || out.write(block) != block.size())
            return false;
        done += block.size();
    }
    return true;
}

// Sets the size of the atom at `offset` of `b` (header 8 or 16 bytes); false when a 32-bit size
// cannot hold it.
bool setAtomSize(QByteArray &b, qint64 offset, qint64 headerSize, qint64 size)
{
    // The long header keeps its 32-bit size field at 1 and has the real size behind the type, so
    // that field is left alone.
    if (headerSize == 16) {
        putBe64(b, offset + 8, quint64(size));
        return true;
    }
    if (size > qint64(0xFFFFFFFF))
        return false;
    putBe32(b, offset, quint32(size));
    return true;
}

// Adds `delta` to every chunk offset of every track that points at or behind `from`.
bool shiftChunkOffsets(QByteArray &moov, qint64 headerSize, qint64 from, qint64 delta, QString &error)
{
    QList<Mp4Atom> top;
    if (!parseMp4Atoms(moov, headerSize, moov.size(), top))
        return false;
    // Every track is corrected, not just the sound track that was read, because the media data of
    // the others moves by the same distance.
    for (const Mp4Atom &trak : top) {
        if (trak.type != "trak")
            continue;
        const std::optional<Mp4Atom> mdia = childOf(moov, trak, "mdia");
        const std::optional<Mp4Atom> minf = mdia ? childOf(moov, *mdia, "minf") : std::nullopt;
        const std::optional<Mp4Atom> stbl = minf ? childOf(moov, *minf, "stbl") : std::nullopt;
        QList<Mp4Atom> tables;
        if (!stbl || !parseMp4Atoms(moov, stbl->payload(), stbl->end(), tables))
            continue;
        for (const Mp4Atom &t : tables) {
            const bool wide = t.type == "co64";
            if (t.type != "stco" && !wide)
                continue;
            const qint64 entrySize = wide ? 8 : 4;
            if (t.size - t.headerSize < 8) {
                error = QStringLiteral("a chunk offset table is cut short");
                return false;
            }
            const quint32 count = be32(moov, t.payload() + 4);
            // The count comes from the file, so it is compared with the table's real room before
            // the loop below uses it to form positions. The 8 bytes taken off are version, flags
            // and the count itself.
            if (qint64(count) * entrySize > t.size - t.headerSize - 8) {
                error = QStringLiteral("a chunk offset table is cut short");
                return false;
            }
            for (quint32 i = 0; i < count; ++i) {
                const qint64 at = t.payload() + 8 + qint64(i) * entrySize;
                const qint64 old = wide ? qint64(be64(moov, at)) : qint64(be32(moov, at));
                // Data in front of the changed moov atom stays where it is. With `from` 5000 and
                // `delta` 1020, an entry of 6000 becomes 7020 and one of 400 is kept.
                if (old < from)
                    continue;
                const qint64 moved = old + delta;
                // An stco entry has 32 bits; the table is not converted to co64, so a larger
                // offset ends the write. Entries changed before that are in the memory buffer
                // only.
                if (moved < 0 || (!wide && moved > qint64(0xFFFFFFFF))) {
                    error = QStringLiteral("a chunk offset would not fit its table");
                    return false;
                }
                if (wide)
                    putBe64(moov, at, quint64(moved));
                else
                    putBe32(moov, at, quint32(moved));
            }
        }
    }
    return true;
}

// The top-level atoms of the file.
bool topLevelAtoms(FileSource &source, QList<Mp4Atom> &atoms, QString &error)
{
    const qint64 size = source.size();
    // Reads just the atom headers and jumps from one to the next, so large media data is not
    // loaded.
    for (qint64 at = 0; at < size;) {
        const std::optional<Mp4Atom> a = atomAt(
            at, size, [&](qint64 o, qint64 n) { return source.readAt(o, n); }, true);
        if (!a) {
            if (atoms.isEmpty()) {
                error = QStringLiteral("not an MP4 file");
                return false;
            }
            break; // bytes after the last whole atom are kept but not read
        }
        if (atoms.size() >= kMaxTopLevelAtoms) {
            error = QStringLiteral("the file has too many atoms");
            return false;
        }
        atoms.append(*a);
        at = a->end();
    }
    // Arbitrary bytes can look like an atom by chance, so the first one must also have a type that
    // may begin such a file.
    static const QList<QByteArray> kFirst{"ftyp", "moov", "mdat", "free", "skip", "wide", "pdin", "uuid", "styp"};
    if (atoms.isEmpty() || !kFirst.contains(atoms.first().type)) {
        error = QStringLiteral("not an MP4 file");
        return false;
    }
    return true;
}

} // namespace

// Splits [begin, end) into atoms without descending into them. The range must be filled exactly:
// leftover bytes that form no whole atom make it fail, unlike at the top level, and `out` then
// holds the atoms before them. An empty range succeeds with an empty list.
bool parseMp4Atoms(const QByteArray &bytes, qint64 begin, qint64 end, QList<Mp4Atom> &out)
{
    out.clear();
    if (begin < 0 || end > bytes.size() || begin > end)
        return false;
    for (qint64 at = begin; at < end;) {
        const std::optional<Mp4Atom> a = atomAt(at, end, [&](qint64 o, qint64 n) { return bytes.mid(o, n); });
        if (!a)
            return false;
        out.append(*a);
        at = a->end();
    }
    return true;
}

void Mp4File::clear()
{
    *this = Mp4File();
}

// Returns false so that callers can write `return fail(...)`. Values read before the failure are
// not cleared here.
bool Mp4File::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool Mp4File::readFile(const QString &path)
{
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail)) {
        // Has to come before fail(), because clearing the object also drops the error text.
        clear();
        return fail(source.errorString());
    }
    return readFrom(source);
}

// Starts from an empty object and notes what the top level tells, then hands the moov atom to
// readMoov. The error text is set when it returns false.
bool Mp4File::readFrom(FileSource &source)
{
    clear();
    m_fileLength = source.size();
    QList<Mp4Atom> top;
    if (!topLevelAtoms(source, top, m_error))
        return false;
    const Mp4Atom *moovAtom = nullptr;
    qint64 firstMdat = -1;
    for (const Mp4Atom &a : top) {
        if (a.type == "ftyp" && a.size - a.headerSize >= 4 && m_majorBrand.isEmpty())
            m_majorBrand = source.readAt(a.payload(), 4);
        else if (a.type == "moov" && !moovAtom)
            moovAtom = &a;
        else if (a.type == "mdat") {
            // Summed over the mdat atoms; the total stands in for the audio size when the sample
            // sizes do not give one.
            m_mdatBytes += a.size - a.headerSize;
            if (firstMdat < 0)
                firstMdat = a.offset;
        } else if (a.type == "moof")
            m_fragmented = true;
    }
    if (!moovAtom)
        return fail(QStringLiteral("the file has no movie atom (moov)"));
    if (moovAtom->size > kMaxMoovSize)
        return fail(QStringLiteral("the movie atom is too large"));
    // Also true for a file without mdat.
    m_moovBeforeMdat = firstMdat < 0 || moovAtom->offset < firstMdat;
    QByteArray moov;
    if (!source.readExact(moovAtom->offset, moovAtom->size, moov))
        return fail(QStringLiteral("the movie atom is cut short"));
    // Offsets inside the buffer count from the moov atom's start; a 64-bit header is kept.
    return readMoov(moov);
}

bool Mp4File::readMoov(const QByteArray &moov)
{
    // `toEnd` is allowed because a moov atom at the top level may state size 0, and the buffer
    // ends where the atom does.
    const std::optional<Mp4Atom> self = atomAt(
        0, moov.size(), [&](qint64 o, qint64 n) { return moov.mid(o, n); }, true);
    QList<Mp4Atom> children;
    if (!self || !parseMp4Atoms(moov, self->payload(), moov.size(), children))
        return fail(QStringLiteral("the movie atom's contents are damaged"));
    bool seenUdta = false;
    for (const Mp4Atom &c : children) {
        if (c.type == "trak" && !m_haveAudio)
            readTrack(moov, c);
        else if (c.type == "mvex")
            m_fragmented = true;
        else if (c.type == "udta" && !seenUdta) {
            // The writer changes the first user data atom only, so only it is read.
            seenUdta = true;
            const std::optional<Mp4Atom> meta = childOf(moov, c, "meta");
            const std::optional<Mp4Atom> ilst = meta ? childOf(moov, *meta, "ilst", metaSkip(moov, *meta))
                                                     : std::nullopt;
            if (ilst)
                readItems(moov, *ilst);
        }
    }
    if (!m_haveAudio)
        return fail(QStringLiteral("the file has no audio track"));
    // No usable sample sizes were found, so the media data as a whole is counted, including that
    // of other tracks.
    if (m_audioBytes <= 0)
        m_audioBytes = m_mdatBytes;
    takeFieldsFromItems();
    return true;
}

// Takes length, codec and audio size from a sound track. For another kind of track it returns
// before m_haveAudio is set, so readMoov goes on to try the next one.
void Mp4File::readTrack(const QByteArray &moov, const Mp4Atom &trak)
{
    const std::optional<Mp4Atom> mdia = childOf(moov, trak, "mdia");
    if (!mdia)
        return;
    const std::optional<Mp4Atom> hdlr = childOf(moov, *mdia, "hdlr");
    // The handler type comes after version and flags (4) and a further 4 bytes, hence 12 bytes at
    // least.
    if (!hdlr || hdlr->size - hdlr->headerSize < 12 || moov.mid(hdlr->payload() + 8, 4) != "soun")
        return;
    const std::optional<Mp4Atom> mdhd = childOf(moov, *mdia, "mdhd");
    if (mdhd) {
        const qint64 p = mdhd->payload();
        const qint64 n = mdhd->size - mdhd->headerSize;
        // Version 0 has 32-bit creation and modification times, which puts the timescale at 12 and
        // the duration at 16. Version 1 widens both times and the duration to 64 bits, so they are
        // at 20 and 24.
        if (n >= 24 && moov[p] == 0) {
            m_timescale = be32(moov, p + 12);
            m_mediaDuration = be32(moov, p + 16);
        } else if (n >= 36 && moov[p] == 1) {
            m_timescale = be32(moov, p + 20);
            m_mediaDuration = be64(moov, p + 24);
        }
    }
    // Set before the sample tables are looked at: a track whose tables are damaged still counts as
    // the audio track, with less known about it.
    m_haveAudio = true;
    const std::optional<Mp4Atom> minf = childOf(moov, *mdia, "minf");
    const std::optional<Mp4Atom> stbl = minf ? childOf(moov, *minf, "stbl") : std::nullopt;
    QList<Mp4Atom> tables;
    if (!stbl || !parseMp4Atoms(moov, stbl->payload(), stbl->end(), tables))
        return;
    if (const Mp4Atom *stsd = child(tables, "stsd"); stsd && stsd->size - stsd->headerSize >= 8) {
        QList<Mp4Atom> entries;
        // The entries follow the version word and the entry count; the first one describes the
        // codec.
        if (be32(moov, stsd->payload() + 4) > 0 && parseMp4Atoms(moov, stsd->payload() + 8, stsd->end(), entries)
            && !entries.isEmpty())
            readSampleEntry(moov, entries.first());
    }
    if (const Mp4Atom *stsz = child(tables, "stsz"); stsz && stsz->size - stsz->headerSize >= 12) {
        const qint64 p = stsz->payload();
        // A size other than 0 applies to every sample, and no table follows. With 0 there is one
        // 32-bit size per sample behind the count.
        const quint32 fixed = be32(moov, p + 4);
        const quint32 count = be32(moov, p + 8);
        if (fixed != 0) {
            // Sizes that add up to more than the file are not believed (the media data is counted).
            const quint64 total = quint64(fixed) * count;
            m_audioBytes = total <= quint64(m_fileLength) ? qint64(total) : 0;
        } else if (qint64(count) * 4 <= stsz->size - stsz->headerSize - 12) {
            qint64 sum = 0;
            for (quint32 i = 0; i < count; ++i)
                sum += be32(moov, p + 12 + qint64(i) * 4);
            m_audioBytes = sum;
        }
    }
}

// Fills codec, channels, rate and bits from the general part of the entry first; the codec's own
// configuration then replaces them where it can be read. An early return therefore leaves the
// values known so far.
void Mp4File::readSampleEntry(const QByteArray &moov, const Mp4Atom &entry)
{
    m_codecName = QString::fromLatin1(entry.type).trimmed();
    m_codec = Codec::Other;
    const qint64 p = entry.payload();
    const qint64 n = entry.size - entry.headerSize;
    if (n < 28)
        return;
    // The audio sample entry: reserved (6), data reference (2), version (2), revision (2),
    // vendor (4), channels (2), sample size (2), compression (2), packet size (2), rate (16.16).
    const quint16 version = be16(moov, p + 8);
    m_channels = be16(moov, p + 16);
    const int sampleSize = be16(moov, p + 18);
    // The rate is 16.16 fixed point, so the upper half holds whole hertz: 0xAC440000 gives 44100.
    m_sampleRate = be32(moov, p + 24) >> 16;
    // QuickTime versions 1 and 2 put 16 or 36 more bytes in front of the child atoms.
    qint64 childrenAt = p + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    if (version == 2 && n >= 28 + 36) {
        // QuickTime sound version 2 keeps the rate as a 64-bit float and the channels apart.
        const quint64 bits = be64(moov, p + 32);
        double rate;
        std::memcpy(&rate, &bits, sizeof rate);
        // Bounds the value before it is rounded to an integer; a NaN fails the comparison too, and
        // the rate read above is kept.
        if (rate > 0 && rate < 1e9)
            m_sampleRate = quint32(std::lround(rate));
        m_channels = int(be32(moov, p + 40));
    }
    QList<Mp4Atom> children;
    // With damaged children the lookups below find nothing, and the general values stand.
    if (childrenAt > entry.end() || !parseMp4Atoms(moov, childrenAt, entry.end(), children))
        children.clear();

    if (entry.type == "alac") {
        m_codec = Codec::Alac;
        m_codecName = QStringLiteral("ALAC");
        m_bits = sampleSize;
        // The magic cookie: a full atom "alac" holding the decoder's configuration.
        if (const Mp4Atom *cookie = child(children, "alac"); cookie && cookie->size - cookie->headerSize >= 28) {
            // Skips version and flags. In the configuration the bit depth is at byte 5, the
            // channels at 9 and the rate at 20, so 4 + 24 = 28 bytes are needed.
            const qint64 c = cookie->payload() + 4;
            m_bits = quint8(moov[c + 5]);
            m_channels = quint8(moov[c + 9]);
            m_sampleRate = be32(moov, c + 20);
        }
        return;
    }
    if (entry.type != "mp4a")
        return;
    const Mp4Atom *esds = child(children, "esds");
    if (!esds)
        return;
    // esds is a full atom: its descriptors start after version and flags. They are nested as tag
    // 3, then 4, then 5, and each is read within the bounds of the one around it.
    qint64 pos = esds->payload() + 4;
    const qint64 end = esds->end();
    int tag = 0;
    qint64 length = 0;
    if (!descriptor(moov, pos, end, tag, length) || tag != 3 || length < 3)
        return;
    const qint64 esEnd = pos + length;
    // The flags follow a 2-byte id and say which optional parts come before the next descriptor: 2
    // bytes for 0x80, a length byte and that many bytes for 0x40, and 2 bytes for 0x20.
    const quint8 flags = quint8(moov[pos + 2]);
    pos += 3;
    if (flags & 0x80)
        pos += 2;
    if (flags & 0x40) {
        if (pos >= esEnd)
            return;
        pos += 1 + quint8(moov[pos]);
    }
    if (flags & 0x20)
        pos += 2;
    if (pos > esEnd || !descriptor(moov, pos, esEnd, tag, length) || tag != 4 || length < 13)
        return;
    const qint64 configEnd = pos + length;
    const quint8 objectType = quint8(moov[pos]);
    if (objectType == 0x69 || objectType == 0x6B) {
        m_codecName = QStringLiteral("MP3");
        return;
    }
    if (objectType != 0x40 && (objectType < 0x66 || objectType > 0x68))
        return;
    m_codec = Codec::Aac;
    m_codecName = QStringLiteral("AAC");
    // The fixed part of the decoder configuration is 13 bytes long; the AudioSpecificConfig
    // descriptor comes behind it.
    pos += 13;
    if (!descriptor(moov, pos, configEnd, tag, length) || tag != 5)
        return;
    // AudioSpecificConfig: object type, sampling frequency (index or 24 bits), channels.
    BitReader bits{moov, pos * 8, (pos + length) * 8};
    const auto objectTypeOf = [&bits] {
        const quint32 t = bits.take(5);
        // 31 is an escape: the type is then 32 plus the next 6 bits, so 31 followed by 7 means 39.
        return t == 31 ? 32 + bits.take(6) : t;
    };
    const auto rateOf = [&bits]() -> quint32 {
        const quint32 index = bits.take(4);
        if (index == 15)
            return bits.take(24);
        // An index without a table entry gives 0, which below means that the rate already known is
        // kept.
        return index < std::size(kAacRates) ? kAacRates[index] : 0;
    };
    // The bytes 12 10 are an example: the first 5 bits give 2 (AAC LC), the next 4 give index 4
    // (44100 Hz) and the next 4 give 2 channels.
    quint32 aot = objectTypeOf();
    quint32 rate = rateOf();
    const quint32 channelConfig = bits.take(4);
    if (aot == 5 || aot == 29) {
        // Explicit SBR: the output rate follows, then the core's object type.
        const quint32 extensionRate = rateOf();
        // The core's type is not used; it is read so that a configuration cut short at this point
        // clears bits.ok.
        objectTypeOf();
        if (bits.ok && extensionRate)
            rate = extensionRate;
    }
    // The configuration ended too early: the plain name "AAC" and the values of the sample entry
    // remain.
    if (!bits.ok)
        return;
    m_codecName = aacName(int(aot));
    if (rate)
        m_sampleRate = rate;
    // Configurations 1 to 6 equal the number of channels, while 7 stands for 8 channels. Other
    // values leave the sample entry's count.
    if (channelConfig >= 1 && channelConfig <= 6)
        m_channels = int(channelConfig);
    else if (channelConfig == 7)
        m_channels = 8;
}

// Keeps every item with its complete bytes, also those that no field uses, so that renderIlst can
// write them back unchanged. A damaged list leaves m_items as it was.
void Mp4File::readItems(const QByteArray &moov, const Mp4Atom &ilst)
{
    QList<Mp4Atom> items;
    if (!parseMp4Atoms(moov, ilst.payload(), ilst.end(), items))
        return;
    m_haveIlst = true;
    for (const Mp4Atom &a : items) {
        Item item{a.type, moov.mid(a.offset, a.size)};
        if (a.type == "----") {
            QList<Mp4Atom> parts;
            QByteArray mean, name;
            if (parseMp4Atoms(moov, a.payload(), a.end(), parts))
                for (const Mp4Atom &part : parts) {
                    // mean and name are full atoms, with version and flags in front of the text.
                    if (part.size - part.headerSize < 4)
                        continue;
                    const QByteArray text = moov.mid(part.payload() + 4, part.size - part.headerSize - 4);
                    if (part.type == "mean")
                        mean = text;
                    else if (part.type == "name")
                        name = text;
                }
            // The same form as kLanguage and kLink, so these items can be found by comparing keys
            // like the others.
            item.key = "----:" + mean + ':' + name;
        }
        m_items.append(item);
    }
}

// Joins the texts of all items with this key and of all their data atoms: "Rock" and "Pop" become
// "Rock; Pop". Empty when there is none.
QString Mp4File::itemText(const QByteArray &key) const
{
    QStringList values;
    for (const Item &item : m_items)
        if (item.key == key)
            for (const DataValue &d : dataValues(item.atom))
                if (const QString text = textOf(d); !text.isEmpty())
                    values.append(text);
    return values.join(QStringLiteral("; "));
}

void Mp4File::takeFieldsFromItems()
{
    TagFields &f = m_fields;
    f.title = itemText(kTitle);
    f.artist = itemText(kArtist);
    f.album = itemText(kAlbum);
    f.comment = itemText(kComment);
    f.genre = itemText(kGenre);
    const QString day = itemText(kYear);
    // A date is cut to its year, so "2019-05-04" gives "2019". Text that does not begin with a
    // four-character positive number is kept whole.
    f.year = day.size() >= 4 && day.left(4).toInt() > 0 ? day.left(4) : day;
    f.copyright = itemText(kCopyright);
    f.composer = itemText(kComposer);
    f.encoder = itemText(kEncoder);
    f.language = itemText(kLanguage);
    f.link = itemText(kLink);
    m_albumArtist = itemText(kAlbumArtist);
    // Runs after the texts are taken, because a numeric genre counts only when no genre text was
    // found.
    for (const Item &item : m_items) {
        const QList<DataValue> values = dataValues(item.atom);
        if (values.isEmpty())
            continue;
        const DataValue &d = values.first();
        // Bytes 2 and 3 hold the number. The total behind it is not kept in a field; renderIlst
        // takes it from the item again.
        if ((item.key == kTrack || item.key == kDisc) && d.value.size() >= 4)
            (item.key == kTrack ? f.track : m_disc) = be16(d.value, 2);
        else if (item.key == kCompilation)
            m_compilation = integerOf(d).value_or(0) != 0;
        else if (item.key == kGenreNumber && f.genre.isEmpty() && d.value.size() == 2)
            f.genre = genreNameAt(int(be16(d.value, 0)) - 1);
    }
    // What was read is remembered as the base of comparison: renderIlst replaces an item only
    // where the current value differs from this copy. It has to be taken after the fields above
    // are complete.
    m_readFields = m_fields;
    m_readAlbumArtist = m_albumArtist;
    m_readDisc = m_disc;
    m_readCompilation = m_compilation;
}

// Looks at the fields, not at m_items, so a list holding just other items, a picture for instance,
// does not count as a tag.
bool Mp4File::hasTag() const
{
    return m_fields != TagFields() || !m_albumArtist.isEmpty() || m_disc != 0 || m_compilation;
}

int Mp4File::codecCode() const
{
    switch (m_codec) {
    case Codec::Aac:
        return 1;
    case Codec::Alac:
        return 2;
    case Codec::Other:
        return 3;
    case Codec::Unknown:
        break;
    }
    // A sound track whose sample entry could not be read counts as another codec; 0 means that
    // there is no audio track.
    return m_haveAudio ? 3 : 0;
}

qint64 Mp4File::samples() const
{
    if (m_timescale == 0)
        return 0;
    // The duration is in timescale units, which are samples when both rates agree or the sample
    // rate is unknown. The cap keeps a huge 64-bit duration from becoming negative in the cast.
    if (m_sampleRate == 0 || m_sampleRate == m_timescale)
        return qint64(qMin<quint64>(m_mediaDuration, quint64(1) << 62));
    // A duration of 220500 at timescale 22050 with a rate of 44100 gives 441000 samples.
    return qint64(std::llround(double(m_mediaDuration) * m_sampleRate / m_timescale));
}

double Mp4File::duration() const
{
    return m_timescale ? double(m_mediaDuration) / m_timescale : 0.0;
}

int Mp4File::bitRate() const
{
    const double seconds = duration();
    if (seconds <= 0)
        return 0;
    // In kilobits per second: 160000 bytes over 10 seconds give 128.
    const double rate = double(m_audioBytes) * 8 / seconds / 1000;
    return rate < 1e9 ? int(std::lround(rate)) : 0;
}

// Copies the fields named in `mask` and leaves the others. The file changes only with writeFile.
void Mp4File::setFields(const TagFields &fields, FieldMask mask)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (mask.has(Field(i)))
            m_fields.copyValue(Field(i), fields);
}

// Builds the complete ilst atom from m_items, which writeFile has read anew, with the changed
// fields put in. Items of unchanged fields keep their bytes and their place.
QByteArray Mp4File::renderIlst() const
{
    QList<Item> items = m_items;
    // Puts the new item of `keys` (none when `data` is empty) where the first of them was.
    const auto replace = [&items](const QList<QByteArray> &keys, const QByteArray &data) {
        // Going backwards keeps the remaining indexes right while items are removed, and leaves
        // `at` at the frontmost one removed. The new item goes there, or to the end when there was
        // none.
        qsizetype at = -1;
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (keys.contains(items.at(i).key)) {
                at = i;
                items.removeAt(i);
            }
        if (data.isEmpty())
            return;
        const Item item{keys.first(), itemAtom(keys.first(), data)};
        if (at < 0)
            items.append(item);
        else
            items.insert(at, item);
    };
    // Finds the total in the existing item so that a new number does not lose it: changing track 3
    // of 12 to 5 writes 5 of 12.
    const auto total = [this](const QByteArray &key) {
        for (const Item &item : m_items)
            if (item.key == key)
                for (const DataValue &d : dataValues(item.atom))
                    if (d.value.size() >= 6)
                        return int(be16(d.value, 4));
        return 0;
    };
    const auto text = [&replace](const QByteArray &key, const QString &now, const QString &then,
                                 QList<QByteArray> alsoRemoved = {}) {
        // An emptied text removes the item. Several items or values of one field become a single
        // one once the field is changed.
        if (now != then)
            replace(QList<QByteArray>{key} + alsoRemoved, now.isEmpty() ? QByteArray() : dataAtom(1, now.toUtf8()));
    };
    const TagFields &f = m_fields;
    const TagFields &r = m_readFields;
    text(kTitle, f.title, r.title);
    text(kArtist, f.artist, r.artist);
    text(kAlbum, f.album, r.album);
    text(kComment, f.comment, r.comment);
    // The numeric genre goes too; left in place, it would come back as the genre on the next read
    // when the text is emptied.
    text(kGenre, f.genre, r.genre, {kGenreNumber});
    text(kYear, f.year, r.year);
    text(kCopyright, f.copyright, r.copyright);
    text(kComposer, f.composer, r.composer);
    text(kEncoder, f.encoder, r.encoder);
    text(kLanguage, f.language, r.language);
    text(kLink, f.link, r.link);
    text(kAlbumArtist, m_albumArtist, m_readAlbumArtist);
    // A number of 0 removes the item, and the total with it.
    if (f.track != r.track)
        replace({kTrack}, f.track > 0 ? dataAtom(0, pairValue(f.track, total(kTrack), 8)) : QByteArray());
    if (m_disc != m_readDisc)
        replace({kDisc}, m_disc > 0 ? dataAtom(0, pairValue(m_disc, total(kDisc), 6)) : QByteArray());
    if (m_compilation != m_readCompilation)
        replace({kCompilation}, m_compilation ? dataAtom(21, QByteArray(1, '\1')) : QByteArray());
    QByteArray payload;
    for (const Item &item : items)
        payload += item.atom;
    return atom("ilst", payload);
}

// Puts this object's changes into the file as it is now. The new list is rendered first; then the
// region of moov to replace is chosen, and the change is made either in place or by writing a new
// file. On false m_error tells why.
bool Mp4File::writeFile(const QString &path)
{
    FileSource source;
    if (!source.open(path))
        return fail(source.errorString());
    // The file as it is now: its items are the base the changed fields are put into.
    Mp4File disk;
    if (!disk.readFrom(source))
        return fail(disk.errorString());
    // shiftChunkOffsets corrects the tables inside moov only, and fragments are described outside
    // it.
    if (disk.m_fragmented)
        return fail(QStringLiteral("fragmented MP4 files are not written"));
    // The current and the remembered values are both handed over, so renderIlst sees the changes
    // made in this object. A field not changed here keeps what the file holds now, even if that
    // differs from what was read earlier.
    disk.m_fields = m_fields;
    disk.m_readFields = m_readFields;
    disk.m_albumArtist = m_albumArtist;
    disk.m_readAlbumArtist = m_readAlbumArtist;
    disk.m_disc = m_disc;
    disk.m_readDisc = m_readDisc;
    disk.m_compilation = m_compilation;
    disk.m_readCompilation = m_readCompilation;
    const QByteArray ilst = disk.renderIlst();

    QList<Mp4Atom> top;
    if (!topLevelAtoms(source, top, m_error))
        return false;
    const Mp4Atom *moovAtom = child(top, "moov");
    QByteArray moov;
    if (!moovAtom || !source.readExact(moovAtom->offset, moovAtom->size, moov))
        return fail(QStringLiteral("the movie atom cannot be read"));
    const qint64 moovStart = moovAtom->offset;
    const qint64 moovEnd = moovAtom->end();

    // The atoms from moov down to where ilst goes: offset and header size each.
    QList<Mp4Atom> ancestors{Mp4Atom{"moov", 0, moovAtom->headerSize, moov.size()}};
    QList<Mp4Atom> children;
    if (!parseMp4Atoms(moov, moovAtom->headerSize, moov.size(), children))
        return fail(QStringLiteral("the movie atom's contents are damaged"));
    // The region [replaceFrom, replaceTo) of moov gives way to `insert`. An empty region is a
    // plain insertion: at the end of moov here, and further in when udta or meta is found below.
    qint64 replaceFrom = moov.size(), replaceTo = moov.size();
    QByteArray insert;
    // A handler atom that marks a newly made meta atom as iTunes metadata: version, flags and 4
    // zero bytes, the type "mdir", "appl", then zeros that end with an empty name.
    const QByteArray hdlr = atom("hdlr", QByteArray(8, '\0') + "mdirappl" + QByteArray(9, '\0'));
    const QByteArray padding = freeAtom(kRebuildPadding);
    bool inPlace = false;
    if (const Mp4Atom *udta = child(children, "udta")) {
        // The size of each atom around the region has to change along with it, so they are
        // collected on the way down.
        ancestors.append(*udta);
        replaceFrom = replaceTo = udta->end();
        QList<Mp4Atom> udtaChildren;
        if (!parseMp4Atoms(moov, udta->payload(), udta->end(), udtaChildren))
            return fail(QStringLiteral("the user data atom is damaged"));
        if (const Mp4Atom *meta = child(udtaChildren, "meta")) {
            ancestors.append(*meta);
            replaceFrom = replaceTo = meta->end();
            QList<Mp4Atom> metaChildren;
            if (!parseMp4Atoms(moov, meta->payload() + metaSkip(moov, *meta), meta->end(), metaChildren))
                return fail(QStringLiteral("the metadata atom is damaged"));
            qsizetype index = -1;
            for (qsizetype i = 0; i < metaChildren.size() && index < 0; ++i)
                if (metaChildren.at(i).type == "ilst")
                    index = i;
            QList<Mp4Atom> oldItems;
            // readItems takes nothing from a list it cannot parse, so the rendered list would lack
            // the old items; the write is refused instead of dropping them.
            if (index >= 0
                && !parseMp4Atoms(moov, metaChildren.at(index).payload(), metaChildren.at(index).end(), oldItems))
                return fail(QStringLiteral("the metadata item list is damaged"));
            if (index >= 0) {
                // ilst and the free atoms right before and after it.
                const auto isFree = [&](qsizetype i) {
                    return i >= 0 && i < metaChildren.size()
                           && (metaChildren.at(i).type == "free" || metaChildren.at(i).type == "skip");
                };
                qsizetype first = index, last = index;
                while (isFree(first - 1))
                    --first;
                while (isFree(last + 1))
                    ++last;
                replaceFrom = metaChildren.at(first).offset;
                replaceTo = metaChildren.at(last).end();
                const qint64 room = replaceTo - replaceFrom;
                // A leftover must be able to hold a free atom's 8-byte header. With 1500 bytes of
                // room, a list of 1400 fits with a free atom of 100; with 1404 the 4 bytes over
                // cannot be filled, and the file is rebuilt.
                inPlace = ilst.size() == room || room - ilst.size() >= 8;
                insert = ilst
                         + (inPlace ? (room > ilst.size() ? freeAtom(room - ilst.size()) : QByteArray()) : padding);
            } else {
                insert = ilst + padding;
            }
        } else {
            // The four zero bytes are the version and flags of meta as a full atom.
            insert = atom("meta", QByteArray(4, '\0') + hdlr + ilst + padding);
        }
    } else {
        insert = atom("udta", atom("meta", QByteArray(4, '\0') + hdlr + ilst + padding));
    }

    if (inPlace) {
        // The same bytes in number: only the region inside meta changes.
        const qint64 at = moovStart + replaceFrom;
        const QByteArray before = moov.mid(replaceFrom, replaceTo - replaceFrom);
        // Nothing would change, so the file is not opened for writing.
        if (before == insert)
            return true;
        if (!makeOwnerWritable(path, &m_error))
            return false;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("the file cannot be opened for writing"));
        // Made before the first byte is written, with the position and both the old and the new
        // bytes. The two sizes are equal because the file's length stays the same.
        const JournaledChange change(path, at, before, insert, source.size(), source.size());
        bool ok = change.ok();
        if (!ok)
            m_error = QStringLiteral("the write could not be recorded in the journal");
        else if (!writeAllAt(fd, at, insert) || ::fsync(fd) != 0) {
            m_error = QStringLiteral("the tag could not be written");
            writeAllAt(fd, at, before); // the old bytes back; the file is as it was unless the disk fails
            ok = false;
        }
        ::close(fd);
        return ok;
    }

    // Negative when the new region is smaller than the old one. What lies behind moov moves by
    // this distance.
    const qint64 delta = insert.size() - (replaceTo - replaceFrom);
    moov.replace(replaceFrom, replaceTo - replaceFrom, insert);
    // The ancestors begin before the replaced region, so their offsets still hold after the
    // replacement. Their sizes must be set before shiftChunkOffsets runs, because it parses moov
    // again and would fail on the old ones.
    for (const Mp4Atom &a : ancestors)
        if (!setAtomSize(moov, a.offset, a.headerSize, a.size + delta))
            return fail(QStringLiteral("the movie atom would be too large"));
    if (!shiftChunkOffsets(moov, moovAtom->headerSize, moovEnd, delta, m_error))
        return false;
    return replaceFileAtomically(
        path,
        [&](QFile &out) {
            // The part before moov, the new moov, then the rest. The rest starts at the old
            // moovEnd, the same limit from which the chunk offsets were shifted, and includes
            // bytes after the last whole atom.
            return writePieces(out, source, 0, moovStart) && out.write(moov) == moov.size()
                   && writePieces(out, source, moovEnd, source.size());
        },
        &m_error);
}

} // namespace kolvane::tags
