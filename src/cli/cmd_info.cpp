// kolvane-cli info: opens the archive (creating it when there is none) through the same opening
// sequence as the desktop program, and prints its path, file count and column widths; an archive
// that cannot be written is opened read-only.
#include "cliarchive.h"
#include "commands.h"
#include "terminalui.h"

#include "archive/archiveopen.h"

namespace kolvane::cli {

namespace {

QString help()
{
    return QStringLiteral("Usage: kolvane-cli [--archive PATH] info\n\n"
                          "Opens (or creates) the archive and prints its path, file count and column widths; an\n"
                          "archive that cannot be written is shown as it is.\n");
}

int runInfo(CliContext &ctx)
{
    // Opened as every command opens it (the page-size check is remembered for the user's own
    // archive only); one that cannot be written is shown read-only.
    CliArchive archive;
    archive.access = ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    const ArchiveOpenResult &r = archive.opened;
    if (r.created)
        print(ctx.err, QStringLiteral("Created a new archive.\n"));
    if (r.readOnly)
        print(ctx.err, QStringLiteral("The archive \"%1\" is read-only (%2): shown as it is.\n")
                           .arg(archive.path, r.readOnlyReason));

    QString text = QStringLiteral("Archive: ") + archive.path + QStringLiteral("\nFiles in archive: ")
                   + QString::number(r.fileCount) + QStringLiteral("\nColumn widths:\n");
    for (const QString &column : ColumnWidths::columnNames())
        text += QStringLiteral("  %1 %2\n").arg(column + QLatin1Char(':'), -13).arg(r.widths.widthOf(column));
    print(ctx.out, text);
    return 0;
}

} // namespace

const CliCommand infoCommand{"info",
                             "info                      open (or create) the archive: path, file count, column widths",
                             {},
                             help,
                             runInfo,
                             0};

} // namespace kolvane::cli
