#include "apetag.h"

#include "atomicwrite.h"
#include "byteorder.h"
#include "tagtext.h"
#include "tailwrite.h"

namespace kolvane::tags {

namespace {

constexpr qint64 kId3v1Size = 128;
constexpr qsizetype kValueReadLimit = 250;       // longer values are read cut to this many bytes
constexpr qint64 kMaxTagSize = 64 * 1024 * 1024; // larger sizes are taken for lies (cover art is a few MB)
constexpr int kVersionLatin1 = 1000;
constexpr int kVersionUtf8 = 2000;

// Where the tag of a file lies.
struct TagLocation {
    qint64 fileSize = 0;
    qint64 id3v1Size = 0; // 128 when the file ends with an ID3v1 tag
    std::optional<ApeFooter> footer;
    qint64 itemsStart = 0; // first item
    qint64 itemsEnd = 0;   // the footer
    qint64 tagStart = 0;   // the header when there is one, else the first item
    bool sane = false;     // the footer's sizes fit the file

    qint64 tailStart() const { return footer && sane ? tagStart : fileSize - id3v1Size; }
};

// Finds the footer. False when the file is too short to hold one.
bool locateTag(FileSource &source, TagLocation &loc)
{
    loc = {};
    loc.fileSize = source.size();
    // One read covers an ID3v1 tag and the footer in front of it.
    const qint64 tailSize = qMin(loc.fileSize, kId3v1Size + ApeFooter::kSize);
    const QByteArray tail = source.readAt(loc.fileSize - tailSize, tailSize);
    if (tail.size() != tailSize)
        return false;
    // A footer at the very end wins over "TAG" 128 bytes before the end: those bytes may be the
    // "APETAGEX" of the tag's own header.
    const bool footerAtEnd = tailSize >= ApeFooter::kSize && tail.mid(tailSize - ApeFooter::kSize, 8) == "APETAGEX";
    if (!footerAtEnd && tailSize >= kId3v1Size && tail.mid(tailSize - kId3v1Size, 3) == "TAG")
        loc.id3v1Size = kId3v1Size;
    if (loc.fileSize - loc.id3v1Size < ApeFooter::kSize)
        return false;
    const QByteArray bytes = tail.mid(tail.size() - loc.id3v1Size - ApeFooter::kSize, ApeFooter::kSize);
    loc.footer = ApeFooter::parse(bytes);
    if (!loc.footer)
        return true;
    loc.itemsEnd = loc.fileSize - loc.id3v1Size - ApeFooter::kSize;
    const qint64 tagSize = loc.footer->tagSize;
    if (tagSize < ApeFooter::kSize || tagSize > loc.itemsEnd + ApeFooter::kSize || tagSize > kMaxTagSize)
        return true;
    loc.sane = true;
    loc.itemsStart = loc.itemsEnd + ApeFooter::kSize - tagSize;
    loc.tagStart = loc.itemsStart;
    // Take the header along only when it is really there.
    if (loc.footer->hasHeader() && loc.itemsStart >= ApeFooter::kSize
        && source.readAt(loc.itemsStart - ApeFooter::kSize, 8) == "APETAGEX")
        loc.tagStart = loc.itemsStart - ApeFooter::kSize;
    return true;
}

// The items between the header and the footer. Stops cleanly at the first item that does not fit,
// whatever the footer's count says.
QList<ApeItem> parseItems(const QByteArray &area, quint32 count)
{
    QList<ApeItem> items;
    qsizetype pos = 0;
    for (quint32 i = 0; i < count && area.size() - pos >= 9; ++i) {
        const quint32 valueSize = le32(area, pos);
        ApeItem item;
        item.flags = le32(area, pos + 4);
        const qsizetype keyStart = pos + 8;
        const qsizetype keyEnd = area.indexOf('\0', keyStart);
        if (keyEnd < 0)
            break;
        const qsizetype valueStart = keyEnd + 1;
        if (valueSize > quint64(area.size() - valueStart))
            break;
        item.key = area.mid(keyStart, keyEnd - keyStart);
        item.value = area.mid(valueStart, qsizetype(valueSize));
        items.append(item);
        pos = valueStart + qsizetype(valueSize);
    }
    return items;
}

QString decodeValue(const QByteArray &raw, int version)
{
    const QByteArray cut = trimmedBoth(raw.left(kValueReadLimit));
    return version > kVersionLatin1 ? decodeUtf8OrLatin1(cut) : QString::fromLatin1(cut);
}

// Index of the field an item's key names, or -1.
int fieldIndexOfKey(const QByteArray &key)
{
    const QByteArray upper = trimmedBoth(key).toUpper();
    for (int i = 0; i < ApeTag::kFieldCount; ++i) {
        if (upper == ApeTag::fieldKey(ApeTag::Field(i)).toUpper())
            return i;
    }
    return -1;
}

// The field values that reading gives for these items: a later item with the same key wins.
struct FieldValues {
    std::array<QString, ApeTag::kFieldCount> text;
    quint8 track = 0;
};

FieldValues readFields(const QList<ApeItem> &items, int version)
{
    FieldValues values;
    for (const ApeItem &item : items) {
        const int field = fieldIndexOfKey(item.key);
        if (field >= 0)
            values.text[size_t(field)] = decodeValue(item.value, version);
    }
    values.track = quint8(leadingTrackNumber(values.text[size_t(ApeTag::Field::Track)]));
    return values;
}

bool hasHighBytes(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

QByteArray ApeItem::serialize() const
{
    QByteArray out;
    out.reserve(8 + key.size() + 1 + value.size());
    appendLe32(out, quint32(value.size()));
    appendLe32(out, flags);
    out += key;
    out += '\0';
    out += value;
    return out;
}

std::optional<ApeFooter> ApeFooter::parse(const QByteArray &bytes)
{
    if (bytes.size() < kSize || !bytes.startsWith("APETAGEX"))
        return std::nullopt;
    ApeFooter f;
    f.version = le32(bytes, 8);
    f.tagSize = le32(bytes, 12);
    f.itemCount = le32(bytes, 16);
    f.flags = le32(bytes, 20);
    return f;
}

QByteArray ApeFooter::serialize(bool asHeader) const
{
    QByteArray out("APETAGEX");
    appendLe32(out, version);
    appendLe32(out, tagSize);
    appendLe32(out, itemCount);
    appendLe32(out, asHeader ? (flags | kIsHeader) : (flags & ~kIsHeader));
    out.append(8, '\0');
    return out;
}

QByteArray ApeTag::fieldKey(Field field)
{
    static const char *const kKeys[kFieldCount] = {"Title", "Artist", "Album",   "Track",
                                                   "Year",  "Genre",  "Comment", "Copyright"};
    return QByteArray(kKeys[int(field)]);
}

void ApeTag::clear()
{
    m_present = false;
    m_version = 0;
    m_tagSize = 0;
    m_text = {};
    m_track = 0;
    m_items.clear();
}

namespace {

// The fields an APE tag holds as texts, by item.
constexpr std::pair<tags::Field, ApeTag::Field> kApeTexts[] = {
    {tags::Field::Title, ApeTag::Field::Title},         {tags::Field::Artist, ApeTag::Field::Artist},
    {tags::Field::Album, ApeTag::Field::Album},         {tags::Field::Year, ApeTag::Field::Year},
    {tags::Field::Genre, ApeTag::Field::Genre},         {tags::Field::Comment, ApeTag::Field::Comment},
    {tags::Field::Copyright, ApeTag::Field::Copyright},
};

} // namespace

TagFields ApeTag::fields() const
{
    TagFields f;
    for (const auto &[field, item] : kApeTexts)
        f.*fieldInfo(field).text = text(item);
    f.track = m_track;
    return f;
}

void ApeTag::setFields(const TagFields &fields, FieldMask mask)
{
    for (const auto &[field, item] : kApeTexts) {
        if (mask.has(field))
            setText(item, fields.*fieldInfo(field).text);
    }
    if (mask.has(tags::Field::Track))
        m_track = quint8(fields.track & 0xff);
}

void ApeTag::setText(Field field, const QString &value)
{
    m_text[size_t(field)] = trimmedBoth(value);
}

bool ApeTag::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path))
        return false;
    return readFrom(source);
}

bool ApeTag::readFrom(FileSource &source)
{
    clear();
    TagLocation loc;
    if (!locateTag(source, loc))
        return false;
    if (!loc.footer)
        return true;
    m_present = true;
    m_version = int(loc.footer->version);
    m_tagSize = loc.footer->tagSize;
    if (!loc.sane)
        return true; // a footer whose sizes do not fit the file: no items
    m_items = parseItems(source.readAt(loc.itemsStart, loc.itemsEnd - loc.itemsStart), loc.footer->itemCount);
    const FieldValues values = readFields(m_items, m_version);
    m_text = values.text;
    m_text[size_t(Field::Track)].clear();
    m_track = values.track;
    return true;
}

QString ApeTag::itemText(const ApeItem &item) const
{
    if (!item.isText())
        return {};
    return m_version > kVersionLatin1 ? decodeUtf8OrLatin1(item.value) : QString::fromLatin1(item.value);
}

bool ApeTag::writeFile(const QString &path)
{
    m_error.clear();
    if (!makeOwnerWritable(path, &m_error))
        return false;
    FileSource source;
    if (!source.open(path)) {
        m_error = source.errorString();
        return false;
    }
    TagLocation loc;
    const bool footerRead = locateTag(source, loc);
    if (footerRead && loc.footer && !loc.sane) {
        m_error = QStringLiteral("the file's APE tag has sizes that do not fit the file");
        return false;
    }
    QList<ApeItem> oldItems;
    int oldVersion = kVersionLatin1;
    if (footerRead && loc.footer) {
        oldVersion = int(loc.footer->version);
        oldItems = parseItems(source.readAt(loc.itemsStart, loc.itemsEnd - loc.itemsStart), loc.footer->itemCount);
    }
    const FieldValues old = readFields(oldItems, oldVersion);

    // The new value of each field that the user changed; unchanged fields keep their items.
    std::array<bool, kFieldCount> changed{};
    std::array<QString, kFieldCount> newValue;
    for (int i = 0; i < kFieldCount; ++i) {
        if (Field(i) == Field::Track) {
            changed[size_t(i)] = m_track != old.track;
            newValue[size_t(i)] = m_track ? QString::number(m_track) : QString();
        } else {
            changed[size_t(i)] = m_text[size_t(i)] != old.text[size_t(i)];
            newValue[size_t(i)] = m_text[size_t(i)];
        }
    }

    // Version 1000 holds ISO-8859-1 only; anything beyond needs version 2000 (UTF-8).
    const bool oldUtf8 = oldVersion > kVersionLatin1;
    bool utf8 = false;
    for (int i = 0; i < kFieldCount; ++i)
        utf8 = utf8 || (changed[size_t(i)] && !fitsLatin1(newValue[size_t(i)]));
    for (const ApeItem &item : oldItems) {
        const int field = fieldIndexOfKey(item.key);
        const bool kept = field < 0 || !changed[size_t(field)];
        // Values read as text: text items, and any item with a known key (read whatever its flags).
        const bool readAsText = item.isText() || field >= 0;
        utf8 = utf8 || (kept && oldUtf8 && readAsText && hasHighBytes(item.value));
    }
    const auto encode = [utf8](const QString &text) { return utf8 ? text.toUtf8() : text.toLatin1(); };

    QList<ApeItem> items;
    std::array<bool, kFieldCount> written{};
    const auto newItem = [&](int field) {
        written[size_t(field)] = true;
        if (!newValue[size_t(field)].isEmpty())
            items.append(ApeItem{fieldKey(Field(field)), 0, encode(newValue[size_t(field)])});
    };
    for (const ApeItem &item : oldItems) {
        const int field = fieldIndexOfKey(item.key);
        if (field >= 0 && changed[size_t(field)]) {
            if (!written[size_t(field)])
                newItem(field); // in the place of the first old item with this key
            continue;
        }
        ApeItem kept = item;
        if (utf8 && !oldUtf8 && (kept.isText() || field >= 0))
            kept.value = QString::fromLatin1(kept.value).toUtf8();
        items.append(kept);
    }
    for (int i = 0; i < kFieldCount; ++i) {
        if (changed[size_t(i)] && !written[size_t(i)])
            newItem(i);
    }

    QByteArray tag;
    if (!items.isEmpty()) {
        QByteArray body;
        for (const ApeItem &item : items)
            body += item.serialize();
        ApeFooter footer;
        footer.version = utf8 ? kVersionUtf8 : kVersionLatin1;
        footer.tagSize = quint32(body.size() + ApeFooter::kSize);
        footer.itemCount = quint32(items.size());
        footer.flags = utf8 ? ApeFooter::kHasHeader : 0;
        if (utf8)
            tag += footer.serialize(true);
        tag += body;
        tag += footer.serialize(false);
    }
    // (A file too short for a footer still gets its tag in front of an ID3v1 tag it ends with.)
    const qint64 start = loc.tailStart();
    const QByteArray oldTail = source.readAt(start, source.size() - start);
    const QByteArray id3v1 = oldTail.right(loc.id3v1Size);
    source.close();
    return rewriteFileTail(path, start, oldTail, tag + id3v1, &m_error);
}

bool ApeTag::removeFromFile(const QString &path)
{
    m_error.clear();
    FileSource source;
    if (!source.open(path)) {
        m_error = source.errorString();
        return false;
    }
    TagLocation loc;
    if (!locateTag(source, loc)) {
        m_error = QStringLiteral("the file is too short to hold an APE tag");
        return false;
    }
    if (!loc.footer)
        return true;
    if (!loc.sane) {
        m_error = QStringLiteral("the file's APE tag has sizes that do not fit the file");
        return false;
    }
    if (!makeOwnerWritable(path, &m_error))
        return false;
    const qint64 start = loc.tailStart();
    const QByteArray oldTail = source.readAt(start, loc.fileSize - start);
    const QByteArray id3v1 = oldTail.right(loc.id3v1Size);
    source.close();
    return rewriteFileTail(path, start, oldTail, id3v1, &m_error);
}

} // namespace kolvane::tags
