/*
 * Describes the tag fields in one constant table and answers questions about them from it.
 * fieldInfo() indexes the table by the enum value, while the column and tag-kind lookups walk it
 * row by row. The TagFields methods fetch a row first and reach the member, text or number,
 * through the pointer it holds, so they need no switch over the fields.
 */
#include "fieldtable.h"

namespace kolvane::tags {

namespace {

// Sets the bit that FieldInfo::heldBy() tests: TagApe is 3, so its bit is 1u << 3 = 8. TagNone
// must not be passed, since -1 is no valid shift count.
constexpr unsigned kind(TagType type)
{
    return 1u << unsigned(type);
}

constexpr unsigned kEveryKind = kind(TagId3v2) | kind(TagOgg) | kind(TagId3v1) | kind(TagApe);
constexpr int kResizable = FieldInfo::kResizableWidth;

// Ogg comments carry the first six fields only.
const std::array<FieldInfo, kFieldCount> kTable{{
    {Field::Title, "dTitle", "Title", &TagFields::title, nullptr, kResizable, kEveryKind},
    {Field::Artist, "dArtist", "Artist", &TagFields::artist, nullptr, kResizable, kEveryKind},
    {Field::Album, "dAlbum", "Album", &TagFields::album, nullptr, kResizable, kEveryKind},
    {Field::Comment, "dComment", "Comment", &TagFields::comment, nullptr, kResizable, kEveryKind},
    {Field::Genre, "dGenre", "Genre", &TagFields::genre, nullptr, 25, kEveryKind},
    {Field::Track, "dTrack", "Track", nullptr, &TagFields::track, 0, kEveryKind},
    {Field::Year, "dYear", "Year", &TagFields::year, nullptr, 0, kind(TagId3v2) | kind(TagId3v1) | kind(TagApe)},
    {Field::Copyright, "dCopyright", "Copyright", &TagFields::copyright, nullptr, 50, kind(TagId3v2) | kind(TagApe)},
    {Field::Composer, "dComposer", "Composer", &TagFields::composer, nullptr, kResizable, kind(TagId3v2)},
    {Field::Encoder, "dEncoder", "Encoder", &TagFields::encoder, nullptr, 50, kind(TagId3v2)},
    {Field::Language, "dLanguage", "Language", &TagFields::language, nullptr, 25, kind(TagId3v2)},
    {Field::Link, "dLink", "Link", &TagFields::link, nullptr, 100, kind(TagId3v2)},
}};

} // namespace

const std::array<FieldInfo, kFieldCount> &fieldTable()
{
    return kTable;
}

const FieldInfo &fieldInfo(Field field)
{
    // Right only while row n of kTable describes the field whose enum value is n; a new field
    // needs its row at the same position.
    return kTable[size_t(field)];
}

std::optional<Field> fieldOfColumn(QStringView column)
{
    for (const FieldInfo &f : kTable) {
        if (column.compare(QLatin1String(f.column), Qt::CaseInsensitive) == 0)
            return f.field;
    }
    return std::nullopt;
}

FieldMask fieldsHeldBy(int tagType)
{
    FieldMask mask;
    for (const FieldInfo &f : kTable) {
        if (f.heldBy(tagType))
            mask |= f.field;
    }
    return mask;
}

QString TagFields::value(Field field) const
{
    const FieldInfo &f = fieldInfo(field);
    return f.isNumber() ? QString::number(this->*f.number) : this->*f.text;
}

void TagFields::setValue(Field field, const QString &value)
{
    // toInt() gives 0 when the conversion fails, so setting an empty text resets the track to 0.
    const FieldInfo &f = fieldInfo(field);
    if (f.isNumber())
        this->*f.number = value.toInt();
    else
        this->*f.text = value;
}

void TagFields::copyValue(Field field, const TagFields &from)
{
    const FieldInfo &f = fieldInfo(field);
    if (f.isNumber())
        this->*f.number = from.*f.number;
    else
        this->*f.text = from.*f.text;
}

} // namespace kolvane::tags
