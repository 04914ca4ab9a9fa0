#pragma once

#include "media/mediafile.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kolvane {

// Reads files into archive rows on a thread of its own, in the order they were submitted, so
// that the caller can go on (insert the rows read before, scan the next folder) while files are
// read. Rows are taken in the same order; at most kAhead rows wait read ahead, so memory does not
// grow with the library. A reader that has filled them rests until half have been taken: waking
// it for every row taken would cost two thread switches per file. Only the reading runs on the thread: the archive, the progress and the
// counting stay with the caller.
class RowReader
{
public:
    static constexpr size_t kAhead = 64;

    struct Result {
        FoundFile file;
        bool ok = false;
        ArchiveRow row;
        QString reason; // why the file could not be read
    };

    explicit RowReader(MediaRowContext context);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Queues files to be read after those submitted before.
    void submit(const QList<FoundFile> &files);
    // Files submitted and not yet taken.
    qsizetype pending() const;
    // Whether the next row has been read (take() would not wait).
    bool nextReady() const;
    // The next row, waiting until it has been read; only while pending() > 0.
    Result take();
    // Drops every file not yet taken; returns once the thread has stopped reading them.
    void cancel();

private:
    void run();

    const MediaRowContext m_context;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeReader; // files to read and room ahead, or the end
    std::condition_variable m_wakeTaker;  // a row read
    std::deque<FoundFile> m_todo;
    std::deque<Result> m_ready;
    bool m_reading = false;   // a file is being read outside the lock
    quint64 m_generation = 0; // counts cancels: a row read across one is dropped
    bool m_stop = false;
    bool m_resting = false; // kAhead rows were read: the reader waits until half are taken
    std::thread m_thread;
};

} // namespace kolvane
