#pragma once

#include "maintenance/maintenanceprogress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

class BackgroundTask;

// The small progress window of the archive check and the duplicate finder: a caption by stage,
// a counter of what was found, a bar and "&Cancel". Stays on top; the run itself works on a
// thread of its own and reports here (ProgressRelay). "&Cancel", Esc and the window's close
// button all mean Cancel: cancelRequested() is emitted and the window stays until the run ends.
// While files are compared it estimates the time left from the pace so far.
class CheckProgressWindow : public QDialog, public MaintenanceProgress
{
    Q_OBJECT
public:
    explicit CheckProgressWindow(QWidget *parent = nullptr);

    void begin(Stage stage, qint64 maximum) override;
    void advance(qint64 position, qint64 found) override;
    void end() override;
    bool isCancelled() const override { return m_cancelled; }
    void cancel();

    QLabel *counter() const { return m_counter; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *timeLeftLabel() const { return m_timeLeftLabel; }
    QLabel *timeLeft() const { return m_timeLeft; }

signals:
    void cancelRequested();

protected:
    void reject() override; // Esc
    void closeEvent(QCloseEvent *event) override;

private:
    void showTimeLeft(qint64 position);

    QLabel *m_label;
    QLabel *m_counter;
    QLabel *m_timeLeftLabel;
    QLabel *m_timeLeft;
    QElapsedTimer m_clock;
    qint64 m_maximum = 0;
    bool m_estimates = false; // comparing files: the time left is shown once some work is done
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    qint64 m_divisor = 1;
    bool m_cancelled = false;
};

// The progress of a run on a BackgroundTask, for the core: stages and counts go to the window as
// reports (at most one advance every 50 ms), and the run is cancelled when the task is.
class ProgressRelay : public MaintenanceProgress
{
public:
    ProgressRelay(BackgroundTask &task, CheckProgressWindow *window);

    void begin(Stage stage, qint64 maximum) override;
    void advance(qint64 position, qint64 found) override;
    void end() override;
    bool isCancelled() const override;

    // For tests: called on the work's thread at every cancel check, so that a test can hold a run
    // in its middle (until it cancels the task) without depending on how fast the machine is.
    static std::function<void(BackgroundTask &task)> &stepHook();

private:
    BackgroundTask &m_task;
    QPointer<CheckProgressWindow> m_window;
    std::chrono::steady_clock::time_point m_lastReport{};
};

} // namespace kolvane::gui
