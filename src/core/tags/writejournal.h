#pragma once

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

// Told about every change a tag writer is about to make to a file, before it is made, so that a
// write cut short (the process killed, the machine stopped) can be undone or cleaned up at the
// next start. The writers call the journal installed on their thread (ScopedWriteJournal); with
// none installed they write unjournaled.
class WriteJournal
{
public:
    virtual ~WriteJournal() = default;

    // The bytes of `path` from `offset` on are about to be overwritten in place, the file going
    // from `oldSize` to `newSize` bytes: `before` are the bytes there now (up to the old end),
    // `after` the bytes to be written. False stops the write before anything is changed.
    virtual bool beginInPlace(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after,
                              qint64 oldSize, qint64 newSize) = 0;
    // The file is about to be rebuilt through a temporary file of identity `tempIdentity`
    // (fileIdentity), renamed over it at the end. `tempPath` is its name, or the first name it may
    // get when it has none yet (temporaryName).
    virtual bool beginRebuild(const QString &path, const QString &tempPath, const QByteArray &tempIdentity) = 0;
    // The change begun last is over: done, or failed and undone.
    virtual void end() = 0;
    // Several changes to one file that must happen together: inside a group an ended change stays
    // recorded until the group ends, so that a group cut short is undone as a whole. A rebuild may
    // only be the last change of a group. endGroup(GroupEnd::Undo) undoes the group's changes now.
    enum class GroupEnd { Undo, Keep };
    virtual void beginGroup() {}
    virtual void endGroup(GroupEnd end) { (void)end; }
};

// A group of changes on the journal of the current thread (see WriteJournal::beginGroup): undone
// unless committed.
class WriteGroup
{
public:
    WriteGroup();
    ~WriteGroup();
    WriteGroup(const WriteGroup &) = delete;
    WriteGroup &operator=(const WriteGroup &) = delete;
    void commit();

private:
    WriteJournal *m_journal;
    bool m_done = false;
};

// Installs a journal for the writes of the current thread while it lives.
class ScopedWriteJournal
{
public:
    explicit ScopedWriteJournal(WriteJournal *journal);
    ~ScopedWriteJournal();
    ScopedWriteJournal(const ScopedWriteJournal &) = delete;
    ScopedWriteJournal &operator=(const ScopedWriteJournal &) = delete;

private:
    WriteJournal *m_previous;
};

// Journals one change for the writers: begin on construction (ok() false when the journal
// refused it), end on destruction.
class JournaledChange
{
public:
    JournaledChange(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after,
                    qint64 oldSize, qint64 newSize);
    JournaledChange(const QString &path, const QString &tempPath, const QByteArray &tempIdentity);
    ~JournaledChange();
    JournaledChange(const JournaledChange &) = delete;
    JournaledChange &operator=(const JournaledChange &) = delete;

    bool ok() const { return m_ok; }

private:
    WriteJournal *m_journal;
    bool m_ok = true;
};

} // namespace kolvane::tags
