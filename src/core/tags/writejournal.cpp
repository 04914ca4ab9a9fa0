/*
 * Connects the tag writers to the journal installed on the current thread. Changes and groups take
 * the journal pointer when constructed and report to that same journal until destroyed; without
 * one they do nothing and a change counts as accepted.
 */
#include "writejournal.h"

namespace kolvane::tags {

namespace {
thread_local WriteJournal *threadJournal = nullptr;
}

ScopedWriteJournal::ScopedWriteJournal(WriteJournal *journal) : m_previous(threadJournal)
{
    threadJournal = journal;
}

ScopedWriteJournal::~ScopedWriteJournal()
{
    // Putting back the earlier pointer lets installations nest, provided they end in reverse
    // order.
    threadJournal = m_previous;
}

JournaledChange::JournaledChange(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after,
                                 qint64 oldSize, qint64 newSize)
    : m_journal(threadJournal)
{
    if (m_journal)
        m_ok = m_journal->beginInPlace(path, offset, before, after, oldSize, newSize);
}

JournaledChange::JournaledChange(const QString &path, const QString &tempPath, const QByteArray &tempIdentity)
    : m_journal(threadJournal)
{
    if (m_journal)
        m_ok = m_journal->beginRebuild(path, tempPath, tempIdentity);
}

WriteGroup::WriteGroup() : m_journal(threadJournal)
{
    if (m_journal)
        m_journal->beginGroup();
}

WriteGroup::~WriteGroup()
{
    if (m_journal && !m_done)
        m_journal->endGroup(WriteJournal::GroupEnd::Undo);
}

void WriteGroup::commit()
{
    if (m_journal && !m_done)
        m_journal->endGroup(WriteJournal::GroupEnd::Keep);
    // Keeps the destructor from undoing the committed group, and a second commit from ending it
    // twice.
    m_done = true;
}

JournaledChange::~JournaledChange()
{
    // A refused change was never begun, so it must not be ended.
    if (m_journal && m_ok)
        m_journal->end();
}

} // namespace kolvane::tags
