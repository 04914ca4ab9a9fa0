/*
 * Connects the main window to the file operations that change the archive: renaming, organizing
 * and undoing the last run. Both dialogs are built on first use and then kept, so each call loads
 * fresh input before exec() and reads the outcome flag afterwards to decide whether to refresh.
 * Undo has no dialog; it runs as a FileRunTask whose finished handler does the refreshing. All
 * paths that change files end in updateUndoAction(), which asks the database again whether
 * anything can be undone.
 */
#include "fileops/filecommands.h"

#include "app/countednoun.h"
#include "app/runregistry.h"
#include "archive/databaseerror.h"
#include "common/messageboxes.h"
#include "fileops/fileoperations.h"
#include "fileops/fileorganizerdialog.h"
#include "fileops/fileprogressui.h"
#include "fileops/renamedialog.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "settings/confirmation.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QMessageBox>

namespace kolvane::gui {

// Parented to the main window, which therefore outlives the m_main reference. The undo action gets
// no enabled state here; that comes from updateUndoAction().
FileCommands::FileCommands(MainWindow &main, std::function<void()> refreshViews,
                           std::function<ResultWindow *()> activeResultWindow)
    : QObject(&main),
      m_main(main),
      m_refreshViews(std::move(refreshViews)),
      m_activeResultWindow(std::move(activeResultWindow))
{
    setObjectName(QStringLiteral("FileCommands"));
    m_organizer = new QAction(QStringLiteral("File &Organizer"), this);
    // Both the function and its result may be null, and a duplicates window counts as no list; in
    // these cases the organizer opens without a selection source.
    connect(m_organizer, &QAction::triggered, this, [this] {
        // A browse, search or collection window gives its list as the selection source.
        ResultWindow *w = m_activeResultWindow ? m_activeResultWindow() : nullptr;
        openOrganizer(w && w->windowTag() != TagDuplicates ? w->resultList() : nullptr);
    });
    m_undo = new QAction(QStringLiteral("&Undo last file operation"), this);
    m_undo->setStatusTip(QStringLiteral("Move the files of the last rename or File Organizer run back"));
    connect(m_undo, &QAction::triggered, this, &FileCommands::undoLast);
}

RenameDialog *FileCommands::renameDialog()
{
    // The QPointer turns null if the dialog is destroyed, so the next call builds a new one. The
    // drive list and the confirmation are lambdas, evaluated when the dialog needs them and not
    // when it is built.
    if (!m_rename) {
        RenameDialog::Services s;
        s.connection = &m_main.connection();
        s.settings = &m_main.settingsStore();
        s.general = &m_main.generalSettings();
        s.drives = [this] { return m_main.driveList(); };
        s.confirm = [this](int count) { return m_main.confirm(confirmRenameFiles(count)); };
        m_rename = new RenameDialog(s, &m_main);
    }
    return m_rename;
}

FileOrganizerDialog *FileCommands::organizerDialog()
{
    if (!m_organizerDialog) {
        FileOrganizerDialog::Services s;
        s.connection = &m_main.connection();
        s.settings = &m_main.settingsStore();
        s.general = &m_main.generalSettings();
        s.drives = [this] { return m_main.driveList(); };
        s.confirm = [this](int count) { return m_main.confirm(confirmOrganizeFiles(count)); };
        // Lets the undo command follow a run while the organizer is still open; the views wait
        // until openOrganizer() regains control.
        s.archiveChanged = [this] { updateUndoAction(); };
        m_organizerDialog = new FileOrganizerDialog(s, &m_main);
    }
    return m_organizerDialog;
}

void FileCommands::renameSelected(ResultList &list)
{
    const QList<qint32> ids = list.collectSelectedIds();
    if (ids.isEmpty())
        return;
    RenameDialog *dialog = renameDialog();
    dialog->setRows(readRowsById(m_main.connection(), QList<int>(ids.begin(), ids.end())));
    dialog->exec();
    if (dialog->changed()) {
        if (m_refreshViews)
            m_refreshViews();
        updateUndoAction();
    }
}

void FileCommands::openOrganizer(ResultList *list)
{
    FileOrganizerDialog *dialog = organizerDialog();
    // The callback runs when a preview or run starts, not here, so it gives the selection of that
    // moment. If the list is gone by then, the guarded pointer is null and the ids are empty.
    QPointer<ResultList> source(list);
    if (list) {
        dialog->setSelection([source] {
            QList<int> ids;
            if (source) {
                for (const qint32 id : source->collectSelectedIds())
                    ids << id;
            }
            return ids;
        });
    } else {
        dialog->setSelection({});
    }
    dialog->exec();
    // The dialog is reused, so the callback is dropped before the next opening.
    dialog->setSelection({});
    if (dialog->organized()) {
        if (m_refreshViews)
            m_refreshViews();
        m_main.updateFileCount();
        updateUndoAction();
    }
}

void FileCommands::updateUndoAction()
{
    try {
        // The order matters: the query runs only when no undo is under way and the connection is
        // open. A database error counts as nothing to undo.
        m_undo->setEnabled(!(m_undoRun && m_undoRun->isRunning()) && m_main.connection().isOpen()
                           && lastUndoableRun(m_main.connection()).has_value());
    } catch (const DatabaseError &) {
        m_undo->setEnabled(false);
    }
}

void FileCommands::undoLast()
{
    // Asked again because the archive may have changed since the action was last enabled.
    const std::optional<UndoableRun> run = lastUndoableRun(m_main.connection());
    if (!run) {
        QMessageBox::information(&m_main, QStringLiteral("Information"),
                                 QStringLiteral("There is no file operation to undo."));
        updateUndoAction();
        return;
    }
    const QString what = run->operation == FileOperation::Rename ? QStringLiteral("renaming")
                         : run->operation == FileOperation::Move ? QStringLiteral("moving")
                                                                 : QStringLiteral("copying");
    if (QMessageBox::question(&m_main, QStringLiteral("Confirm"),
                              QStringLiteral("Undo the %1 of %2 (%3)?")
                                  .arg(what)
                                  .arg(countedNoun(run->files, QLatin1StringView("file"), QLatin1StringView("files")))
                                  .arg(QLocale::system().toString(run->started, QLocale::ShortFormat)))
        != QMessageBox::Yes)
        return;
    // Checked after the question, because the message box runs an event loop in which another undo
    // could have started.
    if (m_undoRun && m_undoRun->isRunning())
        return;
    if (m_undoRun)
        m_undoRun->deleteLater();
    m_undoRun = new FileRunTask(&m_main, QStringLiteral("Undoing..."), QStringLiteral("Cancel undoing?"));
    FileRunTask *task = m_undoRun;
    // Shared by the worker, which fills it, and the finished handler, which reads it; it lives
    // until both closures are gone.
    auto result = std::make_shared<FileRunResult>();
    // The refresh comes before the outcome is looked at, because a cancelled or failed undo may
    // already have moved some files.
    connect(task, &FileRunTask::finished, this, [this, task, result] {
        if (m_refreshViews)
            m_refreshViews();
        m_main.updateFileCount();
        updateUndoAction();
        // No box while the program is quitting: it would hold the quit.
        if (task->cancelledFromOutside())
            return;
        if (const QString failure = task->failureText(); !failure.isEmpty())
            showErrorBox(&m_main, failure);
        else if (!result->messages.isEmpty())
            QMessageBox::information(&m_main, QStringLiteral("Undo last file operation"), result->messages.join(u'\n'));
    });
    m_undo->setEnabled(false);
    task->start(m_main.connection(),
                [drives = m_main.driveList(), result](Connection &db, FileProgressUi &ui, BackgroundTask &) {
                    // A named object, so the claim lasts until the work returns; an unnamed
                    // temporary would end at once.
                    const RunRegistry::Claim undoing(RunKind::Organizing);
                    *result = undoLastRun(db, drives, ui);
                });
}

} // namespace kolvane::gui
