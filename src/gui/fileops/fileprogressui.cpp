/*
 * Runs a file job on a worker thread and keeps its progress window, cancel question and replace
 * question on the window thread. FileRunTask::start() wraps the work so that it opens its own
 * connection and gets a FileProgressUi, which the worker calls before each file. Reports travel
 * back as posted calls to FileRunTask::report(), which feeds the window and the progress signal. A
 * cancel request from the window leads to askToCancel(), which pauses the task; the worker notices
 * a cancel at its next checkpoint. One FileRunTask serves one run.
 */
#include "fileops/fileprogressui.h"

#include "archive/connection.h"
#include "fileops/replacefiledialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// A run shorter than this shows no progress window.
constexpr int kShowAfterMs = 300;
constexpr qint64 kReportEveryMs = 50;

} // namespace

FileProgressWindow::FileProgressWindow(QWidget *parent, const QString &caption) : QDialog(parent)
{
    setObjectName(QStringLiteral("FileProgress"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("From: \nTo: "), this);
    m_label->setMinimumWidth(420);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_bar = new QProgressBar(this);
    // An empty range makes the bar a busy indicator until the first report brings a total.
    m_bar->setRange(0, 0);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &FileProgressWindow::cancelRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
}

void FileProgressWindow::showProgress(qsizetype done, qsizetype total, const QString &from, const QString &to)
{
    m_bar->setRange(0, int(total));
    m_bar->setValue(int(done));
    // Both paths go into one arg() call: a path that itself contains "%2" is then not taken for a
    // placeholder.
    m_label->setText(QStringLiteral("From: %1\nTo: %2").arg(from, to));
}

void FileProgressWindow::reject()
{
    // Esc: the run decides whether the window goes.
    emit cancelRequested();
}

void FileProgressWindow::closeEvent(QCloseEvent *event)
{
    // An accepted close event would hide the window while the run goes on; onFinished() or a
    // confirmed cancel hides it instead.
    event->ignore();
    emit cancelRequested();
}

FileProgressUi::FileProgressUi(BackgroundTask &task, QPointer<FileRunTask> run, QPointer<QWidget> questionParent)
    : m_task(task), m_run(std::move(run)), m_questionParent(std::move(questionParent))
{
    m_clock.start();
}

std::function<void(qsizetype done)> &FileProgressUi::stepHook()
{
    static std::function<void(qsizetype done)> hook;
    return hook;
}

bool FileProgressUi::step(qsizetype done, qsizetype total, const QString &from, const QString &to)
{
    // The hook comes before the checkpoint, so a cancel made inside it already stops this very
    // step.
    if (const auto &hook = stepHook())
        hook(done);
    if (m_stopped || !m_task.checkpoint()) {
        // The stop is kept: once a step has returned false, or the replace question was answered
        // with Cancel, each later call refuses as well.
        m_stopped = true;
        return false;
    }
    const qint64 now = m_clock.elapsed();
    // The start value -1 lets the first report through at once. After a report at 0 ms, a step at
    // 30 ms posts nothing and one at 50 ms posts again.
    if (m_lastReport < 0 || now - m_lastReport >= kReportEveryMs) {
        m_lastReport = now;
        // The call runs later on the window thread, so it holds copies of the paths and a QPointer
        // that is null if the FileRunTask has gone by then.
        m_task.post([run = m_run, done, total, from, to] {
            if (run)
                run->report(done, total, from, to);
        });
    }
    return true;
}

ReplaceAnswer FileProgressUi::askReplace(const PlannedFile &file)
{
    if (m_stopped || !m_task.checkpoint()) {
        m_stopped = true;
        return ReplaceAnswer::Cancel;
    }
    const QString existing = file.target;
    const QString incoming = file.source;
    const ReplaceAnswer answer = m_task.callOnWindowThread(
        [this, &existing, &incoming] {
            ReplaceFileDialog dialog(m_questionParent.data());
            dialog.setFiles(existing, incoming);
            return dialog.ask();
        },
        ReplaceAnswer::Cancel);
    // Cancel here ends the run through m_stopped alone; the task gets no cancel request, so
    // wasCancelled() does not tell of it.
    if (answer == ReplaceAnswer::Cancel)
        m_stopped = true;
    return answer;
}

FileRunTask::FileRunTask(QWidget *parent, const QString &caption, const QString &cancelQuestion)
    : QObject(parent), m_parent(parent), m_cancelQuestion(cancelQuestion)
{
    m_window = new FileProgressWindow(parent, caption);
    connect(m_window, &FileProgressWindow::cancelRequested, this, &FileRunTask::askToCancel);
    connect(&m_task, &BackgroundTask::finished, this, &FileRunTask::onFinished);
}

FileRunTask::~FileRunTask()
{
    // The task (a member) stops and waits for its thread before the window goes.
    m_task.requestCancel();
    delete m_window;
}

bool FileRunTask::start(const Connection &windowConnection, Work work)
{
    // A finished task is refused too: another run needs a new FileRunTask.
    if (m_task.isRunning() || m_task.hasFinished())
        return false;
    auto ui = std::make_shared<FileProgressUi>(m_task, QPointer<FileRunTask>(this), m_parent);
    // Only the address is kept and the worker reads it, so the caller's connection has to outlive
    // the opening of the new one.
    const Connection *window = &windowConnection;
    const bool started = m_task.start([work = std::move(work), ui, window](BackgroundTask &task) {
        const std::unique_ptr<Connection> db = task.openConnectionLike(*window);
        work(*db, *ui, task);
    });
    if (started) {
        // The window is the timer's context, so the timer dies with it. A run that has ended or
        // been cancelled within the 300 ms never shows it.
        QTimer::singleShot(kShowAfterMs, m_window, [this] {
            if (m_task.isRunning() && !m_task.isCancelRequested())
                m_window->show();
        });
    }
    return started;
}

void FileRunTask::report(qsizetype done, qsizetype total, const QString &from, const QString &to)
{
    if (m_window)
        m_window->showProgress(done, total, from, to);
    emit progress(done, total);
}

void FileRunTask::cancel()
{
    if (!m_task.isRunning())
        return;
    // Marks the cancel as the program's own window's doing, so that cancelledFromOutside() stays
    // false.
    m_cancelledHere = true;
    m_task.requestCancel();
}

void FileRunTask::askToCancel()
{
    if (m_question || !m_task.isRunning() || m_task.isCancelRequested())
        return;
    // The run waits at its next file while the question is open.
    m_task.pause();
    // exec() runs a nested event loop in which this object or the box's parent window can be
    // deleted; hence the guarded pointers, and no member is touched before the check.
    const QPointer<FileRunTask> self(this);
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), m_cancelQuestion,
                                                QMessageBox::Yes | QMessageBox::No, m_window);
    m_question = box;
    const int answer = box->exec();
    delete box;
    if (!self)
        return;
    // The run is checked again because it may have ended while the box was open. Every other
    // answer must resume the task, or the worker would stay paused.
    if (answer == QMessageBox::Yes && m_task.isRunning()) {
        m_cancelledHere = true;
        m_task.requestCancel();
        m_window->hide();
    } else {
        m_task.resume();
    }
}

void FileRunTask::onFinished()
{
    // A run that ended while its cancel question was open needs no answer.
    if (m_question)
        m_question->reject();
    if (m_window)
        m_window->hide();
    emit finished();
}

} // namespace kolvane::gui
