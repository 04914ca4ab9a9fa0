/*
 * Shows the progress of a long operation that runs in the caller's own call stack and lets the
 * user ask for it to stop. The caller opens each stage with begin(), reports through advance() and
 * closes with end(). advance() processes window events now and then, which is what lets a click on
 * the cancel button arrive. That click only sets a flag, so the caller must poll isCancelled() and
 * stop by itself.
 */
#include "maintenance/checkprogresswindow.h"

#include "archive/texthelpers.h"
#include "common/helptopics.h"

#include <QApplication>
#include <QDateTime>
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
    // Events are processed while the work is under way, so the program's other windows have to be
    // blocked from taking input in the middle of it.
    setWindowModality(Qt::ApplicationModal);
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
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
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
    // Dividing by 1024 until the value is at most a thousand million keeps it inside an int: a
    // maximum of 5,000,000,000 gets divisor 1024 and a bar range of 4,882,812. advance() must use
    // the same divisor.
    while (maximum / m_divisor > 1'000'000'000)
        m_divisor *= 1024;
    // The upper end is at least 1, because a range of 0 to 0 turns a QProgressBar into a busy
    // indicator without a position.
    m_bar->setRange(0, int(qMax<qint64>(1, maximum / m_divisor)));
    m_bar->setValue(0);
    m_counter->setText(QStringLiteral("0"));
    m_cancelled = false;
    // Zero makes the first advance() of the stage process events whatever the time is.
    m_lastEvents = 0;
    m_maximum = maximum;
    m_estimates = stage == Stage::ComparingFiles;
    m_timeLeftLabel->hide();
    m_timeLeft->hide();
    m_timeLeft->clear();
    m_clock.start();
    show();
    raise();
    // Lets the window be painted before the caller goes on with its work, which may not return to
    // the event loop for a long time.
    QApplication::processEvents();
}

void CheckProgressWindow::advance(qint64 position, qint64 found)
{
    m_bar->setValue(int(position / m_divisor));
    m_counter->setText(QString::number(found));
    // Let the window system run (Cancel, repaints) at most every 30 ms.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Processing events on every call would slow down a loop of many small steps; the time left is
    // refreshed at the same pace.
    if (now - m_lastEvents >= 30) {
        m_lastEvents = now;
        showTimeLeft(position);
        QApplication::processEvents();
    }
}

void CheckProgressWindow::showTimeLeft(qint64 position)
{
    // The time so far per unit of work done, times the work left; nothing before any work is done.
    if (!m_estimates || position <= 0)
        return;
    // The clock started in begin(), so the pace is that of this stage alone. With 2,000 of 10,000
    // units done in 30 seconds, a unit takes 0.015 seconds and the remaining 8,000 give 120
    // seconds. A position beyond the maximum counts as no work left.
    const double perUnit = double(m_clock.elapsed()) / 1000.0 / double(position);
    m_timeLeft->setText(clockText(qRound64(perUnit * double(qMax<qint64>(0, m_maximum - position)))));
    m_timeLeftLabel->show();
    m_timeLeft->show();
}

void CheckProgressWindow::end()
{
    hide();
}

} // namespace kolvane::gui
