#pragma once

#include "addfiles/addingprogressdialog.h"
#include "import/addfiles.h"
#include "import/addprogress.h"
#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QToolBar;

namespace kolvane::gui {

class SearchFormsWidget;

// What an adding window adds: a folder, all local volumes (masks only) or dropped files.
struct AddRequest {
    QString folder;
    Subfolders subfolders = Subfolders::Yes;
    QStringList masks;
    QStringList droppedFiles;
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
    // Closing was asked while a run went on: the window closes itself once the run has unwound.
    bool closePending() const { return m_closeRequested; }
    bool isRunning() const { return m_running; }
    // The progress window of the run, while it runs.
    AddingProgressDialog *progressWindow() const { return m_progress; }

    // Runs the adding mode (once; the main window calls it right after showing the window).
    void runAdding();
    // Adds files dropped on the window and lists the rows added.
    void addDroppedFiles(const QStringList &paths);
    // The ids of the rows this window lists.
    const QList<qint32> &listedIds() const { return m_list->model()->topLevelIds(); }

    // --- search mode (the forms exist when the main window shares its search services)
    SearchFormsWidget *forms() const { return m_forms; }
    // runSearch: the statement of the form shown fills the list (history entry, caption with the
    // row count, "Abort search" while it runs). The rows are listed in chunks while the engine
    // works and the window stays responsive; a search started meanwhile replaces the running one
    // (this call returns once the last of them has ended).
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

signals:
    // The archive gained rows (the main window updates its file count and refreshes views).
    void archiveChanged();
    // An adding run has ended.
    void addingFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showAdded(const QList<qint32> &ids);
    // One search of runSearch, with the criteria the form shows now.
    void searchOnce();
    // The first rows of the first search have been listed.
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
    QList<qint32> m_addedIds; // the rows this window's runs added, listed by id
};

} // namespace kolvane::gui
