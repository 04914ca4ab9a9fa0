/*
 * Shows the state of an adding run and turns Cancel, Esc and the close button into one question to
 * the user. Reports fill the labels and the bar, and those about the medium, the counters and
 * messages are also passed to optional callbacks. While the question is open the attached task is
 * paused; the answer either cancels or resumes it. The window can close normally only when the run
 * has ended and no question is open.
 */
#include "addfiles/addingprogressdialog.h"

#include "common/backgroundtask.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace kolvane::gui {

// The order matters: showMedium() fills the first four values and showCounts() the last four, both
// by index.
QStringList addProgressCaptions()
{
    return {QStringLiteral("Media type:"),
            QStringLiteral("Drive Letter:"),
            QStringLiteral("Serial no:"),
            QStringLiteral("Volumelabel:"),
            QStringLiteral("Files found:"),
            QStringLiteral("Invalid files:"),
            QStringLiteral("Files already in archive:"),
            QStringLiteral("Files added")};
}

AddingProgressDialog::AddingProgressDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddingProgressDialog"));
    setWindowTitle(QStringLiteral("Adding files to the archive"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *grid = new QGridLayout;
    const QStringList captions = addProgressCaptions();
    // Two blocks of four rows, each a caption column and a value column. For i = 5 the caption
    // goes to row 1, column 2 and its value to column 3. Only the counters, from i = 4 on, start
    // at "0".
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions[i], this);
        auto *value = new QLabel(i >= 4 ? QStringLiteral("0") : QString(), this);
        value->setMinimumWidth(140);
        grid->addWidget(caption, i % 4, (i / 4) * 2);
        grid->addWidget(value, i % 4, (i / 4) * 2 + 1);
        m_values.append(qMakePair(caption, value));
    }
    m_task = new QLabel(this);
    m_task->setMinimumWidth(360);
    m_bar = new QProgressBar(this);
    // An empty range makes the bar show plain activity until setMaximum() gives it a real end.
    m_bar->setRange(0, 0);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &AddingProgressDialog::cancelPressed);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_task);
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_cancel);
    layout->addLayout(row);
    question = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

// Held through a QPointer, which turns null when the task is deleted, so later uses test it first.
void AddingProgressDialog::attachTask(BackgroundTask *task)
{
    m_run = task;
}

void AddingProgressDialog::stopRun()
{
    cancelNow();
    if (m_run)
        m_run->requestCancel();
}

// Does nothing once the run has ended. questionAnswered() is emitted after either answer; the
// window is hidden only if the run was really cancelled.
void AddingProgressDialog::cancelPressed()
{
    if (!isRunning())
        return;
    cancel();
    if (state() == State::Cancelled)
        hide();
    emit questionAnswered();
}

void AddingProgressDialog::setTask(const QString &text)
{
    m_task->setText(text);
}

// QProgressBar counts in int, so larger values are capped: 3000000000 becomes 2147483647. A
// maximum of 0 or less brings back the plain activity display.
void AddingProgressDialog::setMaximum(qint64 maximum)
{
    m_bar->setRange(0, int(std::clamp<qint64>(maximum, 0, INT_MAX)));
}

void AddingProgressDialog::setPosition(qint64 position)
{
    m_bar->setValue(int(std::clamp<qint64>(position, 0, INT_MAX)));
}

void AddingProgressDialog::showMedium(const AddMediumText &medium)
{
    const QString values[] = {medium.typeText, medium.mountPoint, medium.diskId, medium.label};
    for (int i = 0; i < 4; ++i)
        m_values[i].second->setText(values[i]);
    if (mediumShown)
        mediumShown(medium);
}

void AddingProgressDialog::showCounts(const AddCounts &counts)
{
    const qint64 values[] = {counts.found, counts.invalid, counts.existing, counts.added};
    for (int i = 0; i < 4; ++i)
        m_values[4 + i].second->setText(QString::number(values[i]));
    if (countsShown)
        countsShown(counts);
}

void AddingProgressDialog::addMessage(const QString &text)
{
    if (messageAdded)
        messageAdded(text);
}

// Finds the value by its exact caption text; an unknown caption gives an empty string.
QString AddingProgressDialog::labelText(const QString &caption) const
{
    for (const auto &pair : m_values) {
        if (pair.first->text() == caption)
            return pair.second->text();
    }
    return {};
}

bool AddingProgressDialog::askYesNo(const QString &questionText)
{
    // The run waits at its next step while the user decides, so "No" goes on exactly there.
    if (m_run)
        m_run->pause();
    // The message box runs its own event loop, so close and Esc events can arrive meanwhile; this
    // flag lets closeEvent() and reject() see that.
    m_questionOpen = true;
    // Without a question function the answer counts as yes, and the run is cancelled.
    const bool yes = question ? question(questionText) : true;
    m_questionOpen = false;
    if (m_run) {
        if (yes)
            m_run->requestCancel();
        else
            m_run->resume();
    }
    return yes;
}

void AddingProgressDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window is Cancel with its question; the run closes it when it ends.
    if (isRunning()) {
        event->ignore();
        cancelPressed();
        return;
    }
    // Covers a question still open when isRunning() is already false: the window has to stay until
    // it is answered.
    if (isAsking()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc arrives here and not in closeEvent(), so the same two checks are repeated.
void AddingProgressDialog::reject()
{
    if (isRunning()) {
        cancelPressed();
        return;
    }
    if (isAsking())
        return;
    QDialog::reject();
}

} // namespace kolvane::gui
