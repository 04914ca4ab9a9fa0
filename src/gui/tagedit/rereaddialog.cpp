/*
 * Re-reads the tags of archived files on a background task and keeps the dialog in step with it.
 * runReread() takes a claim in the run registry, locks the controls and starts the work, which
 * reports through Progress; finishRun() undoes all this and decides whether the dialog closes.
 * askCancel() pauses the work while its question is open, and a run that ends meanwhile is
 * finished after the answer. m_running lasts until finishRun() has done its part, which can be
 * later than the end of the task itself.
 */
#include "tagedit/rereaddialog.h"

#include "archive/connection.h"
#include "common/backgroundtask.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "lists/messagespanel.h"
#include "tagedit/reread.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kolvane::gui {

namespace {
constexpr int kHelpContext = 31;
} // namespace

// The run's side of the dialog: progress and messages go to the dialog as reports at most every
// 50 ms (the messages gathered meanwhile together), and a cancel (or a pause while the dialog
// asks) is taken between rows.
class RereadDialog::Progress : public RereadProgress
{
public:
    Progress(BackgroundTask &task, RereadDialog *dialog, std::function<void(qint64)> hook)
        : m_task(task), m_dialog(dialog), m_hook(std::move(hook))
    {
        // elapsed() is meaningful only on a started timer, and setPosition() relies on it.
        m_sinceReport.start();
    }
    // Sends what has gathered since the last report. Without it, messages added after the last
    // timed report would be lost, also when the work ends by an exception.
    ~Progress() override { report(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void setMaximum(qint64 maximum) override
    {
        // The posted function may run when this object is already gone, so it captures the
        // dialog's pointer and not this.
        RereadDialog *d = m_dialog;
        m_task.post([d, maximum] {
            // The progress bar counts in int, so larger totals are cut to INT_MAX, as positions
            // are in report().
            d->m_progress->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
            d->m_progress->setValue(0);
        });
    }
    void setPosition(qint64 position) override
    {
        if (m_hook)
            m_hook(position);
        m_position = position;
        if (m_sinceReport.elapsed() >= 50)
            report();
    }
    // Only gathers the line; it reaches the panel with the next timed report or the destructor's.
    void addMessage(const QString &line, const QString &reason) override
    {
        m_lines << (reason.isEmpty() ? line : line + QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    bool isCancelled() const override { return !m_task.checkpoint(); }

private:
    void report()
    {
        m_sinceReport.restart();
        RereadDialog *d = m_dialog;
        // std::exchange moves the lines into the posted function and leaves m_lines empty, so a
        // line is shown once. Three lines gathered within 50 ms travel in one post.
        m_task.post([d, position = m_position, lines = std::exchange(m_lines, {})] {
            for (const QString &line : lines)
                d->m_messages->addMessage(line);
            d->m_progress->setValue(int(std::min<qint64>(position, INT_MAX)));
        });
    }

    BackgroundTask &m_task;
    RereadDialog *m_dialog;
    std::function<void(qint64)> m_hook;
    QElapsedTimer m_sinceReport;
    qint64 m_position = 0;
    QStringList m_lines;
};

RereadDialog::RereadDialog(TagEditServices services, QWidget *parent) : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("RereadDialog"));
    setWindowTitle(QStringLiteral("Re-read tags"));
    m_label =
        new QLabel(QStringLiteral("If tags have been modified outside Kolvane, you can re-read tags to ensure that "
                                  "tags and archive contains the same information."),
                   this);
    m_label->setWordWrap(true);
    m_changedOnly =
        new QCheckBox(QStringLiteral("Changed files only (modification time, status-change time or size differs)"),
                      this);
    m_changedOnly->setObjectName(QStringLiteral("ChangedOnlyBox"));
    m_changedOnly->setChecked(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("UpdateProgress"));
    m_progress->hide();
    m_messages = new MessagesPanel(this);

    m_reread = new QPushButton(QStringLiteral("&Re-Read"), this);
    m_reread->setObjectName(QStringLiteral("RereadButton"));
    m_reread->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    // Takes the place of "&Close" during a run; runReread() and finishRun() swap the two.
    m_cancel->hide();
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(m_reread, &QPushButton::clicked, this, &RereadDialog::runReread);
    // reject() is virtual, so this reaches RereadDialog::reject() and its check for a run.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &RereadDialog::askCancel);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_reread);
    buttons->addWidget(m_close);
    buttons->addWidget(m_cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_changedOnly);
    layout->addWidget(m_progress);
    layout->addWidget(m_messages, 1);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(587, 240);
}

QString RereadDialog::busyText()
{
    return QStringLiteral("Files are being added to the archive; re-read the tags when that has finished.");
}

// A dialog shown again during a run keeps its progress bar.
void RereadDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_running)
        m_progress->hide();
}

RereadDialog::~RereadDialog()
{
    // Stops a run still going and waits for its thread, before the widgets go.
    delete m_task;
}

bool RereadDialog::taskRunning() const
{
    return m_task && m_task->isRunning();
}

// Returns true once the work has started, not when it is done; runEnded() tells that. False means
// a run is under way, there is no connection, or the claim was refused.
bool RereadDialog::runReread()
{
    if (m_running || !m_services.connection)
        return false;
    // Acquired before any state changes, so a refusal leaves the dialog as it was. Once moved to
    // m_claim it is held until finishRun() resets it.
    auto claim = std::make_unique<RunRegistry::Claim>(RunKind::Rereading);
    if (!claim->acquired()) {
        showInformationBox(this, busyText());
        return false;
    }
    m_claim = std::move(claim);
    m_cancelled = false;
    m_closeWhenFinished = false;
    m_running = true;
    m_close->hide();
    m_cancel->show();
    m_reread->setEnabled(false);
    m_changedOnly->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();

    // The work gets copies of what it needs; it reaches the dialog through the task only.
    MediaRowContext context;
    context.settings = m_services.settings();
    context.widths = m_services.widths();
    RereadOptions options;
    options.changedOnly = m_changedOnly->isChecked();
    delete m_task;
    m_task = new BackgroundTask(this);
    connect(m_task, &BackgroundTask::finished, this, &RereadDialog::finishRun);
    const Connection &window = *m_services.connection;
    m_task->start([this, &window, context, options, volumes = m_services.volumes(),
                   addComputer = m_services.addComputer, hook = m_stepHook](BackgroundTask &task) {
        const std::unique_ptr<Connection> db = task.openConnectionLike(window);
        // The captured context is const inside the lambda, so the callback is set on a copy.
        MediaRowContext own = context;
        if (addComputer) {
            // Called on the reader's threads: the computer is counted on the window thread.
            own.addComputer = [&task, addComputer](const QString &computer) {
                task.post([addComputer, computer] { addComputer(computer); });
            };
        }
        Progress progress(task, this, hook);
        rereadTags(*db, own, volumes, options, progress);
    });
    return true;
}

void RereadDialog::finishRun()
{
    // The question box runs its own event loop, which can deliver the task's end here. Going on
    // would release the claim and perhaps close the dialog beneath the open question.
    if (m_asking) {
        // Told once the question has its answer.
        m_endedWhileAsking = true;
        return;
    }
    const QString stopped = m_task->failureText();
    // m_cancelled is set by askCancel(), so a requested cancel without it came from elsewhere.
    const bool cancelled = m_task->isCancelRequested();
    // Closed meanwhile, or the program is quitting: the dialog goes once the run has stopped.
    const bool closing = m_closeWhenFinished || (cancelled && !m_cancelled);
    m_progress->hide();
    if (!stopped.isEmpty())
        m_messages->addMessage(stopped);
    else if (!cancelled)
        showInformationBox(this, QStringLiteral("Finished re-reading tags"));
    // Sent after a cancelled or failed run too, since rows may have been re-read before it
    // stopped.
    emit rowsChanged();

    m_running = false;
    m_claim.reset();
    m_cancel->hide();
    m_close->show();
    m_reread->setEnabled(true);
    m_changedOnly->setEnabled(true);
    if (closing)
        QDialog::done(QDialog::Rejected);
    else if (m_messages->isHidden())
        accept(); // without failures the dialog's work is done; with them it stays open showing them
    emit runEnded();
}

// Returns whether the user chose to stop; false also when nothing runs or the question is already
// open.
bool RereadDialog::askCancel()
{
    if (!taskRunning() || m_asking)
        return false;
    // The run waits at its next row while the user decides.
    m_task->pause();
    m_asking = true;
    const bool stop = askYesNo(this, QStringLiteral("Cancel rereading tags?"));
    m_asking = false;
    if (stop) {
        // Set before the request, so finishRun() does not mistake this cancel for the program
        // quitting.
        m_cancelled = true;
        // The wish to close counts only with a "yes"; after a "no" the run resumes and the dialog
        // stays.
        m_closeWhenFinished = m_closeWhenFinished || m_closeAsked;
        m_task->requestCancel();
    } else {
        m_task->resume();
    }
    // Makes up for the finishRun() call put off during the question. m_asking must be false by
    // now, or it would be put off again.
    if (m_endedWhileAsking) {
        m_endedWhileAsking = false;
        finishRun();
    }
    return stop;
}

void RereadDialog::closeEvent(QCloseEvent *event)
{
    if (taskRunning()) {
        // Closing is cancelling: asked first, and the dialog goes once the run has stopped.
        event->ignore();
        // Tells askCancel() that the question comes from closing the window, and is taken back
        // once the question is answered.
        m_closeAsked = true;
        askCancel();
        m_closeAsked = false;
        return;
    }
    QDialog::closeEvent(event);
}

// Tests m_running rather than the task, so the dialog cannot go between the task's end and
// finishRun().
void RereadDialog::reject()
{
    // Escape and "&Close" while a run is under way are "&Cancel".
    if (m_running) {
        askCancel();
        return;
    }
    QDialog::reject();
}

} // namespace kolvane::gui
