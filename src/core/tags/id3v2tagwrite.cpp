// Writing and removing ID3v2 tags. A tag of version 2.4 is written back as 2.4; every other
// file gets version 2.3. Every frame of the old tag that the program does not change is kept.
#include "id3v2tag.h"

#include "atomicwrite.h"
#include "filesource.h"
#include "id3v2slots.h"
#include "tagtext.h"
#include "writejournal.h"

#include <QFile>
#include <QHash>

#include <unistd.h>

namespace kolvane::tags {

namespace id3v2 {

namespace {

// Serves twice: as the largest old tag that is overwritten in place, and as the total size, header
// included, to which a rebuilt tag is padded. The padding leaves room for later edits without
// moving the audio.
constexpr qint64 kRebuildSize = 4096;
// The tag header stores its size in four bytes of seven bits each, so 28 bits are the most it can
// express.
constexpr qint64 kMaxTagBody = (qint64(1) << 28) - 1;

// 2.2 identifiers and their 2.3 names.
const QHash<QByteArray, QByteArray> &ids22To23()
{
    // TOR becomes TORY here, although kSlotIds reads TOR as a recording time. TORY has no slot, so
    // a year that came from TOR would vanish on conversion; planFrames notices this and writes a
    // year frame.
    static const QHash<QByteArray, QByteArray> map{
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
        {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"},
        {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
        {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
        {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
        {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
        {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
        {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
        {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
        {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
        {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSP", "TSOP"},
        {"TST", "TSOT"},
    };
    return map;
}

// The layout of a frame's content behind its encoding byte, for re-encoding its strings:
// 'L' three raw bytes (a language), 'b' one raw byte, 'z' an ISO-8859-1 string with its zero,
// 's' one string in the frame's encoding, 'S' strings in the encoding to the end, 'r' raw bytes
// to the end. Frames not listed are carried unchanged.
QByteArray encodedLayout(const QByteArray &id)
{
    // For a comment this means language, description, then the text itself. The order of the
    // letters must match the byte order in the frame, because reencodeTo23 walks through both
    // together.
    if (id == "COMM" || id == "USLT")
        return "LsS";
    if (id == "USER")
        return "LS";
    if (id == "WXXX")
        return "sr";
    if (id == "APIC")
        return "zbsr";
    if (id == "GEOB")
        return "zssr";
    // This broad test also covers TXXX, whose description and value are simply two strings in a
    // row.
    if (id.startsWith('T') || id == "IPLS")
        return "S";
    return QByteArray();
}

// One encoding byte governs all strings of a frame, so a single string outside ISO-8859-1 moves
// the whole frame to encoding 1 (UTF-16).
int encodingFor(const QStringList &texts)
{
    for (const QString &t : texts) {
        if (!fitsLatin1(t))
            return 1;
    }
    return 0;
}

// Re-encodes the strings of a content whose encoding 2.3 does not know (2, 3) into 0 or 1.
QByteArray reencodeTo23(const QByteArray &id, const QByteArray &content)
{
    if (content.isEmpty())
        return content;
    const int encoding = quint8(content.at(0));
    const QByteArray layout = encodedLayout(id);
    // Encodings 0 and 1 exist in 2.3 too, so such content passes through byte for byte, as does
    // that of frames without a layout.
    if ((encoding != 2 && encoding != 3) || layout.isEmpty())
        return content;
    // First pass: take the parts apart.
    struct Part {
        char kind;
        QByteArray raw;
        QStringList texts;
        bool terminated = false;
    };
    QList<Part> parts;
    // Starts behind the encoding byte. For a UTF-8 comment 03 "eng" 00 "hé", the parts become the
    // raw language, an empty terminated description and an unterminated text; the result is 00
    // "eng" 00 "h" E9.
    qsizetype pos = 1;
    for (const char op : layout) {
        Part part{op, {}, {}, false};
        if (op == 'L' || op == 'b') {
            part.raw = content.mid(pos, op == 'L' ? 3 : 1);
            pos += part.raw.size();
        } else if (op == 'z') {
            const qsizetype zero = content.indexOf('\0', pos);
            // Without a closing zero the string takes everything that is left, and the parts after
            // it come out empty.
            const qsizetype end = zero < 0 ? content.size() : zero + 1;
            part.raw = content.mid(pos, end - pos);
            pos = end;
        } else if (op == 's' || op == 'S') {
            // Runs at least once, so a text frame holding nothing but its encoding byte still
            // yields one empty string. The loop ends because decodeString reports through used how
            // far it got; it must consume something while bytes remain.
            do {
                qsizetype used = 0;
                const QByteArray rest = content.mid(pos);
                part.texts.append(decodeString(rest, encoding, &used));
                const qsizetype t = terminator(encoding).size();
                // Remembers whether the last string read was closed by a terminator, so that the
                // output neither gains nor loses one at the end of the frame.
                part.terminated = used >= t && rest.mid(used - t, t) == terminator(encoding);
                pos += used;
            } while (op == 'S' && pos < content.size());
        } else {
            part.raw = content.mid(pos);
            pos = content.size();
        }
        parts.append(part);
    }
    QStringList all;
    for (const Part &p : parts)
        all += p.texts;
    // The target depends on all strings together, which is why nothing can be written during the
    // first pass.
    const int target = encodingFor(all);
    QByteArray out(1, char(target));
    for (const Part &p : parts) {
        if (p.kind != 's' && p.kind != 'S') {
            out += p.raw;
            continue;
        }
        for (qsizetype i = 0; i < p.texts.size(); ++i) {
            out += encodeString(p.texts.at(i), target);
            // Strings in a list are separated by terminators, so "A" 00 "B" keeps both values. A
            // part of kind 's' gets its terminator even if the old content lacked one, since
            // whatever follows could not be told apart from it otherwise.
            if (i + 1 < p.texts.size() || p.terminated || p.kind == 's')
                out += terminator(target);
        }
    }
    return out;
}

// A 2.2 picture (three-letter image format) as a 2.3 picture (a MIME type).
QByteArray pictureTo23(const QByteArray &content)
{
    // Five bytes are the encoding, the three letters of the format and the picture type; anything
    // shorter cannot be taken apart.
    if (content.size() < 5)
        return content;
    const QByteArray format = content.mid(1, 3).toUpper();
    QByteArray mime;
    if (format == "JPG")
        mime = "image/jpeg";
    else if (format == "-->")
        mime = "-->";
    else
        mime = "image/" + content.mid(1, 3).toLower().trimmed();
    // The bytes from position 4 on (picture type, description, image) are the same in both
    // versions. 00 "PNG" 03 becomes 00 "image/png" 00 03, with the rest following unchanged.
    return content.left(1) + mime + '\0' + content.mid(4);
}

// Keeps size equal to the length of data; the flags stay as a new Id3v2Frame has them.
Id3v2Frame makeFrame(const QByteArray &id, const QByteArray &data)
{
    Id3v2Frame f;
    f.id = id;
    f.data = data;
    f.size = quint32(data.size());
    return f;
}

// The counterpart of hasDescription in the reader; the two must name the same slots, or a write
// would drop frames by another rule than the one they were picked by.
bool isTextSlot(int slot)
{
    return slot != SlotComment && slot != SlotLink;
}

// Whether a carried frame gives way to the new frame of its slot: every text frame of that
// identifier, and comments and links without a description (the one that is read).
bool givesWay(const Id3v2Frame &frame, int slot)
{
    if (isTextSlot(slot))
        return true;
    // The frame has already been converted, hence the fixed version 3.
    const std::optional<QByteArray> content = frameContent(frame, 3);
    return !content || content->isEmpty() || commentDescription(*content, slot == SlotComment).isEmpty();
}

QString fieldText(const Id3v2Fields &f, int slot)
{
    switch (slot) {
    case SlotTitle:
        return f.title;
    case SlotArtist:
        return f.artist;
    case SlotAlbum:
        return f.album;
    case SlotTrack:
        return f.track ? QString::number(f.track) : QString();
    case SlotYear:
        return f.year;
    case SlotGenre:
        return f.genre;
    case SlotComment:
        return f.comment;
    case SlotComposer:
        return f.composer;
    case SlotEncoder:
        return f.encoder;
    case SlotCopyright:
        return f.copyright;
    case SlotLanguage:
        return f.language;
    case SlotLink:
        return f.link;
    default:
        return QString();
    }
}

// The field a stand-in frame stands in for.
int standInFor(int slot)
{
    switch (slot) {
    case SlotRecordingTime:
        return SlotYear;
    case SlotOriginalArtist:
        return SlotArtist;
    case SlotContentGroup:
        return SlotTitle;
    case SlotOriginalAlbum:
        return SlotAlbum;
    default:
        return -1;
    }
}

// Links are ISO-8859-1: other characters are written percent-encoded in UTF-8.
QByteArray linkBytes(const QString &link)
{
    QByteArray out;
    for (const QChar c : link) {
        // "é" is U+00E9 and stays the single byte E9, while "€" is U+20AC and becomes %E2%82%AC.
        if (c.unicode() <= 0xFF)
            out += char(c.unicode());
        else
            out += QString(c).toUtf8().toPercentEncoding();
    }
    return out;
}

// The identifier of a slot's new frame: 2.4 has no year frame, its recording time holds the year.
QByteArray newFrameId(int slot, int version)
{
    return version == 4 && slot == SlotYear ? QByteArray("TDRC") : slotId23(slot);
}

Id3v2Frame newFrame(int slot, const QString &value, int version)
{
    const QByteArray id = newFrameId(slot, version);
    if (slot == SlotLink)
        return makeFrame(id, QByteArray(2, '\0') + linkBytes(value));
    // A genre that begins with "(" is stored with the escape "((" so it is not taken as a reference.
    const QString text = slot == SlotGenre && value.startsWith(u'(') ? u'(' + value : value;
    // ISO-8859-1 where every character fits, else UTF-16 (2.3) or UTF-8 (2.4).
    const int encoding = fitsLatin1(text) ? 0 : (version == 4 ? 3 : 1);
    QByteArray data(1, char(encoding));
    if (slot == SlotComment)
        data += "eng" + terminator(encoding);
    data += encodeString(text, encoding);
    return makeFrame(id, data);
}

} // namespace

int writtenVersion(const LoadedTag &old)
{
    return old.present && old.framesRead && old.header.major == 4 ? 4 : 3;
}

std::vector<Id3v2Frame> convertTo23(const Id3v2Frame &frame, int version)
{
    if (version == 3)
        return {frame};
    const auto it = ids22To23().constFind(frame.id);
    if (it == ids22To23().constEnd())
        return {};
    QByteArray data = frame.data;
    if (frame.id == "PIC")
        data = pictureTo23(data);
    return {makeFrame(*it, reencodeTo23(*it, data))};
}

std::vector<Id3v2Frame> planFrames(const LoadedTag &old, const Id3v2Fields &wanted)
{
    // The old frames in the form of the version written, and what reading them gives.
    const int version = writtenVersion(old);
    LoadedTag carried;
    carried.present = true;
    carried.header.major = quint8(version);
    carried.framesRead = true;
    if (old.framesRead && version == 4) {
        // 2.4 frames stay as they are. The new tag's header says nothing of unsynchronisation,
        // so a frame of an unsynchronised tag says it itself.
        for (Id3v2Frame f : old.frames) {
            if (old.tagUnsynchronised())
                f.formatFlags |= 0x02;
            carried.frames.push_back(std::move(f));
        }
    } else if (old.framesRead) {
        for (const Id3v2Frame &f : old.frames) {
            for (Id3v2Frame &c : convertTo23(f, old.header.major))
                carried.frames.push_back(std::move(c));
        }
    }
    const SlotPicks picks = pickSlots(carried);
    const Id3v2Fields carriedReads = fieldsFromPicks(picks);
    const Id3v2Fields hadBefore = old.framesRead ? fieldsFromPicks(pickSlots(old)) : Id3v2Fields();

    // A field changed when it differs from what the old tag read as. A field the carried frames
    // no longer give (a 2.2 stand-in without a 2.3 slot) is written anew as well. A field that
    // reads differently only because its frame was re-encoded (the 500-byte cut falls elsewhere)
    // keeps its frame whole.
    std::array<bool, SlotCount> changed{};
    for (int s = 0; s < SlotLink + 1; ++s) {
        const QString value = fieldText(wanted, s);
        changed[s] = s == SlotTrack ? wanted.track != hadBefore.track : value != fieldText(hadBefore, s);
        if (!value.isEmpty() && fieldText(carriedReads, s).isEmpty())
            changed[s] = true;
    }

    std::vector<Id3v2Frame> out;
    for (int s = 0; s < SlotLink + 1; ++s) {
        const QString value = fieldText(wanted, s);
        if (changed[s] && !value.isEmpty())
            out.push_back(newFrame(s, value, version));
    }
    for (int i = 0; i < int(carried.frames.size()); ++i) {
        const Id3v2Frame &f = carried.frames[size_t(i)];
        const int slot = slotOf(f.id, version);
        if (slot >= 0 && slot <= SlotLink && changed[slot] && (picks.frame[slot] == i || givesWay(f, slot)))
            continue;
        // In 2.4 a changed year is a new recording time, which the old one gives way to.
        if (version == 4 && changed[SlotYear] && f.id == newFrameId(SlotYear, version))
            continue;
        // A stand-in would show through a field the caller emptied.
        const int field = slot > SlotLink ? standInFor(slot) : -1;
        if (field >= 0 && changed[field] && fieldText(wanted, field).isEmpty())
            continue;
        out.push_back(f);
    }
    return out;
}

// Ten bytes for the tag header and ten for each frame header: frames of 5 and 12 bytes need 10 +
// 15 + 22 = 47. It must match what renderTag23 writes, since writeFile derives the padding from
// it.
qint64 neededSize(const std::vector<Id3v2Frame> &frames)
{
    qint64 n = Id3v2Header::kSize;
    for (const Id3v2Frame &f : frames)
        n += 10 + f.data.size();
    return n;
}

std::optional<QByteArray> renderTag(const std::vector<Id3v2Frame> &frames, qint64 padding, int version)
{
    const qint64 body = neededSize(frames) - Id3v2Header::kSize + qMax<qint64>(0, padding);
    if (body > kMaxTagBody)
        return std::nullopt;
    QByteArray tag;
    tag.reserve(body + Id3v2Header::kSize);
    tag += "ID3";
    tag += char(version);
    tag += QByteArray(2, '\0');
    QByteArray size(4, '\0');
    putSynchsafe32(size.data(), quint32(body));
    tag += size;
    for (const Id3v2Frame &f : frames) {
        tag += f.id.left(4);
        // 2.4 frame sizes are synchsafe; every frame is smaller than the body, so they fit.
        if (version == 4)
            putSynchsafe32(size.data(), quint32(f.data.size()));
        else
            putBigEndian32(size.data(), quint32(f.data.size()));
        tag += size;
        tag += char(f.statusFlags);
        tag += char(f.formatFlags);
        tag += f.data;
    }
    if (padding > 0)
        tag += QByteArray(padding, '\0');
    return tag;
}

} // namespace id3v2

using namespace id3v2;

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Rebuilds the file as `tag` followed by the file's bytes from `from` on, through a temporary file.
bool rebuild(const QString &path, const QByteArray &tag, qint64 from, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    // The length is taken once, and copying runs exactly to that point in pieces of at most 1 MiB.
    // An empty read before it counts as failure, so a truncated copy is not reported as success.
    const qint64 size = in.size();
    return replaceFileAtomically(
        path,
        [&](QFile &out) {
            // An empty tag passes this test as well, which is how removeFromFile cuts a tag off.
            if (out.write(tag) != tag.size() || !in.seek(from))
                return false;
            qint64 copied = from;
            QByteArray chunk;
            while (copied < size) {
                chunk = in.read(qMin<qint64>(1 << 20, size - copied));
                if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                    return false;
                copied += chunk.size();
            }
            return true;
        },
        error);
}

} // namespace

bool Id3v2Tag::writeFile(const QString &path, QString *error) const
{
    LoadedTag old;
    {
        FileSource source;
        if (!source.open(path)) {
            setError(error, source.errorString());
            return false;
        }
        old = loadTag([&source](qint64 offset, qint64 length) { return source.readAt(offset, length); }, source.size(),
                      -1, {});
    }
    if (old.present && old.tagSize > 0 && !old.framesRead) {
        // A tag of an unknown version, or one whose frames cannot be found: rewriting it would lose them.
        setError(error,
                 QStringLiteral("the file's ID3v2.%1 tag cannot be read, so it is not replaced").arg(old.header.major));
        return false;
    }
    const std::vector<Id3v2Frame> frames = planFrames(old, m_fields);
    const qint64 needed = neededSize(frames);
    const qint64 oldSize = old.present ? old.tagSize : 0;
    const bool inPlace = old.present && needed <= oldSize && oldSize <= kRebuildSize;
    const std::optional<QByteArray> tag = renderTag(frames, inPlace ? oldSize - needed : kRebuildSize - needed,
                                                    writtenVersion(old));
    if (!tag) {
        setError(error, QStringLiteral("the tag would be too large"));
        return false;
    }
    if (!inPlace)
        return rebuild(path, *tag, oldSize, error);

    if (!makeOwnerWritable(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray before = file.read(tag->size());
    if (before.size() != tag->size() || !file.seek(0)) {
        setError(error, QStringLiteral("the file changed while it was written"));
        return false;
    }
    const JournaledChange change(path, 0, before, *tag, file.size(), file.size());
    if (!change.ok()) {
        setError(error, QStringLiteral("the write could not be recorded in the journal"));
        return false;
    }
    if (file.write(*tag) != tag->size() || !file.flush() || ::fsync(file.handle()) != 0) {
        setError(error, file.errorString());
        // Put the old tag back; the file is as it was unless the disk itself fails.
        if (file.seek(0) && file.write(before) == before.size())
            file.flush();
        return false;
    }
    return true;
}

std::optional<QByteArray> Id3v2Tag::renderOver(FileSource &source, qint64 offset, qint64 length, QString *error) const
{
    LoadedTag old;
    if (length > 0) {
        old = loadTag(
            [&source, offset, length](qint64 at, qint64 n) {
                return at >= 0 && at <= length ? source.readAt(offset + at, qMin(n, length - at)) : QByteArray();
            },
            length, -1, {});
        if (!old.present || old.tagSize == 0 || !old.framesRead) {
            setError(error, QStringLiteral("the old tag cannot be read, so it is not replaced"));
            return std::nullopt;
        }
    }
    const std::optional<QByteArray> tag = renderTag(planFrames(old, m_fields), 0, writtenVersion(old));
    if (!tag)
        setError(error, QStringLiteral("the tag would be too large"));
    return tag;
}

bool Id3v2Tag::removeFromFile(const QString &path, QString *error)
{
    Id3v2Tag tag;
    if (!tag.readFile(path)) {
        setError(error, QStringLiteral("the file cannot be read"));
        return false;
    }
    // Without a known size there is no place to cut. The version does not matter here: a tag whose
    // frames cannot be read is removed as well, as long as its size fits the file.
    if (!tag.present() || tag.tagSize() == 0) {
        setError(error, QStringLiteral("the file has no ID3v2 tag"));
        return false;
    }
    return rebuild(path, QByteArray(), tag.tagSize(), error);
}

} // namespace kolvane::tags
