#pragma once

#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "maintenance/duplicatefinder.h"

#include <QWidget>

class QLabel;
class QToolBar;

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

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
    void findByTags(const DuplicateFields &fields);
    void findByContent();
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

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showGroups(const DuplicateGroups &found, bool content);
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
    bool m_searched = false;
    bool m_shown = false;
};

} // namespace kolvane::gui
