/*
 * Shows the archive as a tree grouped by artist, album or genre, or as one flat list. The combo
 * box decides the kind; each change rebuilds the columns and nodes and then stores the index.
 * Group nodes are added by caption only, and the model is given a function that makes the query
 * for a node's files from its caption. Dropped files go to the adding function of the context, and
 * the tree is rebuilt when that reports back.
 */
#include "browse/browsewindow.h"

#include "archive/sortkeys.h"
#include "archive/texthelpers.h"
#include "common/themeicons.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {
const QString kLastTopLevel = QStringLiteral("LAST_BROWSE_TOP_LEVEL");

// Ties the wait cursor to a scope. Qt stacks override cursors, so the one in the constructor and
// the one in rebuildBrowse() nest correctly.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

BrowseWindow::BrowseWindow(const ViewContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("BrowseWindow"));
    setWindowTitle(QStringLiteral("MP3 Browser"));
    // The window deletes itself when closed, so it has to be created with new and not be kept by a
    // plain pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_list = new ResultList(context, this);
    // Dragging a group node drags all its files; files on absent media go as their bare path.
    m_list->setDragPaths(DragPaths::KeepUnresolved);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addWidget(new QLabel(QStringLiteral(" Top level "), m_toolBar));
    m_topLevel = new QComboBox(m_toolBar);
    m_topLevel->setObjectName(QStringLiteral("TopLevel"));
    m_topLevel->addItems({QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("Genre"),
                          QStringLiteral("Plain listing (list 'em all)")});
    m_toolBar->addWidget(m_topLevel);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_list->techPanelAction());
    QAction *tip = m_toolBar->addAction(themeIcon(ThemeIcon::Hint), QStringLiteral("Tip"));
    tip->setToolTip(QStringLiteral("Browse archive"));
    connect(tip, &QAction::triggered, this, [this] {
        QMessageBox::information(
            this, QStringLiteral("Browse archive"),
            QStringLiteral("\"Browse archive\" lets you look through your files organized in a tree style view. "
                           "The files can be grouped by either \"Artist\", \"Album\" or \"Genre\"."));
    });

    m_messages = new MessagesPanel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_messages);

    connect(m_list, &ResultList::filesDropped, this, &BrowseWindow::addDroppedFiles);
    // Del removes rows (a node: all its rows), Shift+Del their files too; failures are listed.
    m_list->setDeleteCommand(DeleteCommand::ArchiveRows);
    connect(m_list, &ResultList::message, m_messages, &MessagesPanel::addMessage);

    // Showing the window: the last top level chosen, the panel toggle from the settings.
    BusyCursor busy;
    // Without settings or a stored value the window starts with "Artist".
    int index = 0;
    if (m_context.settings) {
        if (const std::optional<int> stored = m_context.settings->readInt(kLastTopLevel))
            index = *stored;
    }
    m_building = true;
    // A stored number outside 0 to 3 selects no entry. A stored 7, for instance, gives index -1,
    // which topLevelKindOfIndex() maps to the flat list.
    m_topLevel->setCurrentIndex(index >= 0 && index <= 3 ? index : -1);
    m_building = false;
    rebuildBrowse();
    m_list->loadTechPanelSetting();
    // Connected only after the first build, so restoring the stored choice neither builds the tree
    // twice nor writes the setting back.
    connect(m_topLevel, &QComboBox::currentIndexChanged, this, &BrowseWindow::topLevelChosen);
    resize(900, 560);
}

// Follows the order in which the constructor adds the combo box entries. The default covers both
// index 3 and -1, no selection.
int BrowseWindow::topLevelKindOfIndex(int index)
{
    switch (index) {
    case 0:
        return TopArtist;
    case 1:
        return TopAlbum;
    case 2:
        return TopGenre;
    default:
        return TopFlat;
    }
}

int BrowseWindow::topLevelKind() const
{
    return topLevelKindOfIndex(m_topLevel->currentIndex());
}

// Stores the combo box index, not the kind, because the constructor reads it back as an index.
void BrowseWindow::topLevelChosen(int index)
{
    if (m_building)
        return;
    rebuildBrowse();
    if (m_context.settings)
        m_context.settings->writeRegInt(kLastTopLevel, index);
}

// Builds the query for the files under one group node. Artists and albums list their files by
// upper-cased title, genres by artist key: the caption "Rock" under TopGenre compares dGenre and
// orders by dArtistKey. The caption travels as bound values, twice, so quotes in a name cannot
// break the SQL. An empty caption needs its own form, as null does not equal '' in SQL, and binds
// nothing.
ListQuery BrowseWindow::nodeStatement(const QString &caption, int topLevelKind)
{
    QString column = QStringLiteral("dArtist");
    QString order = QStringLiteral("kolvane_upper(dTitle)");
    if (topLevelKind == TopAlbum) {
        column = QStringLiteral("dAlbum");
    } else if (topLevelKind == TopGenre) {
        column = QStringLiteral("dGenre");
        order = QStringLiteral("dArtistKey");
    }
    if (caption.isEmpty())
        return {QStringLiteral("select * from maindata where %1 = '' or %1 is null order by %2").arg(column, order),
                {}};
    return {QStringLiteral("select * from maindata where %1 order by %2").arg(sortkeys::equalsCondition(column), order),
            {caption, caption}};
}

// Rebuilds everything from the current combo box index; also called after files were added.
// Painting is off in between, so the half-built tree does not show, and has to be switched on
// again on every way out. m_context.rows must be set for the grouped kinds, whereas settings and
// addFiles are tested before use.
void BrowseWindow::rebuildBrowse()
{
    BusyCursor busy;
    const int kind = topLevelKind();
    ResultListModel *model = m_list->model();
    m_list->view()->setUpdatesEnabled(false);
    m_list->buildColumns(kind, PositionColumn::Without);
    if (kind == TopFlat) {
        // Clears the node function of an earlier grouped view, as the flat list has no group
        // nodes.
        m_list->model()->setNodeStatement({});
        // Ordered through the archive's index of the artists' sort keys, so the first rows show at once.
        m_list->fillList({QStringLiteral("select * from maindata order by dArtistKey"),
                          {},
                          QStringLiteral("select * from maindata")});
    } else {
        // The first column heads the group nodes and the files' titles.
        const int title = sectionOfKind(model->columns(), KindTitle);
        // Has to follow buildColumns(), since the title's section is looked up in the columns just
        // built.
        m_list->setColumnVisible(title, false);
        m_list->setColumnVisible(0, true);
        // The kind is captured by value, so a node is queried with the kind its tree was built
        // for.
        model->setNodeStatement([kind](const QString &caption) { return nodeStatement(caption, kind); });
        model->setEmptyGroupText(kind == TopArtist  ? QStringLiteral("(no artist)")
                                 : kind == TopAlbum ? QStringLiteral("(no album)")
                                                    : QStringLiteral("(no genre)"));
        const QString column = kind == TopArtist  ? QStringLiteral("dArtist")
                               : kind == TopAlbum ? QStringLiteral("dAlbum")
                                                  : QStringLiteral("dGenre");
        // One value per group comes back; the files themselves are not read here.
        const QStringList values = m_context.rows->selectTexts({sortkeys::distinctKeysStatement(column), {}});
        QStringList captions;
        captions.reserve(values.size());
        // Only neighbours are compared, so this relies on the statement returning equal captions
        // next to each other. The values null, "" and "abba" give two captions: the empty one
        // once, then the artist. A second node with the same caption would list the same files
        // again.
        for (const QString &v : values) {
            // Null and empty values both stand under the node with the empty caption.
            const QString caption = properCase(v);
            if (captions.isEmpty() || captions.constLast() != caption)
                captions.append(caption);
        }
        model->addGroupNodes(captions);
    }
    m_list->view()->setUpdatesEnabled(true);
    m_list->refreshTechPanel();
}

// Without an adding function in the context a drop is ignored. The callback uses this window's
// members, so it must not run after the window is gone.
void BrowseWindow::addDroppedFiles(const QStringList &paths)
{
    if (!m_context.addFiles)
        return;
    // The files are added on a task of the window's own; the tree is rebuilt when it has ended.
    m_context.addFiles(this, paths, [this](const AddOutcome &outcome) {
        // A refused run has a single error to list; otherwise each message of the run is listed.
        for (const QString &f : outcome.refused ? QStringList{outcome.error} : outcome.messages)
            m_messages->addMessage(f);
        // Nothing was added, so the tree keeps its state and no change is announced.
        if (outcome.refused)
            return;
        // The window's own tree is rebuilt before other listeners hear of the change.
        rebuildBrowse();
        emit archiveChanged();
    });
}

} // namespace kolvane::gui
