/*
 * Reader threads pull files from one queue, build the rows outside the lock and put them into a
 * map keyed by the file's number. The caller submits files and takes rows back in number order,
 * which restores the order of submission. One mutex guards the queue, the map and the counters,
 * and a generation counter lets cancel() disown rows still being read.
 */
#include "rowreader.h"

#include <QThread>

#include <algorithm>

namespace kolvane {

RowReader::RowReader(MediaRowContext context, int threads) : m_context(std::move(context))
{
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 2, 4);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

RowReader::~RowReader()
{
    {
        std::lock_guard lock(m_mutex);
        // Queued files are dropped, but a file already being read is finished before its thread
        // sees the flag, so join() may wait for it.
        m_stop = true;
        m_todo.clear();
    }
    m_wakeReader.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void RowReader::submit(const QList<FoundFile> &files)
{
    if (files.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_todo.insert(m_todo.end(), files.cbegin(), files.cend());
    }
    m_wakeReader.notify_all();
}

qsizetype RowReader::pending() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_todo.size() + m_done.size()) + m_reading;
}

bool RowReader::nextReady() const
{
    std::lock_guard lock(m_mutex);
    // If file 5 is read while file 4 is still in work, the map starts with 5 and nothing is ready
    // yet.
    return !m_done.empty() && m_done.begin()->first == m_nextToTake;
}

RowReader::Result RowReader::take()
{
    std::unique_lock lock(m_mutex);
    m_wakeTaker.wait(lock, [this] {
        return (!m_done.empty() && m_done.begin()->first == m_nextToTake)
               || (m_todo.empty() && m_reading == 0 && m_done.empty());
    });
    if (m_done.empty())
        return {}; // nothing was pending
    Result result = std::move(m_done.begin()->second);
    m_done.erase(m_done.begin());
    // Readers rest at a distance of 64; the take that brings it down to 32 wakes them.
    ++m_nextToTake;
    // Readers that found no room rest until half of it is free again: waking one for every row
    // taken would cost two thread switches per file while the caller is the slower side.
    const bool wake = m_resting && m_nextToRead - m_nextToTake <= kAhead / 2;
    if (wake)
        m_resting = false;
    lock.unlock();
    if (wake)
        m_wakeReader.notify_all();
    return result;
}

void RowReader::cancel()
{
    std::unique_lock lock(m_mutex);
    // Raised before the wait, which releases the lock: readers finishing meanwhile see another
    // generation and discard their rows.
    ++m_generation;
    m_todo.clear();
    m_done.clear();
    m_wakeTaker.wait(lock, [this] { return m_reading == 0; });
    // Numbers handed out are not reused, so taking resumes at the number the next submitted file
    // will get.
    m_nextToTake = m_nextToRead;
    m_resting = false;
}

void RowReader::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wakeReader.wait(lock, [this] { return m_stop || (!m_todo.empty() && !m_resting); });
        if (m_stop)
            return;
        if (m_nextToRead - m_nextToTake >= kAhead) {
            m_resting = true;
            continue;
        }
        Result result;
        result.file = std::move(m_todo.front());
        m_todo.pop_front();
        // Drawn under the same lock as the removal from the queue, so numbers follow the order of
        // submission.
        const quint64 number = m_nextToRead++;
        const quint64 generation = m_generation;
        ++m_reading;
        lock.unlock();

        result.ok = buildFileRow(result.file, m_context, result.row, &result.reason);

        lock.lock();
        --m_reading;
        if (generation == m_generation)
            m_done.emplace(number, std::move(result));
        // Also needed for a dropped row, because cancel() waits for m_reading to reach 0.
        m_wakeTaker.notify_all();
    }
}

} // namespace kolvane
