/*
 * Keeps one journal pointer per thread and lets a file change report its start and end to it.
 * ScopedWriteJournal swaps the pointer in and puts the old one back, so scopes must end in reverse
 * order of their start.
 */
#include "writejournal.h"

namespace kolvane::tags {

namespace {
thread_local WriteJournal *tJournal = nullptr;
}

ScopedWriteJournal::ScopedWriteJournal(WriteJournal *journal) : m_previous(tJournal)
{
    tJournal = journal;
}

ScopedWriteJournal::~ScopedWriteJournal()
{
    tJournal = m_previous;
}

WriteJournal *currentWriteJournal()
{
    return tJournal;
}

JournaledChange::JournaledChange(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after,
                                 qint64 oldSize, qint64 newSize)
    : m_journal(tJournal)
{
    if (m_journal)
        m_ok = m_journal->beginInPlace(path, offset, before, after, oldSize, newSize);
}

JournaledChange::JournaledChange(const QString &path, const QString &tempPath) : m_journal(tJournal)
{
    if (m_journal)
        m_ok = m_journal->beginRebuild(path, tempPath);
}

JournaledChange::~JournaledChange()
{
    // A refused change was never begun, so it gets no end().
    if (m_journal && m_ok)
        m_journal->end();
}

} // namespace kolvane::tags
