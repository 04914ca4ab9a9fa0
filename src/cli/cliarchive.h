#pragma once

#include "clicommand.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "settings/settingsstore.h"

#include <QString>

namespace kolvane::cli {

// The archive as kolvane-cli opens it: --archive PATH, or kolvane.db in the archive folder of
// the user's settings. Questions of the opening sequence get their safe answer ("No").
struct CliArchive {
    SettingsStore store{SettingsStore::defaultFilePath()};
    Connection connection;
    ArchiveOpenResult opened;
    QString path;
    // A dry run: nothing is written beyond what opening itself needs (no setting, no
    // reconciliation of interrupted file operations).
    bool dryRun = false;
    // Write for commands that change the archive; Read ones open an archive that cannot be
    // written read-only; ReadAsItIs ones never create, upgrade or write it.
    ArchiveAccess access = ArchiveAccess::Write;
};

// Undoes the tag writes a killed run left unfinished (every opening for writing does this first);
// what cannot be undone is told on ctx.err.
void recoverTagWrites(CliContext &ctx, Connection &connection);

// Opens (or creates) the archive and undoes unfinished tag writes; false with a message on
// ctx.err when it cannot be used, in the same words for every command (the command then exits
// with status 2). An archive opened read-only is left as it is.
bool openCliArchive(CliContext &ctx, CliArchive &archive);

} // namespace kolvane::cli
