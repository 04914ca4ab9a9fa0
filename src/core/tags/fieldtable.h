#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace kolvane::tags {

// The tag kinds the program reads and writes (the numbers are stored and shown).
enum TagType : int {
    TagNone = -1,
    TagId3v2 = 0,
    TagOgg = 1,
    TagId3v1 = 2,
    TagApe = 3,
};

// The tag fields, in the order they are written and checked after a write.
enum class Field { Title, Artist, Album, Comment, Genre, Track, Year, Copyright, Composer, Encoder, Language, Link };
inline constexpr int kFieldCount = 12;

// A set of fields.
class FieldMask
{
public:
    constexpr FieldMask() = default;
    constexpr FieldMask(Field field) : m_bits(bit(field)) {}
    static constexpr FieldMask all() { return FieldMask((1u << kFieldCount) - 1); }

    constexpr bool has(Field field) const { return (m_bits & bit(field)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr FieldMask operator|(FieldMask other) const { return FieldMask(m_bits | other.m_bits); }
    constexpr FieldMask operator&(FieldMask other) const { return FieldMask(m_bits & other.m_bits); }
    constexpr FieldMask &operator|=(FieldMask other)
    {
        m_bits |= other.m_bits;
        return *this;
    }
    constexpr void remove(Field field) { m_bits &= ~bit(field); }
    constexpr bool operator==(const FieldMask &) const = default;

private:
    constexpr explicit FieldMask(unsigned bits) : m_bits(bits) {}
    static constexpr unsigned bit(Field field) { return 1u << unsigned(field); }
    unsigned m_bits = 0;
};

// The tag fields of a file, as every tag kind gives them (a kind that does not hold a field leaves it empty).
struct TagFields {
    QString album;
    QString artist;
    QString comment;
    QString composer;
    QString copyright;
    QString encoder; // the tag's encoded-by text
    QString genre;
    QString language;
    QString link;
    QString title;
    QString year;
    int track = 0;

    // A field's value as text (the track as its number).
    QString value(Field field) const;
    // Sets a text field; the track takes the number the text holds (0 when it holds none).
    void setValue(Field field, const QString &value);
    // Sets the field from the same field of `from`.
    void copyValue(Field field, const TagFields &from);

    bool operator==(const TagFields &) const = default;
};

// One field: where the archive stores it, what the user sees, where a TagFields holds it, how many
// characters the archive keeps and which tag kinds hold it.
struct FieldInfo {
    static constexpr int kResizableWidth = -1; // the width the user chose for the column

    Field field;
    const char *column;       // the stored column, "dTitle"
    const char *caption;      // "Title"
    QString TagFields::*text; // the text member; nullptr for a number
    int TagFields::*number;   // the number member; nullptr for a text
    int width;                // characters stored, kResizableWidth, or 0 for a number
    unsigned tagKinds;        // bit (1 << TagType) for each tag kind holding the field

    bool isNumber() const { return number != nullptr; }
    // Whether the archive stores a number (the year too, which tags hold as text).
    bool storedAsNumber() const { return width == 0; }
    bool heldBy(int tagType) const { return tagType >= 0 && tagType < 32 && (tagKinds & (1u << tagType)) != 0; }
    QString columnName() const { return QString::fromLatin1(column); }
    QString captionText() const { return QString::fromLatin1(caption); }
};

// Every field, in the order of Field.
const std::array<FieldInfo, kFieldCount> &fieldTable();
const FieldInfo &fieldInfo(Field field);
// The field stored in a column ("dTitle", compared without regard to case).
std::optional<Field> fieldOfColumn(QStringView column);
// The fields a tag kind holds (none for an unknown kind).
FieldMask fieldsHeldBy(int tagType);

} // namespace kolvane::tags
