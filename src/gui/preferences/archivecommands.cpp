/*
 * Runs the main window's preferences, pack and empty commands. Packing and emptying take the same
 * path: ask, refuse while another run is registered, show a modal message, then start a background
 * task that opens a connection of its own. When the task has finished, control returns to this
 * object, which takes the message down, reports and emits the command's own signal. Cancelling
 * goes from an event filter on the message window to the task, and from there to the engine
 * through a progress handler. Both commands share one task pointer, so a second run is turned away
 * while the first works.
 */
#include "preferences/archivecommands.h"

#include "app/runregistry.h"
#include "archive/archivemaintenance.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "common/archiveruns.h"
#include "common/backgroundtask.h"
#include "common/messageboxes.h"
#include "maintenance/archivepacking.h"
#include "preferences/preferencesdialog.h"
#include "shell/mainwindow.h"
#include "shell/systemmessagewindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

#include <sqlite3.h>

namespace kolvane::gui {

namespace {

// The engine asks every thousand steps of a statement whether to go on; a cancelled task
// interrupts it, and the statement's transaction is rolled back.
int interruptWhenCancelled(void *data)
{
    // The hook comes before the cancel check, so a cancel requested while the hook holds the run
    // takes effect on this very call: 1 makes SQLite end the statement with an interrupt error, 0
    // lets it go on.
    auto *task = static_cast<BackgroundTask *>(data);
    if (const auto &hook = ArchiveCommands::workHook())
        hook(*task);
    return task->isCancelRequested() ? 1 : 0;
}

// The handler keeps a bare pointer to the task, so the task must outlive every statement run on
// this connection. It is set for this connection alone, which leaves the main window's own
// statements uninterrupted.
void interruptOnCancel(Connection &connection, BackgroundTask &task)
{
    sqlite3_progress_handler(connection.handle(), 1000, interruptWhenCancelled, &task);
}

} // namespace

ArchiveCommands::ArchiveCommands(MainWindow &main)
    : QObject(&main),
      m_main(main),
      m_preferences(new QAction(QStringLiteral("&Preferences..."), this)),
      m_pack(new QAction(QStringLiteral("&Pack database"), this)),
      m_empty(new QAction(QStringLiteral("&Empty database"), this))
{
    setObjectName(QStringLiteral("ArchiveCommands"));
    m_preferences->setObjectName(QStringLiteral("PreferencesAction"));
    m_pack->setObjectName(QStringLiteral("PackDatabaseAction"));
    m_empty->setObjectName(QStringLiteral("EmptyDatabaseAction"));
    connect(m_preferences, &QAction::triggered, this, &ArchiveCommands::openPreferences);
    connect(m_pack, &QAction::triggered, this, &ArchiveCommands::packDatabase);
    connect(m_empty, &QAction::triggered, this, &ArchiveCommands::emptyDatabase);
}

PreferencesDialog *ArchiveCommands::preferencesDialog()
{
    // Built on first use and kept as a child of the main window, so later calls return the same
    // dialog. The widths and the refusal are callbacks, read when they are needed rather than when
    // the dialog is made.
    if (!m_dialog) {
        PreferencesServices services;
        services.store = &m_main.settingsStore();
        services.widths = [this] { return m_main.columnWidths(); };
        services.resizeRefusal = [] { return RunRegistry::anyRunning() ? archiveRunActiveText() : QString(); };
        services.resizeColumn = [this](const QString &column, int width) {
            return resizeColumnFromPreferences(column, width);
        };
        m_dialog = new PreferencesDialog(std::move(services), &m_main);
    }
    return m_dialog;
}

bool ArchiveCommands::openPreferences()
{
    if (!preferencesDialog()->run())
        return false;
    m_main.reloadGeneralSettings();
    return true;
}

bool ArchiveCommands::resizeColumnFromPreferences(const QString &column, int width)
{
    QWidget *parent = m_dialog ? static_cast<QWidget *>(m_dialog) : &m_main;
    // A run that adds, re-reads or organizes holds rows of the table that a resize rebuilds.
    if (RunRegistry::anyRunning()) {
        showInformationBox(parent, archiveRunActiveText());
        return false;
    }
    try {
        resizeColumn(m_main.connection(), m_main.archiveUi(), column, width);
    } catch (const std::exception &e) {
        showErrorBox(parent, QString::fromUtf8(e.what()));
        return false;
    }
    // The table is rebuilt first and the window's widths follow only on success, so an exception
    // leaves the widths in use and the caller's label unchanged.
    ColumnWidths widths = m_main.columnWidths();
    widths.setWidth(column, width);
    m_main.setColumnWidths(widths);
    return true;
}

std::function<void(BackgroundTask &task)> &ArchiveCommands::workHook()
{
    static std::function<void(BackgroundTask &)> hook;
    return hook;
}

bool ArchiveCommands::isRunning() const
{
    return m_task && m_task->isRunning();
}

BackgroundTask *ArchiveCommands::newTask()
{
    // Frees the task of the previous run, which stays readable through task() until then. Callers
    // check isRunning() first, since this would otherwise delete a task at work.
    delete m_task;
    m_task = new BackgroundTask(this);
    return m_task;
}

void ArchiveCommands::showRunMessage(const QString &text)
{
    // Modal while the run works: no command reaches the archive meanwhile.
    SystemMessageWindow *window = m_main.systemMessageWindow();
    // Qt applies a changed modality only when a window is next shown, so a message window that is
    // already open is hidden first.
    window->hide();
    window->setWindowModality(Qt::ApplicationModal);
    window->installEventFilter(this);
    m_main.archiveUi().showSystemMessage(text);
}

void ArchiveCommands::hideRunMessage()
{
    SystemMessageWindow *window = m_main.systemMessageWindow();
    window->removeEventFilter(this);
    m_main.archiveUi().hideSystemMessage();
    window->setWindowModality(Qt::NonModal);
}

bool ArchiveCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_main.systemMessageWindow() || !isRunning())
        return QObject::eventFilter(watched, event);
    // Esc and the window's close button cancel the run; the window goes when it has stopped.
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (escape || event->type() == QEvent::Close) {
        // This only asks for the end. The window stays because the close event is ignored and kept
        // from it; hideRunMessage() takes it down once the task has finished.
        m_task->requestCancel();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ArchiveCommands::packDatabase()
{
    if (isRunning())
        return false;
    ArchiveUi &ui = m_main.archiveUi();
    if (!ui.askYesNo(packQuestionText()))
        return false;
    // A window that stays open, or another run on a connection of its own, keeps the archive in use.
    if (!ui.closeArchiveWindows() || BackgroundTasks::instance().anyRunning() || RunRegistry::anyRunning()) {
        ui.showInformation(exclusiveRightsText());
        return false;
    }
    // The pack needs the archive to itself: the window's connection is closed until it has ended.
    m_main.connection().close();
    showRunMessage(QStringLiteral("Packing database"));
    BackgroundTask *task = newTask();
    // Shared by the worker, which fills it, and the finished handler, which reads it, so it lives
    // until both are done with it.
    auto outcome = std::make_shared<PackOutcome>();
    connect(task, &BackgroundTask::finished, this, [this, task, outcome] {
        hideRunMessage();
        QString reopenError;
        try {
            // Reconnecting comes before any message box, so the main window has its connection
            // back while a box waits for the user. A failure is kept and shown after the pack's
            // own result.
            m_main.connection().reconnect();
        } catch (const std::exception &e) {
            reopenError = QString::fromUtf8(e.what());
        }
        // Cancelled (also by quitting): nothing to tell, the archive is as it was or packed.
        if (!task->failureText().isEmpty())
            showErrorBox(&m_main, task->failureText());
        else if (!task->isCancelRequested())
            reportPackOutcome(*outcome, m_main.archiveUi());
        if (!reopenError.isEmpty())
            showErrorBox(&m_main, reopenError);
        emit packFinished(outcome->packed);
    });
    const Connection *window = &m_main.connection();
    task->start([window, outcome](BackgroundTask &t) {
        std::unique_ptr<Connection> db = t.openConnectionLike(*window);
        interruptOnCancel(*db, t);
        *outcome = packArchiveFile(*db);
    });
    return true;
}

bool ArchiveCommands::emptyDatabase()
{
    if (isRunning())
        return false;
    ArchiveUi &ui = m_main.archiveUi();
    if (!confirmEmptying(ui))
        return false;
    // A run that adds or re-reads holds the archive's write transaction.
    if (RunRegistry::anyRunning()) {
        showInformationBox(&m_main, archiveRunActiveText());
        return false;
    }
    showRunMessage(QStringLiteral("Emptying database"));
    // Undone by endBusy() in the finished handler, so nothing between here and start() may return
    // early.
    ui.beginBusy();
    BackgroundTask *task = newTask();
    connect(task, &BackgroundTask::finished, this, [this, task] {
        m_main.archiveUi().endBusy();
        hideRunMessage();
        if (!task->failureText().isEmpty() && !task->isCancelRequested())
            showErrorBox(&m_main, task->failureText());
        // The count and the windows are refreshed after a failed or cancelled run too. An error in
        // the count is shown without keeping the windows from being refreshed.
        try {
            m_main.updateFileCount();
        } catch (const std::exception &e) {
            showErrorBox(&m_main, QString::fromUtf8(e.what()));
        }
        m_main.archiveUi().refreshArchiveWindows();
        emit emptyFinished();
    });
    const Connection *window = &m_main.connection();
    task->start([window](BackgroundTask &t) {
        std::unique_ptr<Connection> db = t.openConnectionLike(*window);
        interruptOnCancel(*db, t);
        emptyArchiveRows(*db);
    });
    return true;
}

} // namespace kolvane::gui
