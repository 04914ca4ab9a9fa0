#pragma once

#include <QString>
#include <QStringList>

namespace kolvane {

// The widths in characters of the six resizable text columns of `maindata`. Texts are cut to
// them before they are stored, and the tag editor limits its fields to them.
struct ColumnWidths {
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 200;

    int album = 0;
    int artist = 0;
    int comment = 0;
    int composer = 0;
    int driveLabel = 0;
    int title = 0;

    // The six column names, as the schema spells them.
    static QStringList columnNames();
    static bool isResizable(const QString &column);

    // Width of a resizable column by name (any case); -1 for any other column.
    int widthOf(const QString &column) const;
    // Sets the width of a resizable column by name; false for any other column.
    bool setWidth(const QString &column, int width);

    bool operator==(const ColumnWidths &) const = default;
};

} // namespace kolvane
