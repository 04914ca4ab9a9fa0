#pragma once

#include <QList>
#include <QString>

namespace kolvane {

// One of the twenty columns that the search window, the mass update and the duplicate finder
// offer by caption. kind: 'C' text, 'I' number, 'D' date.
struct ColumnCaption {
    QString column;
    QString caption;
    QChar kind;
};

// The twenty columns, in the order they are offered.
const QList<ColumnCaption> &columnCaptions();

// The column of a caption, looked up ignoring case; empty when the caption is not in the table.
QString columnOfCaption(const QString &caption);

} // namespace kolvane
