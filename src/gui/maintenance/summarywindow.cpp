/*
 * Builds a splitter window with a tree of media on one side and eight labelled figures on the
 * other, and fills the figures from the database. The constructor reads the nodes into m_nodes and
 * gives each tree item its place in that list as item data. A change of the current item leads to
 * showNode, which finds the node through those numbers, computes its figures and writes the texts
 * into m_values by index. The connection is kept by reference and used again at each selection, so
 * it has to outlive the window.
 */
#include "maintenance/summarywindow.h"

#include "archive/databaseerror.h"
#include "common/themeicons.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// Item data that lead back to m_nodes: the index of the top-level node, and the index within its
// children, or -1 for the top-level item itself.
constexpr int kTopRole = Qt::UserRole;
constexpr int kChildRole = Qt::UserRole + 1;

// The wait cursor while the engine works.
struct WaitCursor {
    // Override cursors form a stack in Qt, so each set needs its own restore. Doing that in the
    // destructor also covers early returns and exceptions.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A Medium leaves the switch and gets the fixed drive icon from the last line, as would a value
// outside the enumeration.
ThemeIcon iconOf(SummaryNode::Kind kind)
{
    switch (kind) {
    case SummaryNode::Total:
        return ThemeIcon::Computer;
    case SummaryNode::FixedDrives:
        return ThemeIcon::FixedDrive;
    case SummaryNode::RemovableMedia:
        return ThemeIcon::RemovableDrive;
    case SummaryNode::Computers:
        return ThemeIcon::NetworkShare;
    case SummaryNode::Medium:
        break;
    }
    return ThemeIcon::FixedDrive;
}

} // namespace

SummaryWindow::SummaryWindow(Connection &connection, QWidget *parent) : QWidget(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("SummaryWindow"));
    setWindowTitle(QStringLiteral("Summary"));
    // Closing destroys the window along with its nodes, so a window opened later reads the tree
    // afresh.
    setAttribute(Qt::WA_DeleteOnClose);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("SummaryTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);

    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("SummaryHeader"));
    QFont big = m_header->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_header->setFont(big);

    const QStringList &labels = summaryLabels();
    // Makes one group box for the labels from "from" up to but not including "to", and appends a
    // value label to m_values for each. The calls have to run in ascending order without gaps,
    // here 0 to 4 and then 4 to 8, so that m_values.at(5) belongs to labels.at(5).
    auto panel = [&](const QString &title, int from, int to) {
        auto *box = new QGroupBox(title);
        auto *form = new QFormLayout(box);
        for (int i = from; i < to; ++i) {
            auto *value = new QLabel;
            value->setObjectName(QStringLiteral("SummaryValue%1").arg(i));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(labels.at(i), value);
            m_values << value;
        }
        return box;
    };
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(m_header);
    rightLayout->addWidget(panel(QStringLiteral("Total sizes"), 0, 4));
    rightLayout->addWidget(panel(QStringLiteral("Average"), 4, 8));
    rightLayout->addStretch();

    auto *splitter = new QSplitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    resize(620, 360);

    {
        WaitCursor wait;
        try {
            // If this throws, m_nodes stays empty, the loop below adds nothing and the window
            // still opens, with an empty tree.
            m_nodes = summaryTree(connection);
        } catch (const DatabaseError &e) {
            QMessageBox::critical(this, QStringLiteral("Kolvane"), e.message());
        }
    }
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        const SummaryNode &node = m_nodes.at(i);
        auto *item = new QTreeWidgetItem(m_tree, {node.text});
        item->setIcon(0, themeIcon(iconOf(node.kind)));
        item->setData(0, kTopRole, int(i));
        item->setData(0, kChildRole, -1);
        for (qsizetype c = 0; c < node.children.size(); ++c) {
            auto *child = new QTreeWidgetItem(item, {node.children.at(c).text});
            child->setIcon(0, themeIcon(node.kind == SummaryNode::Computers ? ThemeIcon::NetworkShare
                                                                            : ThemeIcon::FixedDrive));
            child->setData(0, kTopRole, int(i));
            child->setData(0, kChildRole, int(c));
        }
    }
    m_tree->expandAll();
    m_tree->setCurrentItem(nullptr);
    // Connected only after the tree is filled, so that building it computes no figures.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { showNode(item); });
}

void SummaryWindow::showNode(QTreeWidgetItem *item)
{
    WaitCursor wait;
    // The old values go first: if the query below fails, the fields stay blank instead of showing
    // another node's figures under the new header.
    for (QLabel *v : std::as_const(m_values))
        v->clear();
    if (!item) {
        m_header->clear();
        return;
    }
    m_header->setText(item->text(0));
    const int top = item->data(0, kTopRole).toInt();
    const int child = item->data(0, kChildRole).toInt();
    if (top < 0 || top >= m_nodes.size())
        return;
    // The second child of the third top-level node carries 2 and 1 and so reads
    // m_nodes.at(2).children.at(1); the third node's own item carries 2 and -1. The child index is
    // not checked here, which holds as long as m_nodes does not change after the tree is built.
    const SummaryNode &node = child < 0 ? m_nodes.at(top) : m_nodes.at(top).children.at(child);
    try {
        const QStringList texts = summaryTexts(summaryFigures(m_connection, node));
        // Stops at the shorter of the two lists, so a differing number of texts cannot index past
        // the labels.
        for (qsizetype i = 0; i < texts.size() && i < m_values.size(); ++i)
            m_values.at(i)->setText(texts.at(i));
    } catch (const DatabaseError &e) {
        QMessageBox::critical(this, QStringLiteral("Kolvane"), e.message());
    }
}

QString SummaryWindow::header() const
{
    return m_header->text();
}

QStringList SummaryWindow::valueTexts() const
{
    QStringList out;
    for (QLabel *v : m_values)
        out << v->text();
    return out;
}

} // namespace kolvane::gui
