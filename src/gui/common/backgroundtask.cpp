/*
 * Runs a piece of work on its own thread and brings its reports, questions and end back to the
 * window thread as queued calls on a relay object. One mutex guards the pause and closing flags
 * and the queueing itself; one condition variable wakes the work after a pause, a cancel, an
 * answer or the closing. BackgroundTasks lists the tasks from start() until they finish or are
 * deleted.
 */
#include "backgroundtask.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kolvane::gui {

// The relay has no parent, so the destructor deletes it by hand.
BackgroundTask::BackgroundTask(QObject *parent) : QObject(parent), m_relay(new QObject) {}

BackgroundTask::~BackgroundTask()
{
    requestCancel();
    {
        std::lock_guard lock(m_mutex);
        // Once this is set under the lock, neither post() nor the end of the thread queues
        // anything more on the relay, which is deleted next.
        m_closing = true;
    }
    m_wake.notify_all();
    // Undelivered reports and questions go with the relay; a question the work waits for is
    // released by m_closing.
    delete m_relay;
    m_relay = nullptr;
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(false);
    BackgroundTasks::instance().remove(this);
}

bool BackgroundTask::start(Work work)
{
    // A thread stays joinable until it is joined, and assigning to a joinable std::thread would
    // end the program.
    if (m_running.load() || m_thread.joinable())
        return false;
    m_running.store(true);
    BackgroundTasks::instance().add(this);
    m_thread = std::thread([this, work = std::move(work)] {
        try {
            work(*this);
        } catch (...) {
            // An exception leaving a thread function would terminate the program, so it is kept
            // for failureText().
            m_failure = std::current_exception();
        }
        // Queued after every report of the work, so finished() comes last.
        std::lock_guard lock(m_mutex);
        if (!m_closing)
            QMetaObject::invokeMethod(
                m_relay, [this] { deliverFinished(); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundTask::deliverFinished()
{
    if (m_thread.joinable())
        m_thread.join();
    // The state is settled before the signal, so slots see a stopped task. For the last task,
    // remove() emits allFinished() before this finished().
    m_running.store(false);
    m_finished = true;
    BackgroundTasks::instance().remove(this);
    emit finished();
}

void BackgroundTask::requestCancel()
{
    m_cancel.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

void BackgroundTask::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void BackgroundTask::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

bool BackgroundTask::checkpoint()
{
    std::unique_lock lock(m_mutex);
    // A cancel also ends the wait while paused, and the result is then false.
    m_wake.wait(lock, [this] { return !m_paused || m_closing || m_cancel.load(); });
    return !m_cancel.load();
}

void BackgroundTask::post(std::function<void()> report)
{
    // Held across test and queueing, so the destructor cannot delete the relay in between.
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return;
    QMetaObject::invokeMethod(m_relay, std::move(report), Qt::QueuedConnection);
}

void BackgroundTask::runAndWait(std::function<void()> question)
{
    if (QThread::currentThread() == thread()) {
        question(); // called on the window thread itself (a task run inline in a test)
        return;
    }
    struct Call {
        bool done = false;
    };
    // Shared, because the queued call may outlast this function when the task closes.
    auto call = std::make_shared<Call>();
    std::unique_lock lock(m_mutex);
    if (m_closing)
        return;
    // The question runs on the window thread while this thread waits: what it captures by
    // reference stays alive. Were the relay deleted first, the call is dropped unrun.
    QMetaObject::invokeMethod(
        m_relay,
        [this, call, question = std::move(question)] {
            // Runs without the mutex, so the question may itself call pause(), resume() or
            // requestCancel().
            question();
            {
                std::lock_guard done(m_mutex);
                call->done = true;
            }
            m_wake.notify_all();
        },
        Qt::QueuedConnection);
    m_wake.wait(lock, [&] { return call->done || m_closing; });
}

QString BackgroundTask::failureText() const
{
    if (!m_failure)
        return {};
    try {
        std::rethrow_exception(m_failure);
    } catch (const DatabaseError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

std::unique_ptr<Connection> BackgroundTask::openConnectionLike(const Connection &windowConnection)
{
    auto connection = std::make_unique<Connection>();
    connection->setMappedReads(windowConnection.mappedReadBytes());
    connection->open(windowConnection.path(), windowConnection.mode(), windowConnection.busyTimeoutMs());
    const Connection *window = &windowConnection;
    // The handler may run on the work's thread, so the notice is posted. The window connection
    // must still exist when it arrives.
    connection->setContentsChangedHandler([this, window] { post([window] { window->notifyContentsChanged(); }); });
    return connection;
}

BackgroundTasks &BackgroundTasks::instance()
{
    static BackgroundTasks tasks;
    return tasks;
}

bool BackgroundTasks::anyRunning() const
{
    return !running().isEmpty();
}

QList<BackgroundTask *> BackgroundTasks::running() const
{
    QList<BackgroundTask *> result;
    for (const auto &task : m_tasks)
        if (task && task->isRunning())
            result.append(task.data());
    return result;
}

void BackgroundTasks::cancelAll()
{
    // running() returns a new list, so tasks removed meanwhile do not disturb the loop.
    for (BackgroundTask *task : running())
        task->requestCancel();
}

void BackgroundTasks::add(BackgroundTask *task)
{
    m_tasks.append(task);
}

void BackgroundTasks::remove(BackgroundTask *task)
{
    // A finished task is removed again by its destructor; this test keeps allFinished() from being
    // emitted a second time.
    const bool listed = m_tasks.contains(task);
    m_tasks.removeIf([task](const QPointer<BackgroundTask> &entry) { return !entry || entry.data() == task; });
    if (listed && !anyRunning())
        emit allFinished();
}

} // namespace kolvane::gui
