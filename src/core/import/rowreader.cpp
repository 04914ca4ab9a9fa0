/*
 * Reads files into rows on several threads and returns the rows in the order of submission.
 * submit() fills m_todo; each thread in run() takes a few files from its front, numbers them from
 * m_nextToRead, reads them without the lock and stores the results in m_done under their numbers.
 * takeReady() removes rows while the lowest number there equals m_nextToTake. m_mutex guards all
 * of this shared state.
 */
#include "rowreader.h"

#include <QThread>

#include <algorithm>

namespace kolvane {

RowReader::RowReader(MediaRowContext context, int threads, EncodeTexts encode)
    : m_context(std::move(context)),
      m_threadCount(threads > 0 ? threads : std::clamp(QThread::idealThreadCount(), 2, 4)),
      m_encode(encode)
{
    for (int i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { run(); });
}

// A reader finishes the files it has in hand before it sees m_stop; files not yet begun are
// dropped.
RowReader::~RowReader()
{
    {
        std::lock_guard lock(m_mutex);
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
    // A folder of a few files wakes as many readers as it has files, not all of them.
    if (files.size() >= m_threadCount) {
        m_wakeReader.notify_all();
    } else {
        for (qsizetype i = 0; i < files.size(); ++i)
            m_wakeReader.notify_one();
    }
}

qsizetype RowReader::pending() const
{
    std::lock_guard lock(m_mutex);
    // Under the lock a file is in just one of the three: queued, being read or done.
    return qsizetype(m_todo.size() + m_done.size()) + m_reading;
}

bool RowReader::nextReady() const
{
    std::lock_guard lock(m_mutex);
    return !m_done.empty() && m_done.begin()->first == m_nextToTake;
}

size_t RowReader::takeReady(std::vector<Result> &rows, size_t max, Wait wait)
{
    std::unique_lock lock(m_mutex);
    // The map is sorted by number, so its first entry decides: with m_nextToTake at 5, rows 6 and
    // 7 stay until 5 is read.
    const auto nextRead = [this] { return !m_done.empty() && m_done.begin()->first == m_nextToTake; };
    if (wait == Wait::Yes) {
        m_takerWaiting = true;
        m_wakeTaker.wait(lock, [&] { return nextRead() || (m_todo.empty() && m_reading == 0 && m_done.empty()); });
        m_takerWaiting = false;
    }
    size_t taken = 0;
    for (; taken < max && nextRead(); ++taken) {
        rows.push_back(std::move(m_done.begin()->second));
        m_done.erase(m_done.begin());
        ++m_nextToTake;
    }
    // Resting readers are woken once 32 or fewer of the 64 rows remain ahead, not for each row
    // taken.
    const bool wake = m_resting && m_nextToRead - m_nextToTake <= kAhead / 2;
    if (wake)
        m_resting = false;
    lock.unlock();
    if (wake)
        m_wakeReader.notify_all();
    return taken;
}

RowReader::Result RowReader::take()
{
    std::vector<Result> next;
    if (takeReady(next, 1, Wait::Yes) == 0)
        return {}; // nothing was pending
    return std::move(next.front());
}

void RowReader::cancel()
{
    std::unique_lock lock(m_mutex);
    ++m_generation;
    m_todo.clear();
    m_done.clear();
    m_takerWaiting = true;
    m_wakeTaker.wait(lock, [this] { return m_reading == 0; });
    m_takerWaiting = false;
    // Numbering goes on from here instead of restarting, so the next file submitted is also the
    // next one to take.
    m_nextToTake = m_nextToRead;
    // No row is left whose taking would end the rest, so the readers would otherwise sleep through
    // the next submit().
    m_resting = false;
}

void RowReader::run()
{
    std::vector<Result> read;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wakeReader.wait(lock, [this] { return m_stop || (!m_todo.empty() && !m_resting); });
        if (m_stop)
            return;
        // Counts rows being read as well as done. With 4 threads, 10 queued files give 2 per turn
        // and 100 give 4, but with 62 rows ahead there is room for only 2.
        const quint64 ahead = m_nextToRead - m_nextToTake;
        if (ahead >= kAhead) {
            m_resting = true;
            continue;
        }
        // With plenty to read, each reader takes a few files at a time: the readers and the taker
        // then queue up at the lock a few times less often.
        const size_t count = std::clamp<size_t>(m_todo.size() / size_t(m_threadCount), 1,
                                                std::min<size_t>(kFilesPerTurn, kAhead - ahead));
        read.resize(count);
        for (Result &r : read) {
            r.file = std::move(m_todo.front());
            m_todo.pop_front();
        }
        const quint64 first = m_nextToRead;
        m_nextToRead += count;
        const quint64 generation = m_generation;
        // Raised before the lock is released, so that cancel() waits for these files.
        m_reading += int(count);
        lock.unlock();

        for (Result &r : read) {
            r.ok = buildFileRow(r.file, m_context, r.row, &r.reason);
            if (r.ok && m_encode == EncodeTexts::Yes)
                r.texts = AppendedTexts(r.row);
        }

        lock.lock();
        m_reading -= int(count);
        if (generation == m_generation) {
            for (size_t i = 0; i < count; ++i)
                m_done.emplace(first + i, std::move(read[i]));
        }
        // Emptied so that the next resize() makes fresh results with nothing left from this turn.
        read.clear();
        // The taker waits for one row (or, cancelling, for the last reader): the others would
        // only wake it to sleep again.
        if (m_takerWaiting && ((m_nextToTake >= first && m_nextToTake < first + count) || m_reading == 0))
            m_wakeTaker.notify_one();
    }
}

} // namespace kolvane
