#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

// One long operation (a search for duplicates, a check, a rename run, an export...) run on a
// thread of its own, so that the windows stay responsive and never pump events inside it.
//
// The work talks to the windows only through the task: post() hands a report (progress, a line
// for a results box) to the window thread without waiting, callOnWindowThread() asks a question
// there and waits for the answer. Cancel is a flag the work looks at between steps
// (checkpoint()); while the window asks whether to cancel, pause() holds the work at its next
// checkpoint, so "No" goes on exactly where it was.
//
// A task is owned by a window-thread object. Deleting it while it runs cancels it, drops the
// reports and questions not yet delivered (a waiting question gets no answer: its default) and
// waits for the thread; windows therefore cancel first and close when finished() arrives (see
// BackgroundTasks for quitting).
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(BackgroundTask &task)>;

    explicit BackgroundTask(QObject *parent = nullptr);
    ~BackgroundTask() override;

    // Starts the work on a new thread. One run per task; a second start while it runs is refused.
    bool start(Work work);
    bool isRunning() const { return m_running.load(); }
    // The run ended (normally, cancelled or by an exception); finished() has been emitted.
    bool hasFinished() const { return m_finished; }

    // Cancel: the work stops at its next checkpoint. Also releases a pause.
    void requestCancel();
    bool isCancelRequested() const { return m_cancel.load(); }
    // Holds the work at its next checkpoint until resume() or requestCancel().
    void pause();
    void resume();

    // From the work: false once cancel was requested; blocks while paused.
    bool checkpoint();

    // From the work: runs `report` on the window thread later, without waiting. Reports arrive in
    // the order they were posted, and all of them before finished().
    void post(std::function<void()> report);

    // From the work: runs `question` on the window thread and waits for its result. When the task
    // is deleted before the question ran, returns `abandoned` without running it.
    template <typename F>
    auto callOnWindowThread(F &&question, std::invoke_result_t<F> abandoned = {}) -> std::invoke_result_t<F>
    {
        using Result = std::invoke_result_t<F>;
        auto answer = std::make_shared<std::optional<Result>>();
        runAndWait([answer, &question] { *answer = question(); });
        return answer->has_value() ? std::move(**answer) : abandoned;
    }

    // The exception the work ended with (null when it returned), for the window to report.
    std::exception_ptr failure() const { return m_failure; }
    // The failure's text (what() of a std::exception or DatabaseError), empty without one.
    QString failureText() const;

    // Opens a connection of the work's own on the archive of `windowConnection` (same file, same
    // mode, same busy time-out and memory-mapped reads). Changes it makes mark the window connection's cached lists stale, on the window thread.
    std::unique_ptr<Connection> openConnectionLike(const Connection &windowConnection);

signals:
    // Emitted on the window thread when the work has returned and every report was delivered.
    void finished();

private:
    void runAndWait(std::function<void()> question);
    void deliverFinished();

    // Lives on the window thread; reports and questions are queued calls on it. Deleting it drops
    // those not yet delivered.
    QObject *m_relay = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    bool m_finished = false;
    std::exception_ptr m_failure;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_paused = false;
    bool m_closing = false;
};

// Every task running in the program: quitting cancels them all and closes the program once the
// last has stopped.
class BackgroundTasks : public QObject
{
    Q_OBJECT
public:
    static BackgroundTasks &instance();

    bool anyRunning() const;
    QList<BackgroundTask *> running() const;
    void cancelAll();

signals:
    // The last running task finished.
    void allFinished();

private:
    friend class BackgroundTask;
    void add(BackgroundTask *task);
    void remove(BackgroundTask *task);

    QList<QPointer<BackgroundTask>> m_tasks;
};

} // namespace kolvane::gui
