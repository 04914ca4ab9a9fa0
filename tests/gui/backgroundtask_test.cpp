/*
 * Exercises a background task that runs a callable on a worker thread and talks back to the window
 * thread through posted reports and blocking questions. Both are delivered only while the test
 * pumps the event loop, so most tests start a task and then spin in the wait helpers until it has
 * finished. Results are locals captured by reference and read after the end of the work; atomics
 * are used where both threads look at a value during the run. The registry of running tasks is
 * shared by the whole process, so a test must not leave a task running.
 */
#include "archive/connection.h"
#include "common/backgroundtask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using kolvane::gui::BackgroundTask;
using kolvane::gui::BackgroundTasks;

namespace {

// Runs the test's event loop until `done` holds (at most ten seconds).
template <typename Predicate>
bool waitUntil(Predicate done)
{
    QDeadlineTimer deadline(10000);
    // The condition is tested before the deadline and once more on return, so one that comes true
    // during the last pass still counts as met.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns at once when nothing is queued; the short sleep keeps the loop
        // from spinning at full load while the worker makes progress.
        QThread::msleep(1);
    }
    return done();
}

bool waitFinished(BackgroundTask &task)
{
    return waitUntil([&] { return task.hasFinished(); });
}

} // namespace

TEST(BackgroundTaskTest, ReportsArriveInOrderBeforeFinishedAndQuestionsAreAnsweredOnTheWindowThread)
{
    BackgroundTask task;
    QList<int> reports;
    QThread *windowThread = QThread::currentThread();
    bool askedOnWindowThread = false;
    int answer = 0;
    ASSERT_TRUE(task.start([&](BackgroundTask &self) {
        for (int i = 0; i < 100; ++i)
            self.post([&reports, i] { reports.append(i); });
        // Blocks the worker until the window thread pumps events, which first happens in
        // waitFinished() below.
        answer = self.callOnWindowThread([&] {
            askedOnWindowThread = QThread::currentThread() == windowThread;
            return 42;
        });
        self.post([&reports] { reports.append(-1); });
    }));
    // The first run cannot have ended yet: its question waits for an event loop that has not
    // turned since the start.
    EXPECT_FALSE(task.start([](BackgroundTask &) {})) << "one run at a time";
    ASSERT_TRUE(waitFinished(task));
    EXPECT_TRUE(askedOnWindowThread);
    EXPECT_EQ(answer, 42);
    // 100 numbers and the closing -1. Nothing in the work waits for that last report, so finding
    // it here shows that reports are delivered before the task counts as finished.
    ASSERT_EQ(reports.size(), 101);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(reports[i], i);
    EXPECT_EQ(reports.last(), -1);
    EXPECT_FALSE(task.isRunning());
    EXPECT_FALSE(task.failure());
}

TEST(BackgroundTaskTest, PauseHoldsTheWorkAndCancelReleasesIt)
{
    BackgroundTask task;
    std::atomic<int> steps{0};
    // Pausing before the start means that the very first checkpoint() already holds, so no step
    // can slip through.
    task.pause();
    ASSERT_TRUE(task.start([&](BackgroundTask &self) {
        while (self.checkpoint())
            ++steps;
    }));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.load(), 0) << "paused before the first checkpoint";
    task.resume();
    ASSERT_TRUE(waitUntil([&] { return steps.load() > 0; }));
    EXPECT_TRUE(BackgroundTasks::instance().anyRunning());
    int allFinished = 0;
    QObject::connect(&BackgroundTasks::instance(), &BackgroundTasks::allFinished, &task, [&] { ++allFinished; });
    // The work's loop has no exit except checkpoint() returning false, so the finish awaited below
    // can only come from this cancel.
    BackgroundTasks::instance().cancelAll();
    ASSERT_TRUE(waitFinished(task));
    EXPECT_TRUE(task.isCancelRequested());
    EXPECT_FALSE(BackgroundTasks::instance().anyRunning());
    EXPECT_EQ(allFinished, 1);
}

TEST(BackgroundTaskTest, AFailureIsKeptForTheWindow)
{
    BackgroundTask task;
    // The exception must not leave the worker thread; the task keeps it, and its what() text
    // becomes failureText().
    task.start([](BackgroundTask &) { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(waitFinished(task));
    EXPECT_TRUE(task.failure());
    EXPECT_EQ(task.failureText(), "disk full");
}

TEST(BackgroundTaskTest, DeletingARunningTaskReleasesAWaitingQuestionWithoutRunningIt)
{
    auto task = std::make_unique<BackgroundTask>();
    std::atomic<bool> asking{false};
    bool questionRan = false;
    int answer = 0;
    task->start([&](BackgroundTask &self) {
        asking = true;
        // Returns 1 if the question runs and the fallback -7 if the task goes away first, so the
        // answer tells the two apart.
        answer = self.callOnWindowThread(
            [&] {
                questionRan = true;
                return 1;
            },
            -7);
    });
    // The window thread never returns to its event loop before the task goes.
    while (!asking.load())
        QThread::msleep(1);
    // The flag is set just before the call, so this gives the worker time to be really waiting
    // inside it.
    QThread::msleep(20);
    // The plain variables are read right after this, which relies on the destructor returning only
    // when the work has ended.
    task.reset();
    EXPECT_FALSE(questionRan);
    EXPECT_EQ(answer, -7);
    EXPECT_FALSE(BackgroundTasks::instance().anyRunning());
}

TEST(BackgroundTaskTest, TheWorksConnectionOpensTheWindowsArchiveTheSameWay)
{
    QTemporaryDir dir;
    kolvane::Connection window;
    window.setMappedReads(kolvane::Connection::kDesktopMappedBytes);
    window.open(dir.filePath(QStringLiteral("a.db")), kolvane::Connection::OpenMode::ReadWriteCreate);
    // An unusual value, so that finding it on the work's connection means it was taken over from
    // this one.
    window.setBusyTimeoutMs(1234);
    window.exec(QStringLiteral("CREATE TABLE t(x)"));
    int staleMarks = 0;
    window.setContentsChangedHandler([&] { ++staleMarks; });

    BackgroundTask task;
    QString path;
    bool mapped = false;
    int busy = 0;
    task.start([&](BackgroundTask &self) {
        auto own = self.openConnectionLike(window);
        path = own->path();
        mapped = own->readsMapped();
        busy = own->busyTimeoutMs();
        // Called on the worker's own connection, yet it has to reach the handler set on the
        // window's connection, once.
        own->notifyContentsChanged();
    });
    ASSERT_TRUE(waitFinished(task));
    EXPECT_EQ(path, window.path());
    EXPECT_TRUE(mapped);
    EXPECT_EQ(busy, 1234);
    EXPECT_EQ(staleMarks, 1) << "the window's cached lists learn of the work's changes on the window thread";
}
