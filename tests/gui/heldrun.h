#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>

namespace kolvane::test {

// Runs the test's event loop until `done` holds (at most twenty seconds).
template <typename Predicate>
bool waitUntil(Predicate done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Holds a run on its own thread when it reaches one step, until the test has acted (at most
// twenty seconds), so that a stop lands mid-run whatever the machine's speed.
struct HeldRun {
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    template <typename Step>
    std::function<void(Step)> at(Step step)
    {
        return [this, step](Step now) {
            if (now != step)
                return;
            reached = true;
            QDeadlineTimer deadline(20000);
            while (!released.load() && !deadline.hasExpired())
                QThread::msleep(1);
        };
    }
};

} // namespace kolvane::test
