// kolvane-cli summary: the figures of the summary window for the whole archive, the drive types
// and each medium.
#include "cliarchive.h"
#include "commands.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "maintenance/archivesummary.h"
#include "settings/programfolders.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kolvane::cli {

namespace {

// Prints the archive's summary figures as an indented text tree or as nested JSON. runSummary
// finds and opens the archive, asks for the tree of nodes, and hands each top node to nodeJson or
// printNode. Both call themselves for child nodes and compute a node's figures when they reach it,
// so the connection must stay open until the last node is done.
QString usage()
{
    return QStringLiteral("Usage: kolvane-cli summary [--json]\n"
                          "\n"
                          "The number of files, their size and playing time, the number of media and the\n"
                          "averages of the whole archive (Total), of the fixed drives, the removable media\n"
                          "and the computers, and of each single medium.\n"
                          "--json     print the figures as JSON\n");
}

QJsonObject nodeJson(Connection &connection, const SummaryNode &node)
{
    const SummaryFigures f = summaryFigures(connection, node);
    QJsonObject o;
    o.insert(QStringLiteral("name"), node.text);
    // Only a single medium carries a disk ID; for other kinds the key is left out.
    if (node.kind == SummaryNode::Medium)
        o.insert(QStringLiteral("diskId"), node.diskId);
    // JSON numbers are written from doubles here, which hold whole numbers exactly up to 2^53.
    o.insert(QStringLiteral("files"), double(f.files));
    o.insert(QStringLiteral("sizeKB"), double(f.sizeKb));
    o.insert(QStringLiteral("lengthSeconds"), f.lengthSeconds);
    o.insert(QStringLiteral("media"), double(f.media));
    o.insert(QStringLiteral("averageSizeKB"), double(f.averageSizeKb));
    o.insert(QStringLiteral("averageLengthSeconds"), double(f.averageLength));
    o.insert(QStringLiteral("averageBitrate"), double(f.averageBitrate));
    o.insert(QStringLiteral("averageSampleRate"), double(f.averageFrequency));
    // A medium and the total get no "children" key. Other kinds get one even when it is an empty
    // array.
    if (node.kind != SummaryNode::Medium && node.kind != SummaryNode::Total) {
        QJsonArray children;
        for (const SummaryNode &child : node.children)
            children.append(nodeJson(connection, child));
        o.insert(QStringLiteral("children"), children);
    }
    return o;
}

void printNode(CliContext &ctx, Connection &connection, const SummaryNode &node, int indent)
{
    const QString pad(indent, QLatin1Char(' '));
    print(ctx.out, pad + node.text + QLatin1Char('\n'));
    // Texts and labels are paired by position, so summaryTexts must give at least as many entries
    // as summaryLabels, in the same order.
    const QStringList texts = summaryTexts(summaryFigures(connection, node));
    const QStringList &labels = summaryLabels();
    // The label and its colon are padded to 20 characters, so a label of 5 letters is followed by
    // 14 blanks and the values line up; a longer label is not cut.
    for (qsizetype i = 0; i < labels.size(); ++i)
        print(ctx.out, QStringLiteral("%1  %2 %3\n")
                           .arg(pad, QString(labels.at(i) + QLatin1Char(':')).leftJustified(20), texts.at(i)));
    // Children follow their parent's figures, two blanks deeper on each level.
    for (const SummaryNode &child : node.children)
        printNode(ctx, connection, child, indent + 2);
}

constexpr CliOption kOptions[] = {{"--json"}};

int runSummary(CliContext &ctx)
{
    const bool json = ctx.has("--json");
    SettingsStore settings(SettingsStore::defaultFilePath());
    // The summary only reads: the archive is opened read-only, never created or upgraded here.
    const QString archivePath = ctx.archivePath.isEmpty() ? archiveFilePath(archiveFolder(settings)) : ctx.archivePath;
    // Tested before opening, so a missing archive gets its own message with the path and status 1;
    // a failed open returns 2.
    if (!QFileInfo::exists(archivePath)) {
        print(ctx.err, QStringLiteral("kolvane-cli summary: there is no archive at %1\n").arg(archivePath));
        return 1;
    }
    CliArchive archive;
    archive.access = ArchiveAccess::ReadAsItIs;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        Connection &connection = archive.connection;
        const QList<SummaryNode> nodes = summaryTree(connection);
        if (json) {
            // Filled completely before printing: a database error midway leaves no partial JSON,
            // whereas the text form has already printed the earlier nodes.
            QJsonArray array;
            for (const SummaryNode &node : nodes)
                array.append(nodeJson(connection, node));
            printJson(ctx, array);
        } else {
            for (const SummaryNode &node : nodes)
                printNode(ctx, connection, node, 0);
        }
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli summary: %1\n").arg(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

const CliCommand summaryCommand{
    "summary",  "summary [--json]          files, size, playing time and averages by drive type and medium",
    kOptions,   usage,
    runSummary, 0};

} // namespace kolvane::cli
