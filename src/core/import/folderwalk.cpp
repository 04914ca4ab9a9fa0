/*
 * Runs scanFolder() on a second thread and passes what it finds to one taker through m_steps, a
 * queue guarded by m_mutex. After a folder the walk moves its finds and recorded reports into a
 * Step; the taker collects steps with take() and applies each with replay(). When take() returns
 * false, finish() joins the thread and only then reads the counters in m_walked and the error.
 */
#include "folderwalk.h"

#include <utility>

namespace kolvane {

// `drives` is kept by reference and read on the walking thread, so it must outlive this object.
FolderWalk::FolderWalk(const QString &folder, ScanOptions options, const PresentVolumes &drives,
                       QSet<std::pair<quint64, quint64>> enteredFolders)
    : m_drives(drives)
{
    m_walked.enteredFolders = std::move(enteredFolders);
    m_thread = std::thread([this, folder, options = std::move(options)]() mutable { run(folder, std::move(options)); });
}

FolderWalk::~FolderWalk()
{
    stop();
}

void FolderWalk::run(const QString &folder, ScanOptions options)
{
    options.folderDone = [this](ScanResult &walked) { handOver(walked); };
    std::exception_ptr error;
    try {
        scanFolder(folder, options, 0, m_drives, m_progress, m_walked);
        handOver(m_walked); // the reports after the last folder's files
    } catch (...) {
        // An exception that left the thread's function would end the program, so it is kept for
        // finish().
        error = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_ended = true;
    }
    m_wakeTaker.notify_all();
}

void FolderWalk::handOver(ScanResult &walked)
{
    if (walked.found.isEmpty() && walked.invalid.isEmpty() && m_progress.reports.empty())
        return;
    Step step;
    step.reports = std::move(m_progress.reports);
    m_progress.reports.clear();
    step.found = std::move(walked.found);
    walked.found.clear();
    step.invalid = std::move(walked.invalid);
    walked.invalid.clear();
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        // The limit is tested before the step is added, so one large folder may exceed it: with
        // 1000 files queued, a folder of 5000 makes 6000.
        m_wakeWalker.wait(lock, [this] { return m_stopping || m_queuedFiles < kMaxQueuedFiles; });
        if (m_stopping)
            return;
        m_queuedFiles += step.found.size();
        m_steps.push_back(std::move(step));
        wake = m_takerWaiting;
    }
    if (wake)
        m_wakeTaker.notify_one();
}

bool FolderWalk::take(std::vector<Step> &steps, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (m_steps.empty() && !m_ended && wait.count() > 0) {
        m_takerWaiting = true;
        m_wakeTaker.wait_for(lock, wait, [this] { return !m_steps.empty() || m_ended; });
        m_takerWaiting = false;
    }
    // An empty result with true means that the wait ran out while the walk goes on.
    if (m_steps.empty())
        return !m_ended;
    for (Step &step : m_steps)
        steps.push_back(std::move(step));
    m_steps.clear();
    m_queuedFiles = 0;
    lock.unlock();
    m_wakeWalker.notify_one();
    return true;
}

void FolderWalk::replay(Step &step, AddProgress &progress, ScanResult &run)
{
    for (const Report &report : step.reports) {
        switch (report.kind) {
        case Report::Kind::Task:
            progress.setTask(report.text);
            break;
        case Report::Kind::Maximum:
            progress.setMaximum(report.value);
            break;
        case Report::Kind::Position:
            progress.setPosition(report.value);
            break;
        case Report::Kind::Message:
            progress.addMessage(report.text);
            break;
        }
    }
    run.counts.found += step.found.size();
    run.counts.invalid += step.invalid.size();
    run.invalid += step.invalid;
    showAddProgress(progress, run.counts);
}

void FolderWalk::stop()
{
    if (!m_thread.joinable())
        return;
    // Both signals are needed: scanFolder() asks isRunning(), while a walk waiting in handOver()
    // is released only by m_stopping.
    m_progress.cancelNow();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeWalker.notify_all();
    m_thread.join();
}

// Call it after take() has returned false or after stop(): a walk still waiting for room in the
// queue would keep the join from returning.
void FolderWalk::finish(ScanResult &run)
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    // The found and invalid counts are not added here, because replay() has already counted them
    // step by step.
    run.foldersEntered += m_walked.foldersEntered;
    run.skippedHidden += m_walked.skippedHidden;
    run.skippedLoops += m_walked.skippedLoops;
    run.skippedOtherVolumes += m_walked.skippedOtherVolumes;
    run.volumeDevice = m_walked.volumeDevice;
    run.enteredFolders = std::move(m_walked.enteredFolders);
}

} // namespace kolvane
