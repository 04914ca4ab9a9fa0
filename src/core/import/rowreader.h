#pragma once

#include "archive/recordaccess.h"
#include "media/filerowreader.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kolvane {

// Reads files into archive rows on threads of their own, so that the caller can go on (insert the
// rows read before, scan the next folder) while files are read. Rows are taken in the order the
// files were submitted, whichever thread read them; at most kAhead rows are read ahead of the
// one taken next, so memory does not grow with the library. Only the reading runs on the
// threads: the archive, the progress and the counting stay with the caller.
class RowReader
{
public:
    static constexpr size_t kAhead = 64;
    // The most files a reader takes at a time.
    static constexpr size_t kFilesPerTurn = 4;

    struct Result {
        FoundFile file;
        bool ok = false;
        ArchiveRow row;
        AppendedTexts texts; // the row's texts encoded for appending (EncodeTexts::Yes)
        QString reason;      // why the file could not be read
    };

    // Whether the readers also encode each row's texts for appendRows.
    enum class EncodeTexts { No, Yes };

    // `threads` readers; 0 takes one per processor, at least two (a file on a slow disk or
    // share then does not hold up the next) and at most four.
    explicit RowReader(MediaRowContext context, int threads = 0, EncodeTexts encode = EncodeTexts::No);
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
    // Appends the rows read next, in order, to `rows`: at most `max`, those already read, or when
    // `wait` at least one (waiting for it) as long as any is pending. Returns how many it took.
    enum class Wait { No, Yes };
    size_t takeReady(std::vector<Result> &rows, size_t max, Wait wait);
    // Drops every file not yet taken; returns once the threads have stopped reading them.
    void cancel();

private:
    void run();

    const MediaRowContext m_context;
    const int m_threadCount;
    const EncodeTexts m_encode;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeReader; // files to read and room ahead, or the end
    std::condition_variable m_wakeTaker;  // a row read, or a reader done after a cancel
    std::deque<FoundFile> m_todo;         // files m_nextToRead, m_nextToRead + 1, ...
    std::map<quint64, Result> m_done;     // rows read and not taken, by the file's number
    quint64 m_nextToRead = 0;             // the number of m_todo's first file
    quint64 m_nextToTake = 0;             // the number of the next row to take
    int m_reading = 0;                    // files being read outside the lock
    quint64 m_generation = 0;             // counts cancels: a row read across one is dropped
    bool m_takerWaiting = false;          // the taker waits in takeReady() or cancel()
    bool m_stop = false;
    bool m_resting = false; // kAhead rows are read ahead: the readers wait until half are taken
    std::vector<std::thread> m_threads;
};

} // namespace kolvane
