#pragma once

#include "archive/mountedvolume.h"
#include "media/filerowreader.h"

#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;

// The progress of a re-read, implemented by the re-read dialog (desktop) and the terminal.
class RereadProgress
{
public:
    virtual ~RereadProgress() = default;
    virtual void setMaximum(qint64 maximum) { (void)maximum; }
    // One step per row (called on the thread the re-read runs on).
    virtual void setPosition(qint64 position) { (void)position; }
    // A file that was not re-read: the line for the messages panel, and why (may be empty).
    virtual void addMessage(const QString &line, const QString &reason) { (void)line, (void)reason; }
    virtual bool isCancelled() const { return false; }
};

struct RereadOptions {
    // Only rows whose file's modification time, status-change time or size differs from what the
    // archive recorded when the file was last read (and rows that never recorded them).
    bool changedOnly = false;
    // Only rows whose file is one of these paths or lies below one of these folders (absolute
    // paths as they are now); empty: every row.
    QStringList paths;
};

struct RereadResult {
    qint64 rows = 0;          // rows visited
    qint64 reread = 0;        // rows updated from their file
    qint64 unchanged = 0;     // skipped by changedOnly
    qint64 notAccessible = 0; // medium absent
    qint64 failed = 0;        // file unreadable, or its row could not be updated
    bool cancelled = false;
    bool anyFailed() const { return notAccessible > 0 || failed > 0; }
};

// Reads the tags and stream values of archived files again and stores them in their rows, each
// row becoming what adding its file today would give. Rows of absent media get "File not
// accessible: " and their stored path, unreadable files "Couldn't read file: " and their path;
// their rows stay as they were. Files are read on the reader's threads many at a time; a row is
// written only where its values differ from the file's. Updates are committed at least every
// second, so a cancelled or failed run keeps what it stored.
RereadResult rereadTags(Connection &connection, const MediaRowContext &context, const MountedVolumes &volumes,
                        const RereadOptions &options, RereadProgress &progress);

} // namespace kolvane
