#pragma once

#include "fileops/fileprogressui.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;

namespace kolvane::gui {

class FileOrganizerDialog;
class FileRunTask;
class MainWindow;
class RenameDialog;
class ResultList;
class ResultWindow;

// The file operations of the desktop program: renaming the selected files of a list, the File
// Organizer (from a list's menu or the main window's Tools menu) and "Undo last file operation".
class FileCommands : public QObject
{
    Q_OBJECT
public:
    FileCommands(MainWindow &main, std::function<void()> refreshViews,
                 std::function<ResultWindow *()> activeResultWindow);

    QAction *organizerAction() const { return m_organizer; }
    QAction *undoAction() const { return m_undo; }

    // "Rename files (selected items)...": the list's selected rows in the rename window.
    void renameSelected(ResultList &list);
    // The File Organizer with the list (may be null) as its selection source.
    void openOrganizer(ResultList *list);
    // "Undo last file operation": runs on a thread of its own (undoRun()).
    void undoLast();
    FileRunTask *undoRun() const { return m_undoRun; }
    // Enables the undo command when there is a run to undo.
    void updateUndoAction();

    RenameDialog *renameDialog();
    FileOrganizerDialog *organizerDialog();

private:
    MainWindow &m_main;
    std::function<void()> m_refreshViews;
    std::function<ResultWindow *()> m_activeResultWindow;
    QAction *m_organizer;
    QAction *m_undo;
    QPointer<RenameDialog> m_rename;
    QPointer<FileOrganizerDialog> m_organizerDialog;
    QPointer<FileRunTask> m_undoRun;
};

} // namespace kolvane::gui
