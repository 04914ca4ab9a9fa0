/*
 * Turns a tag's fields into the form the archive row stores, and row members into display text.
 * setRowFields walks the field table and looks up the row member for each field; that member's
 * kind, not the tag's, decides whether a number or a cut text is stored. Text widths come from the
 * field table or, for resizable columns, from the user's widths.
 */
#include "rowfields.h"

#include <array>

namespace kolvane {

namespace {

constexpr int kClampSmall = 32000;

// Where a row keeps each field, in the order of Field: a text or a number member.
struct RowMember {
    QString ArchiveRow::*text;
    int32_t ArchiveRow::*number;
};

// rowMember indexes this by the value of Field without a check, so a new field needs its entry at
// the matching position. Each entry has exactly one non-null pointer: text is used whenever number
// is null.
const std::array<RowMember, tags::kFieldCount> kRowMembers{{
    {&ArchiveRow::title, nullptr},
    {&ArchiveRow::artist, nullptr},
    {&ArchiveRow::album, nullptr},
    {&ArchiveRow::comment, nullptr},
    {&ArchiveRow::genre, nullptr},
    {nullptr, &ArchiveRow::track},
    {nullptr, &ArchiveRow::year},
    {&ArchiveRow::copyright, nullptr},
    {&ArchiveRow::composer, nullptr},
    {&ArchiveRow::encoder, nullptr},
    {&ArchiveRow::language, nullptr},
    {&ArchiveRow::link, nullptr},
}};

const RowMember &rowMember(Field field)
{
    return kRowMembers[size_t(field)];
}

int storedNumber(const tags::FieldInfo &f, const TagFields &fields)
{
    if (f.isNumber())
        return clampInt(fields.*f.number, kClampSmall);
    // The whole text must be a number: "1999" gives 1999, but "1999-05-01" does not convert and
    // gives 0.
    bool ok = false;
    const long long value = (fields.*f.text).toLongLong(&ok);
    return ok ? clampInt(value, kClampSmall) : 0;
}

} // namespace

int storedWidth(Field field, const ColumnWidths &widths)
{
    const tags::FieldInfo &f = tags::fieldInfo(field);
    if (f.width == tags::FieldInfo::kResizableWidth)
        return widths.widthOf(f.columnName());
    return f.width;
}

void setRowFields(ArchiveRow &row, const TagFields &fields, const ColumnWidths &widths)
{
    for (const tags::FieldInfo &f : tags::fieldTable()) {
        const RowMember &m = rowMember(f.field);
        if (m.number)
            row.*m.number = storedNumber(f, fields);
        else
            row.*m.text = cutText(fields.*f.text, storedWidth(f.field, widths));
    }
}

QString rowFieldText(const ArchiveRow &row, Field field)
{
    const RowMember &m = rowMember(field);
    return m.number ? QString::number(row.*m.number) : row.*m.text;
}

} // namespace kolvane
