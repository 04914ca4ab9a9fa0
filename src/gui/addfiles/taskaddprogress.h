#pragma once

#include "import/addprogress.h"

#include <QElapsedTimer>

#include <functional>

#include <optional>

namespace kolvane::gui {

class BackgroundTask;

// The progress of an adding run on a task's thread. Every report goes to `window`, a progress on
// the window thread, through the task (the counters and the bar's position at most every 50 ms,
// the rest as it comes); the run goes on while the task is not cancelled, and holds while the
// window asks whether to cancel (the task is paused meanwhile). `window` must outlive the task's
// reports: it belongs to the window that owns the task.
class TaskAddProgress : public AddProgress
{
public:
    TaskAddProgress(BackgroundTask &task, AddProgress *window);
    ~TaskAddProgress() override; // hands over what is pending

    bool isRunning() const override;

    void setTask(const QString &text) override;
    void setMaximum(qint64 maximum) override;
    void setPosition(qint64 position) override;
    void showMedium(const AddMediumText &medium) override;
    void showCounts(const AddCounts &counts) override;
    void addMessage(const QString &text) override;

    // Hands the latest counters and position to the window now.
    void flush();

    // For tests: called on the run's thread with every report of the counters; it may hold the
    // run there, so that a test cancels it at a known point.
    static inline std::function<void(const AddCounts &)> countsHook;

private:
    static constexpr qint64 kReportMs = 50;

    BackgroundTask &m_task;
    AddProgress *m_window;
    QElapsedTimer m_sinceReport;
    std::optional<AddCounts> m_counts;
    std::optional<qint64> m_position;
};

} // namespace kolvane::gui
