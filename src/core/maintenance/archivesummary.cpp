/*
 * Supplies the archive summary: a tree of groups and media, and the figures for whichever node is
 * chosen. summaryTree builds the nodes; summaryFigures turns a node's kind into a WHERE clause and
 * reads one row of aggregates; summaryTexts formats that row. The texts and summaryLabels are
 * matched by position, so both lists must keep the same eight entries in the same order.
 */
#include "maintenance/archivesummary.h"

#include "archive/connection.h"
#include "archive/statement.h"

#include <QLocale>

#include <cmath>

namespace kolvane {

namespace {

// `sql` must select the identifier first and the label second. The queries are distinct over the
// pair, so a medium stored under two labels gets two nodes, and both show the same figures because
// these are selected by identifier alone.
void addMedia(Connection &connection, SummaryNode &parent, const QString &sql, bool computers)
{
    Statement q(connection, sql);
    while (q.next()) {
        SummaryNode child;
        child.kind = SummaryNode::Medium;
        child.diskId = q.toText(0);
        const QString label = q.toText(1);
        // For computers "//SERVER" is shown as "SERVER", while diskId keeps the full form that the
        // figures query compares with.
        child.text = computers ? child.diskId.mid(2) : label + QLatin1String(" (") + child.diskId + QLatin1Char(')');
        parent.children.append(child);
    }
}

} // namespace

QList<SummaryNode> summaryTree(Connection &connection)
{
    // The positions matter: the media queries below fill nodes 1 to 3 by index, and the total has
    // no children.
    QList<SummaryNode> nodes(4);
    nodes[0].kind = SummaryNode::Total;
    nodes[0].text = QStringLiteral("Total");
    nodes[1].kind = SummaryNode::FixedDrives;
    nodes[1].text = QStringLiteral("Fixed drives");
    nodes[2].kind = SummaryNode::RemovableMedia;
    nodes[2].text = QStringLiteral("Removable media");
    nodes[3].kind = SummaryNode::Computers;
    nodes[3].text = QStringLiteral("Computers");
    addMedia(connection, nodes[1],
             QStringLiteral("select distinct dDriveSerialNumber, dDriveLabel from maindata where dDriveType = 3"),
             false);
    addMedia(connection, nodes[2],
             QStringLiteral("select distinct dDriveSerialNumber, dDriveLabel from maindata "
                            "where dDriveType in (5,2) order by dDriveLabel"),
             false);
    // The three media conditions repeat those in summaryFigures. Change them together, or a
    // group's figures no longer cover the media listed under it.
    addMedia(connection, nodes[3],
             QStringLiteral("select distinct dDriveSerialNumber, dDriveLabel from maindata "
                            "where dDriveType = 4 and substr(dDriveSerialNumber, 1, 2) = '//' order by dDriveLabel"),
             true);
    return nodes;
}

SummaryFigures summaryFigures(Connection &connection, const SummaryNode &node)
{
    QString where;
    switch (node.kind) {
    // No condition, so rows that belong to none of the three groups are counted here too.
    case SummaryNode::Total:
        break;
    case SummaryNode::FixedDrives:
        where = QStringLiteral(" where dDriveType = 3");
        break;
    case SummaryNode::RemovableMedia:
        where = QStringLiteral(" where dDriveType in (5,2)");
        break;
    case SummaryNode::Computers:
        where = QStringLiteral(" where dDriveType = 4 and substr(dDriveSerialNumber, 1, 2) = '//'");
        break;
    case SummaryNode::Medium:
        where = QStringLiteral(" where dDriveSerialNumber = ?1");
        break;
    }
    // One pass over the rows for all eight figures. A missing disk identifier counts as one
    // medium, as a list of the distinct identifiers would show it (the blob x'00' equals no text).
    // The rows of one medium share its identifier: they are one medium when there are any, with
    // no set of the identifiers seen to keep up row by row.
    const QLatin1StringView media = node.kind == SummaryNode::Medium
                                        ? QLatin1StringView("count(id) > 0")
                                        : QLatin1StringView("count(distinct coalesce(dDriveSerialNumber, x'00'))");
    Statement q(connection, QLatin1StringView("select count(id), sum(dFileSize), sum(dLength), ") + media
                                + QLatin1StringView(", avg(dFileSize), avg(dLength), avg(dMPEGBitrate), "
                                                    "avg(dMPEGFrequency) from maindata")
                                + where);
    // Only the condition for a single medium contains a parameter to bind.
    if (node.kind == SummaryNode::Medium)
        q.bind(1, node.diskId);
    SummaryFigures f;
    // Aggregates without GROUP BY give one row even when nothing matches, so an empty archive
    // passes this test too.
    if (!q.next())
        return f;
    // Averages are rounded to the nearest whole number, halves away from zero: 191.5 becomes 192.
    // A value that is not finite has no usable integer form and gives 0.
    auto whole = [&q](int column) -> qint64 {
        const double v = q.toDouble(column);
        return std::isfinite(v) ? qint64(std::llround(v)) : 0;
    };
    // The column numbers follow the order of the SELECT list; a figure inserted there shifts all
    // those after it.
    f.files = q.toInt64(0);
    f.sizeKb = q.toInt64(1);
    f.lengthSeconds = q.toDouble(2);
    f.media = q.toInt64(3);
    f.averageSizeKb = whole(4);
    f.averageLength = whole(5);
    f.averageBitrate = whole(6);
    f.averageFrequency = whole(7);
    return f;
}

QStringList summaryTexts(const SummaryFigures &figures)
{
    const QLocale locale = QLocale::system();
    // Sizes are held in units of 1024 bytes, but formattedDataSize expects bytes. A length of 5400
    // seconds gives 1.5 hours, with the decimal sign of the system's locale; the plain numbers
    // carry no group separators.
    return {QString::number(figures.files),
            locale.formattedDataSize(figures.sizeKb * 1024),
            locale.toString(figures.lengthSeconds / 3600.0, 'f', 1) + QLatin1String(" hours"),
            QString::number(figures.media),
            locale.formattedDataSize(figures.averageSizeKb * 1024),
            QString::number(figures.averageLength) + QLatin1String(" seconds"),
            QString::number(figures.averageBitrate),
            QString::number(figures.averageFrequency) + QLatin1String(" Hertz")};
}

const QStringList &summaryLabels()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList labels{QStringLiteral("Number of files"), QStringLiteral("Disk size occupied"),
                                    QStringLiteral("Duration"),        QStringLiteral("Number of media"),
                                    QStringLiteral("Avg. file size"),  QStringLiteral("Avg. duration"),
                                    QStringLiteral("Avg. bitrate"),    QStringLiteral("Avg. sample rate")};
    return labels;
}

} // namespace kolvane
