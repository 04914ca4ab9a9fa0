/*
 * Carries progress reports from the run's thread to a window's progress object by posting them to
 * the task. Counters and position are held back and only the latest of each is sent, while other
 * reports go out at once. Those first flush what is pending, so the window sees reports in the
 * order they were made.
 */
#include "addfiles/taskaddprogress.h"

#include "common/backgroundtask.h"

namespace kolvane::gui {

TaskAddProgress::TaskAddProgress(BackgroundTask &task, AddProgress *window) : m_task(task), m_window(window)
{
    m_sinceReport.start();
}

TaskAddProgress::~TaskAddProgress()
{
    flush();
}

bool TaskAddProgress::isRunning() const
{
    return m_task.checkpoint();
}

// Restarts the interval even when nothing is pending. The values are copied into the posted call
// because the members are cleared right after it.
void TaskAddProgress::flush()
{
    m_sinceReport.restart();
    if (!m_window || (!m_counts && !m_position))
        return;
    m_task.post([window = m_window, counts = m_counts, position = m_position] {
        if (position)
            window->setPosition(*position);
        if (counts)
            window->showCounts(*counts);
    });
    m_counts.reset();
    m_position.reset();
}

void TaskAddProgress::setTask(const QString &text)
{
    flush();
    if (m_window)
        m_task.post([window = m_window, text] { window->setTask(text); });
}

void TaskAddProgress::setMaximum(qint64 maximum)
{
    flush();
    if (m_window)
        m_task.post([window = m_window, maximum] { window->setMaximum(maximum); });
}

// Replaces a position not yet sent: of reports 10, 30 and 55 ms after the last flush, only the
// third is posted. The destructor sends a last one left waiting.
void TaskAddProgress::setPosition(qint64 position)
{
    m_position = position;
    if (m_sinceReport.elapsed() >= kReportMs)
        flush();
}

void TaskAddProgress::showMedium(const AddMediumText &medium)
{
    flush();
    if (m_window)
        m_task.post([window = m_window, medium] { window->showMedium(medium); });
}

// The hook sees every report, including those replaced before they reach the window.
void TaskAddProgress::showCounts(const AddCounts &counts)
{
    if (countsHook)
        countsHook(counts);
    m_counts = counts;
    if (m_sinceReport.elapsed() >= kReportMs)
        flush();
}

void TaskAddProgress::addMessage(const QString &text)
{
    flush();
    if (m_window)
        m_task.post([window = m_window, text] { window->addMessage(text); });
}

} // namespace kolvane::gui
