/*
 * Lets the user tick which archive checks to run, runs them on a background task and gathers their
 * lines in a results box. runChecks() starts the task, where a relay passes lines, progress and
 * removal questions to the window thread, and checkEnded() takes over when the task reports that
 * it has finished. The run and the dialog share one outcome object, which the run fills and
 * checkEnded() reads. Closing during a run only notes the result and requests a cancel;
 * checkEnded() then does the closing.
 */
#include "maintenance/checkarchivedialog.h"

#include "archive/connection.h"
#include "common/backgroundtask.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "maintenance/checkprogresswindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// The check's questions and lines, from the run's thread to the dialog.
class CheckRelay : public ArchiveCheckUi
{
public:
    CheckRelay(BackgroundTask &task, QPointer<CheckArchiveDialog> dialog, CheckProgressWindow *progress)
        : m_task(task), m_dialog(std::move(dialog)), m_progress(task, progress)
    {
    }
    // Holds up the run until the user has answered, because the answer decides whether rows go.
    // The kind of removal is not used here; the question arrives already worded.
    bool confirmRemoval(Removal, const QString &question, const VolumeRowCounts &volumes) override
    {
        // A cancelled run (the dialog closing, the program quitting) deletes nothing more and
        // asks nothing more.
        if (m_task.isCancelRequested())
            return false;
        // The dialog and the cancel request are tested again on the window thread, since either
        // may have changed after the check above. Capturing by reference works only because this
        // call waits for its answer.
        return m_task.callOnWindowThread(
            [&] { return m_dialog && !m_task.isCancelRequested() && m_dialog->askRemoval(question, volumes); }, false);
    }
    void addLine(const QString &line) override
    {
        // The line and the guarded pointer are copied, as this function may have returned before
        // the posted call runs. A dialog deleted by then is skipped.
        m_task.post([dialog = m_dialog, line] {
            if (dialog)
                dialog->addLine(line);
        });
    }
    void begin(Stage stage, qint64 maximum) override { m_progress.begin(stage, maximum); }
    void advance(qint64 position, qint64 found) override { m_progress.advance(position, found); }
    void end() override { m_progress.end(); }
    bool isCancelled() const override { return m_progress.isCancelled(); }

private:
    BackgroundTask &m_task;
    QPointer<CheckArchiveDialog> m_dialog;
    ProgressRelay m_progress;
};

} // namespace

CheckArchiveDialog::CheckArchiveDialog(Connection &connection, SettingsStore &store, std::function<CheckMedia()> media,
                                       QWidget *parent)
    : QDialog(parent), m_connection(connection), m_store(store), m_media(std::move(media))
{
    setObjectName(QStringLiteral("CheckArchiveDialog"));
    setWindowTitle(QStringLiteral("Check archive"));
    m_fixed = new QCheckBox(QStringLiteral("Remove references to files where fixed drives no longer exists"), this);
    m_network = new QCheckBox(QStringLiteral("Remove references where files are seated on a network and the computer "
                                             "referenced is not accessible"),
                              this);
    m_individual = new QCheckBox(QStringLiteral("Remove files where media is present, but file no longer exists "
                                                "(slow routine, because it checks individual files)"),
                                 this);
    m_results = new QPlainTextEdit(this);
    m_results->setObjectName(QStringLiteral("CheckResults"));
    m_results->setReadOnly(true);
    m_results->setMinimumSize(520, 200);
    m_check = new QPushButton(QStringLiteral("&Check archive"), this);
    m_check->setObjectName(QStringLiteral("CheckButton"));
    m_check->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(m_check, &QPushButton::clicked, this, &CheckArchiveDialog::runChecks);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 14); });
    m_progress = new CheckProgressWindow(this);
    // The mark is set before the cancel is requested, so that checkEnded() can tell this cancel
    // from others and keep the dialog open. A click that comes after the run has ended does
    // nothing.
    connect(m_progress, &CheckProgressWindow::cancelRequested, this, [this] {
        if (isChecking()) {
            m_cancelledByProgress = true;
            m_task->requestCancel();
        }
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_check);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fixed);
    layout->addWidget(m_network);
    layout->addWidget(m_individual);
    layout->addWidget(m_results, 1);
    layout->addLayout(buttons);
}

CheckArchiveDialog::~CheckArchiveDialog()
{
    // Override cursors form a stack for the whole application, so the busy cursor pushed by
    // runChecks() has to be popped here if checkEnded() has not done it.
    if (isChecking())
        QApplication::restoreOverrideCursor(); // the run is dropped with its task
}

bool CheckArchiveDialog::run()
{
    // Reset for each showing, so that the return value speaks only for the runs made in this one.
    m_changed = false;
    m_fixed->setChecked(m_store.readBoolOr(keys::CHECK_FIXED_DRIVES, true));
    m_network->setChecked(m_store.readBoolOr(keys::CHECK_NETWORK_COMPUTERS, false));
    m_individual->setChecked(m_store.readBoolOr(keys::CHECK_INDIVIDUAL_FILES, false));
    exec();
    // The ticks are stored however the dialog was closed, also after Esc.
    storeBoxes();
    return m_changed;
}

void CheckArchiveDialog::storeBoxes()
{
    m_store.writeValues({{keys::CHECK_FIXED_DRIVES, m_fixed->isChecked()},
                         {keys::CHECK_NETWORK_COMPUTERS, m_network->isChecked()},
                         {keys::CHECK_INDIVIDUAL_FILES, m_individual->isChecked()}},
                        SettingsStore::writeFailureMessage(QStringLiteral("Validity check")));
}

bool CheckArchiveDialog::isChecking() const
{
    return m_task && m_task->isRunning();
}

void CheckArchiveDialog::runChecks()
{
    if (isChecking())
        return;
    CheckOptions options;
    options.absentFixedDrives = m_fixed->isChecked();
    options.unreachableComputers = m_network->isChecked();
    options.individualFiles = m_individual->isChecked();
    // The dialog's own controls wait (the progress window, its child, must stay usable).
    for (QWidget *w : {static_cast<QWidget *>(m_fixed), static_cast<QWidget *>(m_network),
                       static_cast<QWidget *>(m_individual), static_cast<QWidget *>(m_check)})
        w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The last task is kept after its run because checkEnded() still reads its cancel state and
    // failure text, so it is deleted only when the next run starts. On the first run the pointer
    // is null and the delete does nothing.
    delete m_task;
    m_task = new BackgroundTask(this);
    connect(m_task, &BackgroundTask::finished, this, &CheckArchiveDialog::checkEnded);
    m_cancelledByProgress = false;
    // A fresh outcome for each run, owned jointly with the run's lambda, so the run can write its
    // result even if the dialog has let go of it.
    m_outcome = std::make_shared<CheckOutcome>();
    const CheckMedia media = m_media();
    const Connection *window = &m_connection;
    QPointer<CheckArchiveDialog> self(this);
    QPointer<CheckProgressWindow> progress(m_progress);
    std::shared_ptr<CheckOutcome> outcome = m_outcome;
    // Everything is captured by value, so the run works on its own copies of the options and media
    // and reaches the windows only through guarded pointers. The window's connection serves just
    // as the pattern for the one the run opens.
    m_task->start([=](BackgroundTask &task) {
        std::unique_ptr<Connection> db = task.openConnectionLike(*window);
        CheckRelay relay(task, self, progress);
        *outcome = runArchiveCheck(*db, media, options, relay);
    });
}

// Undoes what runChecks() set up (cursor, disabled controls), then tells the listeners, and only
// then closes the dialog or shows a failure.
void CheckArchiveDialog::checkEnded()
{
    QApplication::restoreOverrideCursor();
    m_progress->hide();
    for (QWidget *w : {static_cast<QWidget *>(m_fixed), static_cast<QWidget *>(m_network),
                       static_cast<QWidget *>(m_individual), static_cast<QWidget *>(m_check)})
        w->setEnabled(true);
    // Rows deleted before an error stay deleted: the views learn of them either way.
    const bool deleted = m_outcome->changed || m_outcome->deleted > 0;
    // Adds up over the runs of one showing: if the first run deleted rows and the second none, the
    // result is still true.
    m_changed = m_changed || deleted;
    // Closing is due when done() was called during the run (a result of 0 or more is waiting) or
    // when the cancel did not come from the progress window. After Cancel in that window the
    // result is still -1 and the mark is set, so the dialog stays open with its lines.
    const bool closing = m_closeResult >= 0 || (m_task->isCancelRequested() && !m_cancelledByProgress);
    if (deleted)
        emit archiveChanged();
    emit checkFinished();
    if (closing) {
        // Closed by the user meanwhile, or cancelled from outside (the program quitting).
        QDialog::done(m_closeResult >= 0 ? m_closeResult : int(QDialog::Rejected));
        // Back to "no close waiting"; otherwise the next run in the same dialog object would close
        // it on finishing.
        m_closeResult = -1;
        return;
    }
    if (!m_task->failureText().isEmpty())
        showErrorBox(this, m_task->failureText());
    activateWindow();
    setFocus();
}

// Esc, the close button and "&Close" all arrive here through QDialog. During a run the result is
// only put aside: Rejected is 0 and Accepted is 1, which leaves -1 free to mean that no close is
// waiting.
void CheckArchiveDialog::done(int result)
{
    if (isChecking()) {
        m_closeResult = result;
        m_task->requestCancel();
        return;
    }
    QDialog::done(result);
}

bool CheckArchiveDialog::askRemoval(const QString &question, const VolumeRowCounts &volumes)
{
    // Pushed on top of the run's busy cursor while the question is open; the restore below pops
    // only this one, so the busy cursor returns.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kolvane"), question, QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setObjectName(QStringLiteral("ConfirmRemovalBox"));
    box.setInformativeText(QStringLiteral("Rows that will be removed, per volume:\n") + volumeCountLines(volumes));
    // Enter on the untouched box therefore answers No, and the comparison below treats every
    // answer but Yes as a refusal.
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    QApplication::restoreOverrideCursor();
    return yes;
}

void CheckArchiveDialog::addLine(const QString &line)
{
    m_results->appendPlainText(line);
}

} // namespace kolvane::gui
