#pragma once

#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "maintenance/duplicatefinder.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QToolBar;

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

class BackgroundTask;
class CheckProgressWindow;

// "Find Duplicates": rows that may be the same recording, in numbered groups coloured by turns,
// each line with a check box so that the copies to throw away can be marked and deleted from
// disk and archive in one step.
class DuplicatesWindow : public QWidget, public ResultWindow
{
    Q_OBJECT
public:
    DuplicatesWindow(const ViewContext &context, Connection &connection, QWidget *parent = nullptr);

    int windowTag() const override { return TagDuplicates; }
    ResultList *resultList() const override { return m_list; }
    // Refreshing all views leaves the found groups alone.
    void refreshRows() override {}

    // The method dialog and the chosen search. Cancelled before any search: the window closes.
    void newSearch();
    // The searches run on a task of their own; the groups are listed as they are found and the
    // window waits (its tool bar and list disabled) until searchFinished().
    void findByTags(const DuplicateFields &fields);
    void findByContent();
    bool isSearching() const;
    // The running (or last) search, for tests.
    BackgroundTask *searchTask() const { return m_task; }
    // "Delete marked": the ticked lines become the selection, then their files and rows go.
    void deleteMarked();
    // Ticked top-level lines, in list order.
    QList<int> markedRows() const;

    bool hasSearched() const { return m_searched; }
    QLabel *captionLabel() const { return m_caption; }
    MessagesPanel *messagesPanel() const { return m_messages; }
    CheckProgressWindow *progressWindow() const { return m_progress; }
    QAction *newSearchAction() const { return m_newSearch; }
    QAction *deleteMarkedAction() const { return m_deleteMarked; }
    // The fields last ticked for "Tag - Custom..." (kept between uses).
    static DuplicateFields &customFields();

signals:
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Closing while a search runs cancels it; the window closes once the search has stopped.
    void closeEvent(QCloseEvent *event) override;

private:
    void startSearch(bool content, const DuplicateFields &fields);
    void searchEnded();
    void closeWindow();

    ViewContext m_context;
    Connection &m_connection;
    ResultList *m_list;
    QToolBar *m_toolBar;
    QLabel *m_caption;
    MessagesPanel *m_messages;
    CheckProgressWindow *m_progress;
    QAction *m_newSearch;
    QAction *m_deleteMarked;
    BackgroundTask *m_task = nullptr;
    std::shared_ptr<DuplicateGroups> m_summary; // written by the search, read when it finished
    bool m_contentSearch = false;
    bool m_closeWhenFinished = false;
    bool m_searched = false;
    bool m_shown = false;
};

} // namespace kolvane::gui
