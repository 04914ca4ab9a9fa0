/*
 * Reaches the width fields by column name through one table of names and member pointers, so the
 * name list, the reads and the writes agree on which columns are resizable.
 */
#include "archive/columnwidths.h"

#include <utility>

namespace kolvane {

namespace {

// The resizable columns, as the schema spells them, and where the widths keep them.
constexpr std::pair<const char *, int ColumnWidths::*> kColumns[] = {
    {"dAlbum", &ColumnWidths::album},           {"dArtist", &ColumnWidths::artist},
    {"dComment", &ColumnWidths::comment},       {"dComposer", &ColumnWidths::composer},
    {"dDriveLabel", &ColumnWidths::driveLabel}, {"dTitle", &ColumnWidths::title},
};

// Returns a null member pointer for a column outside the table; test it before applying it to an
// object.
int ColumnWidths::*memberOf(const QString &column)
{
    for (const auto &[name, member] : kColumns) {
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return member;
    }
    return nullptr;
}

} // namespace

QStringList ColumnWidths::columnNames()
{
    QStringList names;
    for (const auto &column : kColumns)
        names.append(QLatin1String(column.first));
    return names;
}

bool ColumnWidths::isResizable(const QString &column)
{
    return memberOf(column) != nullptr;
}

int ColumnWidths::widthOf(const QString &column) const
{
    int ColumnWidths::*member = memberOf(column);
    // A resizable column whose width was not set yet gives 0, not -1.
    return member ? this->*member : -1;
}

bool ColumnWidths::setWidth(const QString &column, int width)
{
    int ColumnWidths::*member = memberOf(column);
    if (!member)
        return false;
    // Stored as given: kMinimum and kMaximum are not applied here.
    this->*member = width;
    return true;
}

} // namespace kolvane
