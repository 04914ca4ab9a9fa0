#pragma once

#include "maintenance/archivesummary.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

// The summary window: the archive's media by drive type on the left; the figures of the
// selected node on the right, computed when it is selected. The tree is read once, when the
// window opens.
class SummaryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryWindow(Connection &connection, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // The header and the eight value texts now shown.
    QString header() const;
    QStringList valueTexts() const;

private:
    void showNode(QTreeWidgetItem *item);

    Connection &m_connection;
    QList<SummaryNode> m_nodes;
    QTreeWidget *m_tree;
    QLabel *m_header;
    QList<QLabel *> m_values;
};

} // namespace kolvane::gui
