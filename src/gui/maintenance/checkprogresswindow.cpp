/*
 * Shows how far a long run has come and passes on the wish to cancel it. The window belongs to the
 * window thread, while the relay is called on the run's thread and turns each report into a posted
 * call. Cancelling goes the other way: the window emits a signal, its owner asks the task to stop,
 * and the run learns of it at its next isCancelled(). begin() has to come before advance(), as it
 * sets the scale, the maximum and the clock that advance() relies on.
 */
#include "maintenance/checkprogresswindow.h"

#include "archive/texthelpers.h"
#include "common/backgroundtask.h"
#include "common/helptopics.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

CheckProgressWindow::CheckProgressWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckProgressWindow"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_label = new QLabel(this);
    m_counter = new QLabel(QStringLiteral("0"), this);
    m_counter->setObjectName(QStringLiteral("FoundCounter"));
    m_timeLeftLabel = new QLabel(QStringLiteral("Estimated time left:"), this);
    m_timeLeftLabel->setObjectName(QStringLiteral("TimeLeftLabel"));
    m_timeLeft = new QLabel(this);
    m_timeLeft->setObjectName(QStringLiteral("TimeLeft"));
    m_timeLeftLabel->hide();
    m_timeLeft->hide();
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(320);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &CheckProgressWindow::cancel);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 14); });

    auto *row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addWidget(m_counter);
    row->addStretch(1);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(m_timeLeftLabel);
    timeRow->addWidget(m_timeLeft);
    timeRow->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_bar);
    layout->addLayout(timeRow);
    layout->addLayout(buttons);
}

void CheckProgressWindow::begin(Stage stage, qint64 maximum)
{
    switch (stage) {
    case Stage::CheckingFiles:
        setWindowTitle(QStringLiteral("Checking individual files"));
        m_label->setText(QStringLiteral("Files found:"));
        break;
    case Stage::ComparingFiles:
        setWindowTitle(QStringLiteral("Looking for duplicates - comparing files"));
        m_label->setText(QStringLiteral("Possible duplicates found:"));
        break;
    case Stage::CollectingData:
        setWindowTitle(QStringLiteral("Looking for duplicates - collecting data"));
        m_label->setText(QStringLiteral("Possible duplicates found:"));
        break;
    }
    // The bar counts in int: large maxima (bytes) are scaled down.
    m_divisor = 1;
    // Brings the maximum down to at most 1,000,000,000, which fits an int. For 5,000,000,000 the
    // divisor becomes 1024 and the bar ends at 4,882,812.
    while (maximum / m_divisor > 1'000'000'000)
        m_divisor *= 1024;
    // The end is at least 1, because a range of 0 to 0 turns a QProgressBar into a busy indicator.
    m_bar->setRange(0, int(qMax<qint64>(1, maximum / m_divisor)));
    m_bar->setValue(0);
    m_counter->setText(QStringLiteral("0"));
    m_cancelled = false;
    m_maximum = maximum;
    m_estimates = stage == Stage::ComparingFiles;
    m_timeLeftLabel->hide();
    m_timeLeft->hide();
    m_timeLeft->clear();
    m_clock.start();
    show();
    raise();
}

void CheckProgressWindow::advance(qint64 position, qint64 found)
{
    // Must use the same divisor as the range set in begin(), or the bar would run at the wrong
    // scale.
    m_bar->setValue(int(position / m_divisor));
    m_counter->setText(QString::number(found));
    showTimeLeft(position);
}

// Emits the signal once: further clicks, Esc or closing do nothing until begin() clears the flag
// for a new stage.
void CheckProgressWindow::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelRequested();
}

// QDialog::reject() is deliberately not called, since it would hide the window at once.
void CheckProgressWindow::reject()
{
    // Esc cancels the run; the window goes when the run has stopped.
    cancel();
}

void CheckProgressWindow::closeEvent(QCloseEvent *event)
{
    cancel();
    event->ignore();
}

void CheckProgressWindow::showTimeLeft(qint64 position)
{
    // The time so far per unit of work done, times the work left; nothing before any work is done.
    if (!m_estimates || position <= 0)
        return;
    // Seconds per unit of work. With 30 seconds gone at position 200 of 800 this is 0.15, and the
    // 600 units left give 90 seconds. A position beyond the maximum counts as nothing left, not as
    // a negative time.
    const double perUnit = double(m_clock.elapsed()) / 1000.0 / double(position);
    m_timeLeft->setText(clockText(qRound64(perUnit * double(qMax<qint64>(0, m_maximum - position)))));
    m_timeLeftLabel->show();
    m_timeLeft->show();
}

void CheckProgressWindow::end()
{
    hide();
}

ProgressRelay::ProgressRelay(BackgroundTask &task, CheckProgressWindow *window) : m_task(task), m_window(window) {}

// Hands out a reference to one hook shared by all relays, so it is set by assigning to the result.
// It is empty until then, and isCancelled() skips it.
std::function<void(BackgroundTask &task)> &ProgressRelay::stepHook()
{
    static std::function<void(BackgroundTask &)> hook;
    return hook;
}

void ProgressRelay::begin(Stage stage, qint64 maximum)
{
    // The start counts as a report, so an advance in the first 50 ms of a stage is not shown.
    m_lastReport = std::chrono::steady_clock::now();
    m_task.post([window = m_window, stage, maximum] {
        if (window)
            window->begin(stage, maximum);
    });
}

void ProgressRelay::advance(qint64 position, qint64 found)
{
    const auto now = std::chrono::steady_clock::now();
    // Reports that come too soon are dropped, not kept for later, so the last counts of a stage
    // may never reach the window.
    if (now - m_lastReport < std::chrono::milliseconds(50))
        return;
    m_lastReport = now;
    m_task.post([window = m_window, position, found] {
        if (window)
            window->advance(position, found);
    });
}

void ProgressRelay::end()
{
    m_task.post([window = m_window] {
        if (window)
            window->end();
    });
}

bool ProgressRelay::isCancelled() const
{
    // The hook runs before the checkpoint, so a cancel requested inside it is noticed by this very
    // call.
    if (const auto &hook = stepHook())
        hook(m_task);
    return !m_task.checkpoint();
}

} // namespace kolvane::gui
