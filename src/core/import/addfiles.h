#pragma once

#include "import/rowreader.h"
#include "import/scanfolder.h"
#include "media/filerowreader.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kolvane {

class Connection;
class TextIndexBuilder;
class Transaction;

// One adding run on one archive connection: the media layer's context, the present volumes,
// and the transactions that hold the inserts. A transaction is committed at least every second
// (checked after every file and every folder) and at the end of the run, so cancelling keeps
// every row added and a crash loses at most the last second.
class AddSession
{
public:
    AddSession(Connection &connection, MediaRowContext media, PresentVolumes drives);
    ~AddSession(); // commits what is pending (rows already added stay)
    AddSession(const AddSession &) = delete;
    AddSession &operator=(const AddSession &) = delete;

    Connection &connection() { return m_connection; }
    const MediaRowContext &media() const { return m_media; }
    const PresentVolumes &drives() const { return m_drives; }

    // Appends a line to the error log (set by the program; nothing happens when unset).
    std::function<void(const QString &)> logError;

    // Begins a write transaction unless one is open.
    void begin();
    // Commits when the open transaction is a second old (or `force`).
    void commitIfDue(bool force = false);
    // Rolls the open transaction back and drops the files still being read (after an engine
    // error). Returns how many rows the rolled-back transaction held.
    qint64 abandon();
    // Counts a row appended inside the open transaction.
    void noteRowAppended() { ++m_rowsInTransaction; }
    // Reads files into rows on threads of their own (started on first use).
    RowReader &reader();

    // Builds the search index of the rows the session appends on a thread of its own while it
    // runs, when the archive holds no rows yet (outside a transaction; nothing happens otherwise).
    void buildTextIndexAlongside();
    // Rows read and appended with these ids (the texts are taken), for the index built alongside.
    void indexAlongside(const QList<int> &ids, std::vector<RowReader::Result> &rows);
    // Rows were appended without being handed over: the index built alongside is dropped.
    void stopIndexingAlongside();
    // Commits, then puts the index built alongside into the archive. False when there was none or
    // it could not be used: the rows then stay queued for indexing.
    bool installTextIndex();

private:
    Connection &m_connection;
    MediaRowContext m_media;
    PresentVolumes m_drives;
    std::unique_ptr<Transaction> m_transaction;
    qint64 m_rowsInTransaction = 0;
    QElapsedTimer m_age;
    std::unique_ptr<RowReader> m_reader;
    std::unique_ptr<TextIndexBuilder> m_textIndex;
    qint64 m_cacheSize = -2000;                  // the connection's page cache before the session (SQLite's default)
    static constexpr int kAddCacheSize = -32768; // KiB, as PRAGMA cache_size takes it
};

// How addFoundFiles uses the progress bar: its own (task "Adding files to archive", maximum =
// number of candidates), or left to the scan that hands it one folder's files at a time.
enum class ProgressBarUse { Own, LeaveToScan };

// Adds the candidates not yet archived, in order, while the progress is running: one existence
// query per candidate, then the media layer's insert. Counts each as existing, added or invalid
// (with its reason in run.invalid and "Invalid File <path>" in the messages). A file archived
// meanwhile by another program (the unique index) counts as existing. Engine errors propagate.
// The files are read on the session's reader threads while rows are inserted here. With its own
// bar every candidate is done on return; left to a scan, the last rows of the list may still be
// pending on return, to be inserted while the next folder is scanned (addFolder inserts them all
// before it returns).
void addFoundFiles(AddProgress &progress, const QList<FoundFile> &candidates, AddSession &session, ScanResult &run,
                   ProgressBarUse bar = ProgressBarUse::Own);

// After an engine error: takes the rows of the rolled-back transaction out of the run's added
// count and ids (they are the last ones) and counts them as not kept.
void dropRowsNotKept(ScanResult &run, qint64 rowsLost);

// Whether the scan of a folder walks into the volumes mounted below it (a chosen folder), or
// stays on the folder's volume and out of the folders left out (the scan of all volumes).
enum class FolderScope { CrossVolumes, OneVolume };

// Whether the scan of a folder takes its subfolders too.
enum class Subfolders { No, Yes };

// The adding mode for one folder: forms the folder's identity, shows it, walks the folder (with
// its subfolders when wanted) on a thread of its own and adds the files as soon as they are
// found, so memory does not grow with the size of the library. False, with `error`, when the
// folder has no identity; engine errors propagate (the rows of earlier folders stay). A scan of
// one volume enters none of the folders `leftOut` below the folder (systemFolders() when null).
bool addFolder(const QString &folder, Subfolders subfolders, const QStringList &masks, AddSession &session,
               AddProgress &progress, ScanResult &run, QString *error = nullptr,
               FolderScope scope = FolderScope::CrossVolumes, const QStringList *leftOut = nullptr);

// Result codes of addFileToArchive.
enum AddFileCode : int {
    AddFileAdded = 0,
    AddFileRefused = -1, // extension, missing file, playlist, unexpected error
    AddFileNoIdentifier = -2,
    AddFileExists = -3,
    AddFileInvalid = -4,
};

struct AddFileResult {
    int code = AddFileAdded;
    QString message; // empty on success
    QString reason;  // why an invalid file could not be read
    qint32 id = 0;   // the new row's id when added
};

// Adds one file (dropped files, the File Organizer, kolvane-cli with a file argument).
AddFileResult addFileToArchive(const QString &path, AddSession &session);

} // namespace kolvane
