#pragma once

#include "tags/writejournal.h"

#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;

// Records each tag write in the archive's table `tagwrites` before the file is changed and
// removes the record when the change is over. A record left behind belongs to a write that was
// cut short; recoverUnfinishedTagWrites undoes or cleans it up at the next start.
//
// The record must reach the archive before the file changes: the connection may not be inside a
// transaction while tags are written (the journal then refuses the write).
class TagWriteJournal : public tags::WriteJournal
{
public:
    explicit TagWriteJournal(Connection &connection) : m_connection(connection) {}

    bool beginInPlace(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after,
                      qint64 oldSize, qint64 newSize) override;
    bool beginRebuild(const QString &path, const QString &tempPath, const QByteArray &tempIdentity) override;
    void end() override;
    void beginGroup() override;
    void endGroup(GroupEnd end) override;

private:
    bool record(const QString &path, const QString &tempPath, qint64 offset, const QByteArray &before,
                const QByteArray &after, qint64 oldSize, qint64 newSize, qint64 inode, const QByteArray &tempIdentity);

    Connection &m_connection;
    QList<qint64> m_open; // records of the changes begun and not yet ended
    qint64 m_group = 0;   // the open group (its first record's id), 0 when none
    bool m_groupOpen = false;
};

// While it lives, the tag writes of the current thread are journaled in the archive.
class JournaledTagWrites
{
public:
    explicit JournaledTagWrites(Connection &connection) : m_journal(connection), m_scope(&m_journal) {}

private:
    TagWriteJournal m_journal;
    tags::ScopedWriteJournal m_scope;
};

struct TagWriteRecovery {
    int restored = 0; // files put back as they were before a write cut short
    int tempFilesRemoved = 0;
    QStringList messages; // one line per file that could not be put back
};

// Undoes the tag writes that never finished: a file changed in place gets its old bytes back (when
// it holds only old and new bytes, so a file changed since by someone else is left alone), and the
// temporary file of a rebuild is removed when it is the file the write made (its identity was
// recorded), never another file of its name. Every record is cleared. Run by both programs at start.
TagWriteRecovery recoverUnfinishedTagWrites(Connection &connection);

} // namespace kolvane
