// kolvane-cli pack: compacts the archive file as the desktop program's "Pack database" does. The
// command itself is the user's "Yes" to packing; there are no windows to close. Exit code: 0 when
// the archive was packed, 1 when it was in use by another program (nothing changed), 2 on a usage
// error or when the archive cannot be opened.
#include "cliarchive.h"
#include "commands.h"
#include "terminalui.h"

#include "archive/archivemaintenance.h"
#include "archive/databaseerror.h"
#include "maintenance/archivepacking.h"

#include <QFileInfo>

namespace kolvane::cli {

namespace {

// The terminal's messages, with the one question of packing answered by the command itself.
class PackUi : public TerminalUi
{
public:
    using TerminalUi::TerminalUi;
    bool askYesNo(const QString &) override { return true; }
};

QString help()
{
    return QStringLiteral("Usage: kolvane-cli [--archive PATH] pack\n\n"
                          "Compacts the archive file: the space of removed rows is given back and the indexes are\n"
                          "rebuilt. The archive must not be in use by another program meanwhile; then nothing is\n"
                          "changed and the exit status is 1.\n");
}

int runPack(CliContext &ctx)
{
    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    const qint64 before = QFileInfo(archive.path).size();
    PackUi ui(ctx.err);
    bool packed = false;
    try {
        packed = packArchive(archive.connection, ui);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli pack: ") + e.message() + QStringLiteral("\n"));
        return 2;
    }
    if (!packed)
        return 1;
    archive.connection.close();
    print(ctx.out, QStringLiteral("%1: %2 bytes before, %3 bytes after packing\n")
                       .arg(archive.path)
                       .arg(before)
                       .arg(QFileInfo(archive.path).size()));
    return 0;
}

} // namespace

const CliCommand packCommand{
    "pack",  "pack                      compact the archive file (it must not be in use by another program)",
    {},      help,
    runPack, 0};

} // namespace kolvane::cli
