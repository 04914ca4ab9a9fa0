#pragma once

#include "import/scanfolder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kolvane {

// Walks a folder tree (scanFolder) on a thread of its own and hands over what each folder gave,
// in the order the walk found it: the candidates, the files it could not take and its progress
// reports. The thread that adds the rows then never waits for a folder listing, and the walk
// never touches the archive or the real progress display: its reports are replayed by the
// taker. At most kMaxQueuedFiles candidates wait to be taken; the walk then waits, so memory stays
// flat whatever the size of the tree.
class FolderWalk
{
public:
    static constexpr qsizetype kMaxQueuedFiles = 1024;

    // A progress report of the walk, to be made again on the taking thread.
    struct Report {
        enum class Kind { Task, Maximum, Position, Message };
        Kind kind = Kind::Message;
        QString text;
        qint64 value = 0;
    };

    // What one or more folders gave.
    struct Step {
        std::vector<Report> reports;
        QList<FoundFile> found;
        QList<InvalidFile> invalid;
    };

    // Starts walking `folder` with `options` (their folderDone is the walk's own). The folders of
    // `enteredFolders` (device and inode) were entered before and are not entered again.
    FolderWalk(const QString &folder, ScanOptions options, const PresentVolumes &drives,
               QSet<std::pair<quint64, quint64>> enteredFolders);
    // Stops the walk if it still runs and waits for its thread.
    ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Appends every step handed over so far to `steps`, waiting up to `wait` for the first one.
    // False once the walk has ended and everything was taken.
    bool take(std::vector<Step> &steps, std::chrono::milliseconds wait);

    // Replays a step's reports on `progress` and adds its candidates and invalid files to `run`'s
    // counts and list of invalid files (the candidates stay in the step).
    static void replay(Step &step, AddProgress &progress, ScanResult &run);

    // Ends the walk early: the folders not yet walked are left out.
    void stop();

    // Waits for the end of the walk and adds its counters (folders entered, skipped, ...) and the
    // folders it entered to `run`. Rethrows what stopped the walk, if anything did.
    void finish(ScanResult &run);

private:
    // The walk's progress: keeps the reports for the taker; stopped by stop().
    class RecordingProgress : public AddProgress
    {
    public:
        std::vector<Report> reports;
        void setTask(const QString &text) override { reports.push_back({Report::Kind::Task, text, 0}); }
        void setMaximum(qint64 maximum) override { reports.push_back({Report::Kind::Maximum, {}, maximum}); }
        void setPosition(qint64 position) override { reports.push_back({Report::Kind::Position, {}, position}); }
        void addMessage(const QString &text) override { reports.push_back({Report::Kind::Message, text, 0}); }
    };

    void run(const QString &folder, ScanOptions options);
    void handOver(ScanResult &walked);

    const PresentVolumes &m_drives;
    RecordingProgress m_progress;
    ScanResult m_walked; // the walk's own counters, owned by the walking thread until it ends

    std::mutex m_mutex;
    std::condition_variable m_wakeWalker; // room in the queue, or stop
    std::condition_variable m_wakeTaker;  // a step handed over, or the end
    std::deque<Step> m_steps;
    qsizetype m_queuedFiles = 0;
    bool m_takerWaiting = false;
    bool m_stopping = false;
    bool m_ended = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace kolvane
