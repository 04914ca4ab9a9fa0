#pragma once

#include <QList>
#include <QString>

namespace kolvane {

class Connection;

// A node of the summary tree: the whole archive, a group of volumes by drive type, or one medium
// (one pair of disk identifier and label).
struct SummaryNode {
    enum Kind { Total, FixedDrives, RemovableMedia, Computers, Medium };
    Kind kind = Total;
    QString text;
    QString diskId; // Medium only
    QList<SummaryNode> children;
};

// The four top nodes ("Total", "Fixed drives", "Removable media", "Computers") with one child per
// medium: fixed drives in the engine's order, removable media (CD-ROMs too) and computers by label.
QList<SummaryNode> summaryTree(Connection &connection);

// The figures of a node's rows.
struct SummaryFigures {
    qint64 files = 0;
    qint64 sizeKb = 0;          // sum of the file sizes, in kilobytes
    double lengthSeconds = 0.0; // sum of the playing times
    qint64 media = 0;           // distinct disk identifiers
    qint64 averageSizeKb = 0;
    qint64 averageLength = 0;
    qint64 averageBitrate = 0;
    qint64 averageFrequency = 0;
};

// Computes the figures of a node with aggregate statements over maindata (nothing is cached).
SummaryFigures summaryFigures(Connection &connection, const SummaryNode &node);

// The figures as the summary shows them: "12", "3.05 MiB", "1.5 hours" (the locale's decimal
// separator), "2", "1 MiB", "180 seconds", "192", "44100 Hertz"; in that order. Sizes are in the
// locale's data-size writing, as everywhere in the program (the volumes too).
QStringList summaryTexts(const SummaryFigures &figures);

// The labels of the eight figures, in the same order.
const QStringList &summaryLabels();

} // namespace kolvane
