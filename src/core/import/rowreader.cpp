#include "rowreader.h"

namespace kolvane {

RowReader::RowReader(MediaRowContext context) : m_context(std::move(context))
{
    m_thread = std::thread([this] { run(); });
}

RowReader::~RowReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_todo.clear();
    }
    m_wakeReader.notify_all();
    m_thread.join();
}

void RowReader::submit(const QList<FoundFile> &files)
{
    if (files.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_todo.insert(m_todo.end(), files.cbegin(), files.cend());
    }
    m_wakeReader.notify_one();
}

qsizetype RowReader::pending() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_todo.size() + m_ready.size()) + (m_reading ? 1 : 0);
}

bool RowReader::nextReady() const
{
    std::lock_guard lock(m_mutex);
    return !m_ready.empty();
}

RowReader::Result RowReader::take()
{
    std::unique_lock lock(m_mutex);
    m_wakeTaker.wait(lock, [this] { return !m_ready.empty() || (m_todo.empty() && !m_reading); });
    if (m_ready.empty())
        return {}; // nothing was pending
    Result result = std::move(m_ready.front());
    m_ready.pop_front();
    const bool wake = m_resting && m_ready.size() <= kAhead / 2;
    if (wake)
        m_resting = false;
    lock.unlock();
    if (wake)
        m_wakeReader.notify_one();
    return result;
}

void RowReader::cancel()
{
    std::unique_lock lock(m_mutex);
    ++m_generation;
    m_todo.clear();
    m_ready.clear();
    m_resting = false;
    m_wakeTaker.wait(lock, [this] { return !m_reading; });
}

void RowReader::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wakeReader.wait(lock, [this] { return m_stop || (!m_todo.empty() && !m_resting); });
        if (m_stop)
            return;
        Result result;
        result.file = std::move(m_todo.front());
        m_todo.pop_front();
        const quint64 generation = m_generation;
        m_reading = true;
        lock.unlock();

        result.ok = buildFileRow(result.file, m_context, result.row, &result.reason);

        lock.lock();
        m_reading = false;
        if (generation == m_generation)
            m_ready.push_back(std::move(result));
        if (m_ready.size() >= kAhead)
            m_resting = true;
        m_wakeTaker.notify_all();
    }
}

} // namespace kolvane
