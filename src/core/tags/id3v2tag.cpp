/*
 * Turns the bytes at the start of a file, or of a window inside one, into the twelve fields. The
 * reading entry points differ only in the ByteFetch they build; readWith then runs loadTag,
 * pickSlots and fieldsFromPicks in that order, each working on the result of the one before. The
 * writing code calls the same three functions on the old tag to tell which fields changed, so a
 * change in what they read also changes which frames a write replaces.
 */
#include "id3v2tag.h"

#include "filesource.h"
#include "id3v2slots.h"
#include "tagtext.h"

namespace kolvane::tags {

namespace id3v2 {

namespace {

struct SlotIds {
    const char *id4;
    const char *id3;
};

// Row order must match enum Slot, since the slot number is the index. TOR shares a row with TDRC,
// but convertTo23 renames it TORY, which has no row; planFrames therefore writes a year read from
// TOR as a new frame.
constexpr std::array<SlotIds, SlotCount> kSlotIds{{
    {"TIT2", "TT2"},
    {"TPE1", "TP1"},
    {"TALB", "TAL"},
    {"TRCK", "TRK"},
    {"TYER", "TYE"},
    {"TCON", "TCO"},
    {"COMM", "COM"},
    {"TCOM", "TCM"},
    {"TENC", "TEN"},
    {"TCOP", "TCR"},
    {"TLAN", "TLA"},
    {"WXXX", "WXX"},
    {"TDRC", "TOR"},
    {"TOPE", "TOA"},
    {"TIT1", "TT1"},
    {"TOAL", "TOT"},
}};

// Tags up to this size are read in one piece; larger ones (pictures) frame by frame.
constexpr qint64 kWholeTagLimit = 256 * 1024;

bool hasDescription(int slot)
{
    return slot == SlotComment || slot == SlotLink;
}

} // namespace

// Versions 2.3 and 2.4 share the four-letter column, so a TYER frame in a 2.4 tag still fills the
// year.
int slotOf(const QByteArray &id, int version)
{
    for (int i = 0; i < SlotCount; ++i) {
        if (id == (version == 2 ? kSlotIds[i].id3 : kSlotIds[i].id4))
            return i;
    }
    return -1;
}

QByteArray slotId23(int slot)
{
    return QByteArray(kSlotIds.at(slot).id4);
}

// Callers tell three outcomes apart: no tag (present false), a tag whose frames were not scanned
// (framesRead false), and a scanned one. writeFile refuses to replace the second kind when tagSize
// is above 0.
LoadedTag loadTag(const ByteFetch &fetch, qint64 fileSize, qint64 dataLimit,
                  const std::function<bool(const QByteArray &)> &wanted)
{
    LoadedTag tag;
    const std::optional<Id3v2Header> header = Id3v2Header::parse(fetch(0, Id3v2Header::kSize));
    if (!header)
        return tag;
    tag.present = true;
    tag.header = *header;
    // A tag that claims 1010 bytes in a 900-byte file gets size 0, and the check below then leaves
    // its frames unread.
    tag.tagSize = header->totalSize() <= fileSize ? header->totalSize() : 0;
    const int version = header->major;
    if (version < 2 || version > 4 || tag.tagSize == 0 || header->compressed22())
        return tag;

    const qint64 bodySize = header->bodySize;
    // In 2.2 and 2.3 unsynchronisation covers the whole body; in 2.4 it is undone per frame.
    const bool wholeBodyUnsynchronised = version < 4 && header->unsynchronised();
    // bodyFetch captures this by reference, so it has to live until scanFrames has returned.
    QByteArray body;
    ByteFetch bodyFetch;
    qint64 bodyEnd = bodySize;
    // A body unsynchronised as a whole is read in one piece whatever its size: each removed byte
    // shifts the ones after it, so stored offsets would not match frame positions.
    if (wholeBodyUnsynchronised || bodySize <= kWholeTagLimit) {
        body = fetch(Id3v2Header::kSize, bodySize);
        if (wholeBodyUnsynchronised)
            body = removeUnsynchronisation(body);
        bodyEnd = body.size();
        bodyFetch = [&body](qint64 offset, qint64 length) {
            return offset >= 0 && offset <= body.size() ? body.mid(offset, length) : QByteArray();
        };
    } else {
        bodyFetch = [&fetch](qint64 offset, qint64 length) { return fetch(Id3v2Header::kSize + offset, length); };
    }
    // Frame offsets count in the body as fetched and restored, which can be shorter than the
    // header says, so the extended header is checked against that length.
    Id3v2Header effective = *header;
    effective.bodySize = quint32(bodyEnd);
    const std::optional<qint64> first = firstFrameOffset(effective, bodyFetch);
    if (!first)
        return tag;
    tag.framesRead = true;
    tag.frames = scanFrames(bodyFetch, *first, bodyEnd, version, dataLimit, wanted);
    return tag;
}

// Records frame indexes as well as contents, because planFrames uses the index to find the old
// frame that a changed field replaces.
SlotPicks pickSlots(const LoadedTag &tag)
{
    SlotPicks picks;
    picks.frame.fill(-1);
    std::array<bool, SlotCount> described{};
    const int version = tag.header.major;
    for (int i = 0; i < int(tag.frames.size()); ++i) {
        const Id3v2Frame &frame = tag.frames[size_t(i)];
        const int slot = slotOf(frame.id, version);
        if (slot < 0)
            continue;
        // A frame skipped here does not displace an earlier usable one of the same slot.
        std::optional<QByteArray> content = frameContent(frame, version, tag.tagUnsynchronised());
        if (!content || content->isEmpty() || !isKnownEncoding(quint8(content->at(0))))
            continue;
        // Cuts only this copy; frame.data stays whole for writing. The limit includes the encoding
        // byte, so an ISO-8859-1 title keeps at most 499 characters.
        content->truncate(kContentLimit);
        // A later frame replaces an earlier one; of several comments (or links) the ones
        // without a description come first.
        if (hasDescription(slot)) {
            // With a plain comment picked, a later described one is skipped; with a described one
            // picked, any later comment replaces it.
            const bool withDescription = !commentDescription(*content, slot == SlotComment).isEmpty();
            if (withDescription && picks.frame[slot] >= 0 && !described[slot])
                continue;
            described[slot] = withDescription;
        }
        picks.frame[slot] = i;
        picks.content[slot] = *content;
    }
    return picks;
}

Id3v2Fields fieldsFromPicks(const SlotPicks &picks)
{
    const auto text = [&picks](int slot) { return decodeTextContent(picks.content[slot]); };
    const auto either = [&text](int slot, int fallback) {
        const QString value = text(slot);
        return value.isEmpty() ? text(fallback) : value;
    };
    Id3v2Fields f;
    f.title = either(SlotTitle, SlotContentGroup);
    f.artist = either(SlotArtist, SlotOriginalArtist);
    f.album = either(SlotAlbum, SlotOriginalAlbum);
    f.trackText = text(SlotTrack);
    // "3/12" stays whole in trackText and gives track 3.
    f.track = parseTrack(f.trackText);
    f.year = text(SlotYear);
    // A recording time such as "2004-05-17" gives the year "2004".
    if (f.year.isEmpty())
        f.year = text(SlotRecordingTime).left(4);
    f.genre = resolveGenre(text(SlotGenre));
    f.comment = decodeCommentContent(picks.content[SlotComment], true);
    f.link = decodeLinkContent(picks.content[SlotLink]);
    f.composer = text(SlotComposer);
    f.encoder = text(SlotEncoder);
    f.copyright = text(SlotCopyright);
    f.language = text(SlotLanguage);
    return f;
}

} // namespace id3v2

using namespace id3v2;

TagFields tagFieldsOf(const Id3v2Fields &fields)
{
    TagFields f;
    f.title = fields.title;
    f.artist = fields.artist;
    f.album = fields.album;
    f.comment = fields.comment;
    f.track = fields.track;
    f.year = fields.year;
    f.genre = fields.genre;
    f.composer = fields.composer;
    f.encoder = fields.encoder;
    f.copyright = fields.copyright;
    f.language = fields.language;
    f.link = fields.link;
    return f;
}

TagFields Id3v2Tag::fields() const
{
    return tagFieldsOf(m_fields);
}

// Fields outside the mask keep their values. Text goes through the setters and so is trimmed; the
// track is a number and is assigned directly, leaving trackText as it was read.
void Id3v2Tag::setFields(const TagFields &fields, FieldMask mask)
{
    using Setter = void (Id3v2Tag::*)(const QString &);
    for (const auto &[field, setter] : {std::pair<Field, Setter>{Field::Title, &Id3v2Tag::setTitle},
                                        {Field::Artist, &Id3v2Tag::setArtist},
                                        {Field::Album, &Id3v2Tag::setAlbum},
                                        {Field::Comment, &Id3v2Tag::setComment},
                                        {Field::Year, &Id3v2Tag::setYear},
                                        {Field::Genre, &Id3v2Tag::setGenre},
                                        {Field::Composer, &Id3v2Tag::setComposer},
                                        {Field::Encoder, &Id3v2Tag::setEncoder},
                                        {Field::Copyright, &Id3v2Tag::setCopyright},
                                        {Field::Language, &Id3v2Tag::setLanguage},
                                        {Field::Link, &Id3v2Tag::setLink}}) {
        if (mask.has(field))
            (this->*setter)(fields.*fieldInfo(field).text);
    }
    if (mask.has(Field::Track))
        m_fields.track = quint16(fields.track & 0xffff);
}

void Id3v2Tag::clear()
{
    *this = Id3v2Tag();
}

bool Id3v2Tag::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return readFrom(source);
}

// A source that is not open passes -1 as the size, which readWith rejects before fetching
// anything.
bool Id3v2Tag::readFrom(FileSource &source)
{
    return readWith([&source](qint64 offset, qint64 length) { return source.readAt(offset, length); },
                    source.isOpen() ? source.size() : -1);
}

bool Id3v2Tag::readBytes(const QByteArray &head, qint64 fileSize)
{
    return readWith(
        [&head](qint64 offset, qint64 length) {
            return offset >= 0 && offset <= head.size() ? head.mid(offset, length) : QByteArray();
        },
        fileSize);
}

// Offsets are relative to the window and reads are clipped to it: with a length of 100, a request
// for 20 bytes at 90 reads 10. A tag claiming more than the window gets size 0.
bool Id3v2Tag::readFrom(FileSource &source, qint64 offset, qint64 length)
{
    return readWith(
        [&source, offset, length](qint64 at, qint64 n) {
            return at >= 0 && at <= length ? source.readAt(offset + at, qMin(n, length - at)) : QByteArray();
        },
        source.isOpen() ? length : -1);
}

bool Id3v2Tag::readWith(const ByteFetch &fetch, qint64 fileSize)
{
    clear();
    if (fileSize < Id3v2Header::kSize)
        return false;
    // Of a frame that fills a field only its first bytes are read (a 2.4 frame may carry a group
    // byte and a data-length indicator before its content, and unsynchronisation may double it).
    const qint64 rawLimit = 2 * kContentLimit + 8;
    // The filter is not told the version, so it infers it from the identifier's length: three
    // letters mean 2.2.
    const LoadedTag tag = loadTag(fetch, fileSize, rawLimit,
                                  [](const QByteArray &id) { return slotOf(id, id.size() == 3 ? 2 : 3) >= 0; });
    if (!tag.present)
        return true;
    m_present = true;
    m_version = tag.header.major;
    m_tagSize = qint32(tag.tagSize);
    // Without scanned frames the fields stay empty, though presence, version and size are still
    // reported.
    if (tag.framesRead)
        m_fields = fieldsFromPicks(pickSlots(tag));
    return true;
}

// Text of nothing but spaces becomes empty, and on writing a field emptied this way loses its old
// frame and gets no new one.
void Id3v2Tag::setTitle(const QString &v)
{
    m_fields.title = trimmedBoth(v);
}
void Id3v2Tag::setArtist(const QString &v)
{
    m_fields.artist = trimmedBoth(v);
}
void Id3v2Tag::setAlbum(const QString &v)
{
    m_fields.album = trimmedBoth(v);
}
void Id3v2Tag::setYear(const QString &v)
{
    m_fields.year = trimmedBoth(v);
}
void Id3v2Tag::setGenre(const QString &v)
{
    m_fields.genre = trimmedBoth(v);
}
void Id3v2Tag::setComment(const QString &v)
{
    m_fields.comment = trimmedBoth(v);
}
void Id3v2Tag::setComposer(const QString &v)
{
    m_fields.composer = trimmedBoth(v);
}
void Id3v2Tag::setEncoder(const QString &v)
{
    m_fields.encoder = trimmedBoth(v);
}
void Id3v2Tag::setCopyright(const QString &v)
{
    m_fields.copyright = trimmedBoth(v);
}
void Id3v2Tag::setLanguage(const QString &v)
{
    m_fields.language = trimmedBoth(v);
}
// Characters above 0xFF are kept here; linkBytes percent-encodes them on writing, so U+20AC
// becomes %E2%82%AC.
void Id3v2Tag::setLink(const QString &v)
{
    m_fields.link = trimmedBoth(v);
}

} // namespace kolvane::tags
