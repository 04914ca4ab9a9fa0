#pragma once

#include "archive/archiverepair.h"
#include "archive/columnwidths.h"
#include "archive/connection.h"

#include <QString>

namespace kolvane {

class ArchiveUi;
class DatabaseError;

// The archive's file name inside the archive folder, and its path there.
inline constexpr char kArchiveFileName[] = "kolvane.db";
QString archiveFilePath(const QString &archiveFolder);

// What the opener means to do with the archive.
enum class ArchiveAccess {
    // Change it: the archive must be writable (the desktop program, adding, tagging, ...).
    Write,
    // Read it, opening it as Write does while it can be written (a missing archive is created,
    // an older one upgraded); one that cannot be written (a read-only file, folder or file
    // system, or a full disk) is opened read-only instead, as it is.
    Read,
    // Read it as it is: never created, upgraded, repaired or written, whatever it allows.
    ReadAsItIs,
};

struct ArchiveOpenOptions {
    QString path;                 // the archive file (kolvane.db)
    int storedIndexPageSize = -1; // the saved INDEX_PAGE_SIZE, -1 when missing
    int busyTimeoutMs = Connection::kDefaultBusyTimeoutMs;
    ArchiveAccess access = ArchiveAccess::Write;
    OpeningTest test = OpeningTest::WholeWhenSmall;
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
    int fileCount = 0;      // not counted for ArchiveAccess::ReadAsItIs
    bool readOnly = false;  // opened read-only (readOnlyReason tells why when it could not be written)
    QString readOnlyReason; // "the folder ... is read-only", "the disk that holds it is full", ...
};

// The whole opening sequence of start-up, shared by the desktop program and kolvane-cli:
// create a new archive from the schema when there is none; otherwise check, without writing,
// that the file is an archive this program may write; connect; test and repair damaged indexes
// (test again; still damaged ends with StillDamaged); check the page size; run the structure
// upgrades; read the column widths; count the files (also given to ui.setFileCount).
//
// Anything but a regular file (or a missing path) is refused before it is opened, so a named pipe
// or a device never blocks or is written. A file that is not an SQLite database, is cut short,
// is another program's database (no table maindata, or one without this program's columns: looked
// at read-only), cannot be written (ArchiveAccess::Write), lies on a full disk or is locked by
// another program raises DatabaseError with a message naming the file (archiveOpenErrorText), in
// the same words for every caller; the file is not changed then, and nothing is left beside it.
// Errors of the upgrades propagate as DatabaseError.
//
// Opening takes the write lock only to create, repair or upgrade: rows another program queued
// for the text index are left to the next write (or the desktop program's idle catch-up). The index test reads the whole
// file only for archives up to 64 MiB or after a session that did not close the archive cleanly
// (openingTestDepth); larger archives are tested by the count alone, so they open fast.
ArchiveOpenResult openArchive(Connection &connection, const ArchiveOpenOptions &options, ArchiveUi &ui);

// The text shown when the indexes are still damaged after a rebuild.
QString stillDamagedText();

// The messages of an archive that cannot be written: read-only (with why: "the folder ... is
// read-only") and on a full disk.
QString archiveReadOnlyText(const QString &path, const QString &reason);
QString archiveDiskFullText(const QString &path);

// An engine error met while opening or using the archive as the message that says what happened
// (not an archive, cut short, read-only, disk full, locked), naming the file.
QString archiveOpenErrorText(const DatabaseError &error, const QString &path);

} // namespace kolvane
