/*
 * Maps a column name, in any case, to the matching member of ColumnWidths. Reading, writing and
 * the resizable test share this one lookup, so they accept the same six names.
 */
#include "archive/columnwidths.h"

namespace kolvane {

namespace {

template <typename Widths>
auto *fieldOf(Widths &w, const QString &column)
{
    const QString c = column.toUpper();
    if (c == QLatin1String("DALBUM"))
        return &w.album;
    if (c == QLatin1String("DARTIST"))
        return &w.artist;
    if (c == QLatin1String("DCOMMENT"))
        return &w.comment;
    if (c == QLatin1String("DCOMPOSER"))
        return &w.composer;
    if (c == QLatin1String("DDRIVELABEL"))
        return &w.driveLabel;
    if (c == QLatin1String("DTITLE"))
        return &w.title;
    // The cast gives this return the pointer type of the others, const int * for a const object,
    // since auto must deduce one type.
    return static_cast<decltype(&w.album)>(nullptr);
}

} // namespace

QStringList ColumnWidths::columnNames()
{
    return {QStringLiteral("dAlbum"),    QStringLiteral("dArtist"),     QStringLiteral("dComment"),
            QStringLiteral("dComposer"), QStringLiteral("dDriveLabel"), QStringLiteral("dTitle")};
}

bool ColumnWidths::isResizable(const QString &column)
{
    // This object only serves the lookup; its widths are not read.
    ColumnWidths w;
    return fieldOf(w, column) != nullptr;
}

int ColumnWidths::widthOf(const QString &column) const
{
    const int *f = fieldOf(*this, column);
    return f ? *f : -1;
}

bool ColumnWidths::setWidth(const QString &column, int width)
{
    int *f = fieldOf(*this, column);
    if (!f)
        return false;
    *f = width;
    return true;
}

} // namespace kolvane
