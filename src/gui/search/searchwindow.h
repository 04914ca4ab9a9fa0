#pragma once

#include "addfiles/addingprogressdialog.h"
#include "import/addfiles.h"
#include "import/addprogress.h"
#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "lists/viewcontext.h"
#include "search/searchformmodel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QToolBar;

namespace kolvane::gui {

class BackgroundTask;
class SearchFormsWidget;

// What an adding window adds: a folder (or several, `folders`), all local volumes (masks only) or
// dropped files.
struct AddRequest {
    QString folder;
    QStringList folders; // when not empty, these instead of `folder`, one after the other
    Subfolders subfolders = Subfolders::Yes;
    QStringList masks;
    QStringList droppedFiles;

    QStringList allFolders() const { return folders.isEmpty() ? QStringList{folder} : folders; }
};

// SearchWindow: a result list that shows rows found by a search, or, in its adding modes, the rows
// just added to the archive. The search forms live in formArea().
class SearchWindow : public QWidget, public ResultWindow
{
    Q_OBJECT
public:
    // 0 search; 1 files added from a chosen folder; 2 files dropped on the main window; 3 files
    // added from all local drives.
    enum Mode { SearchMode = 0, FolderMode = 1, DroppedMode = 2, AllDrivesMode = 3 };

    SearchWindow(const ViewContext &context, Mode mode, AddRequest request = {}, QWidget *parent = nullptr);

    int windowTag() const override { return TagSearch; }
    ResultList *resultList() const override { return m_list; }
    void refreshRows() override;

    Mode mode() const { return m_mode; }
    bool isAdding() const { return m_mode != SearchMode; }
    // The area of the search forms (empty in the adding modes).
    QWidget *formArea() const { return m_formArea; }
    MessagesPanel *messagesPanel() const { return m_messages; }
    QString headerText() const;
    QString addPanelText(const QString &caption) const;
    // Closing was asked while a run went on: the window closes itself once the run has ended.
    bool closePending() const { return m_closeRequested; }
    // An adding run works (its task has not finished yet).
    bool isRunning() const { return m_running; }
    // The progress window of the run, while it runs.
    AddingProgressDialog *progressWindow() const { return m_progress; }

    // Starts the adding mode (once; the main window calls it right after showing the window). The
    // run works on a task of its own; addingFinished() tells its end, when the rows it added are
    // listed.
    void runAdding();
    // Adds files dropped on the window (on a task of its own) and lists the rows added when it ends.
    void addDroppedFiles(const QStringList &paths);
    // The ids of the rows this window lists.
    const QList<qint32> &listedIds() const { return m_list->model()->topLevelIds(); }

    // --- search mode (the forms exist when the main window shares its search services)
    SearchFormsWidget *forms() const { return m_forms; }
    // runSearch: the statement of the form shown fills the list (history entry, caption with the
    // row count, "Abort search" while it runs). The statement runs on a task of its own, on a
    // connection of its own; the rows are listed in chunks while the engine works. A search
    // started meanwhile replaces the running one. searchFinished() tells the end of the last.
    void runSearch();
    // relistRows: the rows listed now read again by their ids, 50 per statement; rows deleted
    // meanwhile drop out.
    void relistRows();
    // restoreSearch: a history slot into the form, without searching. False for an unused slot.
    bool restoreSearch(int slot);
    // Tag or rename commands changed files of the list: search mode searches again, the adding
    // modes re-list.
    void filesChanged();
    // "Abort search": stops the running search; the rows found so far stay listed.
    void abortSearch();
    bool isSearching() const { return m_searching; }
    bool hasSearched() const { return m_searched; }
    QAction *abortAction() const { return m_abortAction; }
    QAction *tipAction() const { return m_tipAction; }
    // For tests: called on the search's own thread after each row it found (with the count so far).
    std::function<void(int rowsFound)> rowFoundHook;

signals:
    // The archive gained rows (the main window updates its file count and refreshes views).
    void archiveChanged();
    // An adding run has ended (its rows are listed).
    void addingFinished();
    // The search (and those that replaced it) has ended; the caption names its rows.
    void searchFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showAdded(const QList<qint32> &ids);
    // The run's task has finished (or the run was refused).
    void addingEnded(const AddOutcome &outcome);
    // The window's frame (the MDI child around it, or the window itself) closes.
    void closeFrame();
    // One search of runSearch, with the criteria the form shows now.
    void searchOnce();
    // Rows found by the running search, listed now.
    void appendFound(const QList<qint32> &ids);
    void searchEnded(const QString &failure);
    // The list shows from the first rows of the first search on.
    void showResults();
    void buildSearchForms();
    void showMedium(const AddMediumText &medium);
    void showCounts(const AddCounts &counts);

    ViewContext m_context;
    Mode m_mode;
    AddRequest m_request;
    QLabel *m_header;
    QToolBar *m_toolBar = nullptr;
    SearchFormsWidget *m_forms = nullptr;
    QAction *m_abortAction = nullptr;
    QAction *m_tipAction = nullptr;
    bool m_searching = false;
    bool m_abortRequested = false;
    bool m_searchAgain = false; // a new search waits for the running one to stop
    bool m_searched = false;
    QWidget *m_formArea;
    QWidget *m_addPanel;
    QList<QPair<QLabel *, QLabel *>> m_addValues;
    ResultList *m_list;
    MessagesPanel *m_messages;
    QPointer<AddingProgressDialog> m_progress;
    bool m_ran = false;
    bool m_running = false;
    bool m_closeRequested = false;
    QPointer<BackgroundTask> m_addTask;
    std::optional<AddOutcome> m_endWaitingForQuestion; // the run ended while Cancel asked
    QPointer<BackgroundTask> m_searchTask;
    std::optional<SearchFormModel> m_searchStarted; // the form as the running search started
    QString m_searchShownValue;
    QList<qint32> m_addedIds; // the rows this window's runs added, listed by id
};

} // namespace kolvane::gui
