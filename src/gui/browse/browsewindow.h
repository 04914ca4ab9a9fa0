#pragma once

#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"

#include <QWidget>

class QComboBox;
class QToolBar;

namespace kolvane::gui {

// BrowseWindow, "MP3 Browser": the archive as a tree by artist, album or genre, or as one flat list.
class BrowseWindow : public QWidget, public ResultWindow
{
    Q_OBJECT
public:
    explicit BrowseWindow(const ViewContext &context, QWidget *parent = nullptr);

    int windowTag() const override { return TagBrowse; }
    ResultList *resultList() const override { return m_list; }
    void refreshRows() override { rebuildBrowse(); }

    // Index of the "Top level" list (0 artist, 1 album, 2 genre, 3 flat) and its list kind.
    static int topLevelKindOfIndex(int index);
    int topLevelKind() const;
    QComboBox *topLevelCombo() const { return m_topLevel; }
    MessagesPanel *messagesPanel() const { return m_messages; }

    // Rebuilds the tree for the current top-level choice.
    void rebuildBrowse();
    // The select that lists a group node's files.
    static ListQuery nodeStatement(const QString &caption, int topLevelKind);

    // Adds dropped files to the archive, lists every failure, rebuilds the tree.
    void addDroppedFiles(const QStringList &paths);

signals:
    // The archive gained rows (the main window updates its file count).
    void archiveChanged();

private:
    void topLevelChosen(int index);

    ViewContext m_context;
    QToolBar *m_toolBar;
    QComboBox *m_topLevel;
    ResultList *m_list;
    MessagesPanel *m_messages;
    bool m_building = false;
};

} // namespace kolvane::gui
