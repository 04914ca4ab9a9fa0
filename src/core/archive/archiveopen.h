#pragma once

#include "archive/columnwidths.h"
#include "archive/connection.h"

#include <QString>

namespace kolvane {

class ArchiveUi;

// The archive's file name inside the archive folder, and its path there.
inline constexpr char kArchiveFileName[] = "kolvane.db";
QString archiveFilePath(const QString &archiveFolder);

struct ArchiveOpenOptions {
    QString path;                 // the archive file (kolvane.db)
    int storedIndexPageSize = -1; // the saved INDEX_PAGE_SIZE, -1 when missing
    int busyTimeoutMs = Connection::kDefaultBusyTimeoutMs;
};

struct ArchiveOpenResult {
    enum class Status {
        Opened,
        // The indexes were rebuilt and the archive still reports damage; the user has been told
        // ("There are still errors reported...") and start-up ends.
        StillDamaged,
    };
    Status status = Status::Opened;
    bool created = false;          // a new archive was made from the schema
    bool indexesRepaired = false;  // the first test found damaged indexes, rebuilt since
    int indexPageSizeToStore = -1; // save as INDEX_PAGE_SIZE when >= 1
    bool pathColumnWidened = false;
    bool diskIdColumnWidened = false;
    bool fileDateColumnAdded = false;
    bool rereadRequested = false; // the user wants the tags re-read now (after the dFileDate upgrade)
    ColumnWidths widths;
    int fileCount = 0;
};

// The whole opening sequence of start-up, shared by the desktop program and kolvane-cli:
// create a new archive from the schema when there is none; otherwise check, without writing,
// that the file is an archive this program may write; connect; test and repair damaged indexes
// (test again; still damaged ends with StillDamaged); check the page size; run the structure
// upgrades; read the column widths; count the files (also given to ui.setFileCount).
//
// A file that cannot be opened, is not an SQLite database or not an archive, is read-only or is
// locked by another program raises DatabaseError with a message naming the file; the file is not
// changed then. Errors of the upgrades propagate as DatabaseError. The index test reads the whole
// file only for archives up to 64 MiB or after a session that did not close the archive cleanly
// (openingTestDepth); larger archives are tested by the count alone, so they open fast.
ArchiveOpenResult openArchive(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui);

// The text shown when the indexes are still damaged after a rebuild.
QString stillDamagedText();

} // namespace kolvane
