#pragma once

#include "maintenance/maintenanceprogress.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

// The small progress window of the archive check and the duplicate finder: a caption by stage,
// a counter of what was found, a bar and "&Cancel". Stays on top; lets the window system run
// between steps so that Cancel works. While files are compared it estimates the time left from
// the pace so far.
class CheckProgressWindow : public QDialog, public MaintenanceProgress
{
    Q_OBJECT
public:
    explicit CheckProgressWindow(QWidget *parent = nullptr);

    void begin(Stage stage, qint64 maximum) override;
    void advance(qint64 position, qint64 found) override;
    void end() override;
    bool isCancelled() const override { return m_cancelled; }
    void cancel() { m_cancelled = true; }

    QLabel *counter() const { return m_counter; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *timeLeftLabel() const { return m_timeLeftLabel; }
    QLabel *timeLeft() const { return m_timeLeft; }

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
    qint64 m_lastEvents = 0;
    bool m_cancelled = false;
};

} // namespace kolvane::gui
