/*
 * Shows archive rows in a tree view and carries out the list commands on them, such as sorting,
 * searching, arranging columns, dragging, playing, deleting and editing tags. ResultTreeView
 * handles the drags and reports dropped files, while ResultList ties the model, the view and the
 * encoding panel together and turns the selection into ids or paths for the callbacks of its
 * ViewContext. A selected group node stands for all the rows its statement finds when ids are
 * collected. buildColumns() has to come before sorting by a column, since it sets up the columns
 * and their sort modes.
 */
#include "lists/resultlist.h"

#include "columns/columncells.h"
#include "common/menutext.h"
#include "common/messageboxes.h"
#include "common/themeicons.h"
#include "lists/fileplayer.h"
#include "lists/findtextdialog.h"
#include "lists/mediastate.h"
#include "lists/resultwindow.h"
#include "lists/techpanel.h"
#include "lists/visiblefieldsdialog.h"
#include "media/mediarecords.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QShortcut>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace kolvane::gui {

namespace {
// The list whose startDrag() is running, or null. The drop handlers compare it with their own list
// to tell a drag within the list from files that come from elsewhere.
ResultList *listBeingDragged = nullptr;

// Keeps only the addresses of local files, so a dropped web link gives an empty list and
// dropEvent() refuses it.
QStringList localPathsOf(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Keeps the hourglass for the length of a scope.
struct BusyCursor {
    // Override cursors stack, so these scopes may nest as long as each set has its restore. The
    // destructor sees to that on early returns and exceptions too.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

ResultTreeView::ResultTreeView(ResultList *list) : QTreeView(list), m_list(list)
{
    setObjectName(QStringLiteral("ResultTree"));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true); // shown only while lines move within the list
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ResultTreeView::startDrag(Qt::DropActions)
{
    if (!selectionModel() || !selectionModel()->hasSelection())
        return;
    const QStringList paths = m_list->collectSelectedPaths(m_list->dragPaths());
    // Lines that may move within this list travel along with their files.
    QMimeData *mime = model()->mimeData(selectionModel()->selectedRows());
    // Nothing to drag at all. If the model supplied lines to move, the drag goes ahead without
    // files, so lines on absent media can still be rearranged.
    if (paths.isEmpty() && !mime)
        return;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    if (!mime)
        mime = new QMimeData;
    mime->setUrls(urls);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec() returns only when the drag is over, and the drop handlers of this program run inside
    // it, so the source has to be set before and cleared after. Copying is the only action
    // offered, so a file manager that takes the drop is not invited to move the files away.
    ResultList::setActiveDragSource(m_list);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    ResultList::setActiveDragSource(nullptr);
}

// All three conditions count: the drag began in this list, the model allows moving lines, and the
// data holds lines. The data format alone would not tell this list's lines from another list's.
bool ResultTreeView::movesLines(const QDropEvent *event) const
{
    return ResultList::activeDragSource() == m_list && m_list->model()->internalMove()
           && event->mimeData()->hasFormat(ResultListModel::linesMimeType());
}

void ResultTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (movesLines(event)) {
        QTreeView::dragEnterEvent(event);
        return;
    }
    // Files coming from this same list are refused here already, so the cursor shows that dropping
    // them has no effect.
    if (event->mimeData()->hasUrls() && ResultList::activeDragSource() != m_list)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ResultTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (movesLines(event)) {
        QTreeView::dragMoveEvent(event);
        return;
    }
    if (event->mimeData()->hasUrls() && ResultList::activeDragSource() != m_list)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ResultTreeView::dropEvent(QDropEvent *event)
{
    // The model places the lines where the drop indicator shows.
    if (movesLines(event)) {
        QTreeView::dropEvent(event);
        return;
    }
    // Files dragged out of this same list are not added again.
    if (ResultList::activeDragSource() == m_list) {
        event->ignore();
        return;
    }
    const QStringList paths = localPathsOf(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

// The order matters here. The connections to the selection model come after setModel(), which
// creates that selection model, and updateActions() first runs after all the actions exist,
// because it sets the state of nearly every one of them.
ResultList::ResultList(const ViewContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    m_model = new ResultListModel(context.rows, context.media, this);
    m_view = new ResultTreeView(this);
    m_view->setModel(m_model);
    m_techPanel = new TechPanel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_techPanel);
    // Room for a few rows under the header, each as high as a line with its drive picture.
    const int rowHeight = std::max(m_view->fontMetrics().height(),
                                   m_view->iconSize().height() > 0 ? m_view->iconSize().height() : 16)
                          + 6;
    // A row is the larger of text and picture height plus 6: with a font height of 15 and no icon
    // size set, max(15, 16) + 6 = 22. The header, the frame and a horizontal scroll bar are added
    // on top, so that they do not take room from the rows.
    m_view->setMinimumHeight(m_view->header()->sizeHint().height() + kMinimumShownRows * rowHeight
                             + 2 * m_view->frameWidth() + m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    m_techAction = new QAction(QStringLiteral("Encoding panel"), this);
    m_techAction->setObjectName(QStringLiteral("TechPanelButton"));
    m_techAction->setCheckable(true);
    m_techAction->setChecked(true);
    m_techAction->setToolTip(QStringLiteral("Encoding panel"));
    m_techAction->setStatusTip(QStringLiteral("Encoding panel"));
    m_techAction->setIcon(themeIcon(ThemeIcon::TechPanel));
    // The panel button: the last click in any window decides for the windows opened later.
    connect(m_techAction, &QAction::triggered, this, [this](bool down) {
        // The setting has the opposite sense of the button: checked writes 0, unchecked writes 1.
        if (m_context.settings)
            m_context.settings->writeRegInt(QStringLiteral("HIDE_TECHPANEL"), down ? 0 : 1);
        refreshTechPanel();
    });
    connect(m_techPanel, &TechPanel::hideRequested, this, [this] {
        // setChecked() does not emit triggered(), so the signal is sent by hand to run the handler
        // above, which stores the setting and updates the panel. Calling trigger() instead would
        // toggle the action once more.
        m_techAction->setChecked(false);
        emit m_techAction->triggered(false);
    });

    m_view->header()->setSectionsClickable(true);
    m_view->header()->setSortIndicatorShown(false);
    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    // Each new width restarts the timer, so dragging a column edge ends in one write, half a
    // second after the last movement.
    m_widthTimer->setInterval(500);
    connect(m_widthTimer, &QTimer::timeout, this, &ResultList::writeColumnWidths);
    connect(m_view->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Lets through only widths the user gave. Resizes made by applyColumns() and
        // setColumnVisible() are marked by m_applyingColumns, and a section being hidden reports a
        // size of 0.
        if (!m_applyingColumns && size > 0 && !m_view->isColumnHidden(section))
            keepColumnWidth(section, size);
    });
    connect(m_view->header(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (m_headerSorting)
            sortByColumn(s, ColumnSort::Toggle);
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &idx) {
        // Works as a pair with the expanded handler below: closing a group releases its children
        // and opening it loads them again. editTags() uses this to have a group read anew.
        if (m_model->isGroup(idx))
            m_model->releaseChildren(idx);
    });
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex &idx) {
        if (m_model->isGroup(idx)) {
            BusyCursor busy;
            m_model->loadChildren(idx);
        }
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        refreshTechPanel();
        emit currentItemChanged(current);
    });
    // F11 edits the tag of the focused file, wherever the focus is in the list window.
    m_tagPropertiesAction = new QAction(QStringLiteral("&Tag properties..."), this);
    m_tagPropertiesAction->setObjectName(QStringLiteral("TagPropertiesAction"));
    m_tagPropertiesAction->setShortcut(QKeySequence(Qt::Key_F11));
    m_tagPropertiesAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_tagPropertiesAction, &QAction::triggered, this, &ResultList::editTags);
    addAction(m_tagPropertiesAction);

    // The list commands. Play and enqueue show their keys in the text only: Ctrl+O and Ctrl+Q
    // belong to the main window, which hands them to the active list.
    m_playAction = new QAction(withKeys(QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_O)), this);
    m_playAction->setObjectName(QStringLiteral("PlayAction"));
    connect(m_playAction, &QAction::triggered, this, [this] { playSelected(PlayVerb::Play); });
    m_enqueueAction = new QAction(withKeys(QStringLiteral("Enqueue"), QKeySequence(Qt::CTRL | Qt::Key_Q)), this);
    m_enqueueAction->setObjectName(QStringLiteral("EnqueueAction"));
    connect(m_enqueueAction, &QAction::triggered, this, [this] { playSelected(PlayVerb::Enqueue); });
    m_deleteAction = new QAction(QStringLiteral("&Delete"), this);
    m_deleteAction->setObjectName(QStringLiteral("DeleteAction"));
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        // One action and one key serve two commands. For collection members only a signal goes
        // out, and nothing is deleted here.
        if (m_deleteCommand == DeleteCommand::CollectionMembers)
            emit removeMembersRequested();
        else
            deleteSelected(DeleteFrom::Archive);
    });
    addAction(m_deleteAction);
    m_deleteFromDiskAction = new QAction(QStringLiteral("Delete file(s) from disk"), this);
    m_deleteFromDiskAction->setObjectName(QStringLiteral("DeleteFromDiskAction"));
    m_deleteFromDiskAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    m_deleteFromDiskAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteFromDiskAction, &QAction::triggered, this, [this] { deleteSelected(DeleteFrom::Disk); });
    addAction(m_deleteFromDiskAction);
    m_playFocusedAction = new QAction(QStringLiteral("Play"), this);
    m_playFocusedAction->setObjectName(QStringLiteral("PlayFocusedAction"));
    m_playFocusedAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_playFocusedAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_playFocusedAction, &QAction::triggered, this, &ResultList::playFocused);
    // Added to the view and not to the whole list, so Return and Enter play a file only while the
    // view has the focus.
    m_view->addAction(m_playFocusedAction);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &idx) {
        // A double click on a group is left to the view, which opens or closes the node.
        if (m_model->isFileItem(idx))
            playFocused();
    });
    // The menus show the keys of these entries in their shortcut column.
    for (QAction *a : {m_tagPropertiesAction, m_deleteAction, m_deleteFromDiskAction})
        a->setShortcutVisibleInContextMenu(true);
    // The enabled states depend on the selection, the current item and the rows. The model's
    // signals are needed as well, because a reset clears the selection without a
    // selectionChanged().
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultList::updateActions);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &ResultList::updateActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ResultList::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ResultList::updateActions);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ResultList::updateActions);
    updateActions();
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &ResultList::showContextMenu);
    // The desktop's context-menu keys open the same menu at the current item.
    for (const QKeySequence &key : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        new QShortcut(
            key, m_view,
            [this] {
                // The rectangle is in viewport coordinates, which showContextMenu() expects. If
                // the current item is scrolled out of view, or there is none, the menu opens at
                // the top left corner.
                const QRect item = m_view->visualRect(m_view->currentIndex());
                const bool shown = item.isValid() && m_view->viewport()->rect().intersects(item);
                showContextMenu(shown ? item.center() : QPoint(0, 0));
            },
            Qt::WidgetShortcut);
    }
    connect(m_view, &ResultTreeView::filesDropped, this, &ResultList::filesDropped);
}

// Writes the widths still waiting for the timer, so the settings store has to outlive the list. A
// list deleted while its own drag is running must not remain as the drag source.
ResultList::~ResultList()
{
    writeColumnWidths();
    if (listBeingDragged == this)
        listBeingDragged = nullptr;
}

ResultList *ResultList::activeDragSource()
{
    return listBeingDragged;
}

void ResultList::setActiveDragSource(ResultList *list)
{
    listBeingDragged = list;
}

// Every column starts with sort mode 0, not sorted yet. The root decoration is set before
// applyColumns(), because neededWidth() adds the tree's indentation to the first column only when
// the decoration is on.
void ResultList::buildColumns(int topLevelKind, PositionColumn position)
{
    m_model->setColumns(kolvane::buildColumns(topLevelKind, position, m_context.settings));
    m_sortModes = QList<int>(m_model->columns().size(), 0);
    m_view->setRootIsDecorated(topLevelKind != TopFlat);
    applyColumns();
}

// Takes the larger of the caption with a sort arrow and the widest typical text for this kind of
// column. The rows themselves are not measured, so the result is the same for an empty list and a
// long one.
int ResultList::neededWidth(int section) const
{
    const ListColumn &column = m_model->columns()[section];
    const QHeaderView *header = m_view->header();
    // The caption with the arrow a sort shows, as the header measures a section.
    QStyleOptionHeader caption;
    caption.initFrom(header);
    caption.text = column.caption;
    caption.sortIndicator = QStyleOptionHeader::SortDown;
    int width = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &caption, QSize(), header).width();
    // The cells, with the margins the view draws around a text.
    const QFontMetrics cells = m_view->fontMetrics();
    // With a style margin of 2 this is 2 * (2 + 1) = 6, so a text 60 wide asks for a column of 66.
    const int margins = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1);
    for (const QString &text : typicalCellTexts(column.kind))
        width = std::max(width, cells.horizontalAdvance(text) + margins);
    if (section == 0 && m_view->rootIsDecorated())
        width += m_view->indentation();
    return width;
}

// A column whose own width is above 0 gets that width, or more if its caption or typical texts
// need it; the others are sized automatically. A usable width from the settings replaces either
// result.
void ResultList::applyColumns()
{
    // Widths just given by the user hold for the new columns too.
    writeColumnWidths();
    // The resizing and hiding below make the header emit sectionResized(). Without this mark the
    // computed widths would be stored as if the user had chosen them.
    m_applyingColumns = true;
    QHeaderView *header = m_view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    const QList<ListColumn> &cols = m_model->columns();
    QList<int> needed;
    for (int i = 0; i < cols.size(); ++i)
        needed << std::max(cols[i].width, neededWidth(i));
    // Auto-sized columns share what the fixed ones leave of the list's width.
    int fixed = 0;
    int autos = 0;
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        if (cols[i].width > 0)
            fixed += needed[i];
        else
            ++autos;
    }
    // A view that is not laid out yet can be very narrow, so at least 900 is assumed. A viewport
    // of 1000 with 400 taken by fixed columns leaves 600, which is 200 for each of 3 automatic
    // columns. Shares are kept between 120 and 260. Hidden columns are not counted, but still get
    // a width for the time they are shown.
    const int room = std::max(m_view->viewport()->width(), 900) - fixed;
    const int autoWidth = autos ? std::clamp(room / autos, 120, 260) : 150;
    for (int i = 0; i < cols.size(); ++i) {
        // The first column also holds the tree's indentation and, in trees, the files' titles.
        int width = cols[i].width > 0 ? needed[i] : std::max(needed[i], i == 0 ? std::max(autoWidth, 220) : autoWidth);
        // A width the user gave this column wins.
        if (m_context.settings && !cols[i].widthKey.isEmpty()) {
            const std::optional<int> stored = m_context.settings->readInt(cols[i].widthKey);
            // A stored width below the header's minimum is ignored, and the computed one stays.
            if (stored && *stored >= header->minimumSectionSize())
                width = *stored;
        }
        header->resizeSection(i, width);
        m_view->setColumnHidden(i, !cols[i].visible);
    }
    m_applyingColumns = false;
}

// Notes the width under the column's settings key, where a later width replaces an earlier one,
// and leaves the writing to the timer. A column without a key, or a list without settings, loses
// the user's width at the next applyColumns().
void ResultList::keepColumnWidth(int section, int width)
{
    if (!m_context.settings || section < 0 || section >= m_model->columns().size())
        return;
    const QString &key = m_model->columns()[section].widthKey;
    if (key.isEmpty())
        return;
    m_unwrittenWidths.insert(key, width);
    m_widthTimer->start();
}

// Runs from the timer, before the columns are laid out again, and from the destructor. The map is
// emptied before the write, so widths that could not be written are not tried again.
void ResultList::writeColumnWidths()
{
    m_widthTimer->stop();
    if (m_unwrittenWidths.isEmpty() || !m_context.settings)
        return;
    QList<SettingValue> values;
    for (auto it = m_unwrittenWidths.cbegin(); it != m_unwrittenWidths.cend(); ++it)
        values.append({it.key(), it.value()});
    m_unwrittenWidths.clear();
    m_context.settings->writeValues(values, SettingsStore::writeFailureMessage(QStringLiteral("column widths")));
}

// The flag in the model's columns and the hidden state in the view have to change together, since
// searching, the menu and the chooser go by the flag. Nothing is saved here; showColumnChooser()
// does that when the user asks for it.
void ResultList::setColumnVisible(int section, bool visible)
{
    if (section < 0 || section >= m_model->columns().size())
        return;
    m_model->columns()[section].visible = visible;
    // Showing a section again reports its earlier width as a resize, which must not be taken for a
    // width the user has just given.
    m_applyingColumns = true;
    m_view->setColumnHidden(section, !visible);
    m_applyingColumns = false;
}

bool ResultList::isColumnVisible(int section) const
{
    return section >= 0 && section < m_model->columns().size() && m_model->columns()[section].visible;
}

int ResultList::fillList(const ListQuery &statement)
{
    BusyCursor busy;
    return m_model->fillList(statement);
}

// Each column has a mode of its own: 0 not sorted yet, 1 ascending, 2 descending. Toggling runs 0,
// 1, 2, 1, so a column last sorted ascending turns descending at its next click, even if another
// column was sorted in between. ColumnSort::Ascending gives 1 whatever the mode was.
void ResultList::sortByColumn(int section, ColumnSort sort)
{
    if (section < 0 || section >= m_sortModes.size())
        return;
    int &mode = m_sortModes[section];
    mode = (sort == ColumnSort::Ascending || mode != 1) ? 1 : 2;
    const Qt::SortOrder order = mode == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_view->header()->setSortIndicatorShown(true);
    m_view->header()->setSortIndicator(section, order);
    if (m_filling) {
        // While the list is being filled only the column is noted, and the last one asked for
        // wins. Its mode has already moved on, so two clicks on an unsorted column during the
        // filling end in descending order.
        m_pendingSortSection = section;
        return;
    }
    BusyCursor busy;
    m_model->sort(section, order);
}

// The end of the filling carries out the sort asked for meanwhile, once and over all the rows. The
// test of the mode drops a request from before buildColumns() set the modes back to 0.
void ResultList::setFilling(bool filling)
{
    m_filling = filling;
    if (filling || m_pendingSortSection < 0)
        return;
    const int section = m_pendingSortSection;
    m_pendingSortSection = -1;
    if (section < m_sortModes.size() && m_sortModes[section] != 0) {
        BusyCursor busy;
        m_model->sort(section, m_sortModes[section] == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

void ResultList::setHeaderSorting(bool on)
{
    // This affects clicks on the header only; sortByColumn() still sorts when it is called
    // directly.
    m_headerSorting = on;
    if (!on)
        m_view->header()->setSortIndicatorShown(false);
}

void ResultList::findInList()
{
    FindTextDialog dialog(this);
    dialog.prepare(m_find.text);
    if (dialog.exec() != QDialog::Accepted)
        return;
    findText(dialog.edit()->text());
}

bool ResultList::findText(const QString &text)
{
    // Kept even when nothing is found, so the next "Find text" dialog starts with it.
    m_find.text = text;
    // Starts at the top of the list and looks at visible columns only, so that a hit is in text
    // the user can see.
    const int found = m_model->findText(text, 0, [this](int c) { return isColumnVisible(c); });
    if (found < 0)
        return false;
    selectAt(found);
    return true;
}

void ResultList::findNextInList()
{
    // Without an earlier hit there is no place to go on from.
    if (m_find.lastFound < 0)
        return;
    // Goes on behind the last hit and wraps at the end: after a hit at position 9 in a list of 10
    // items, 10 is out of range and the search starts at 0.
    int from = m_find.lastFound + 1;
    if (from >= m_model->itemCount())
        from = 0;
    const int found = m_model->findText(m_find.text, from, [this](int c) { return isColumnVisible(c); });
    if (found >= 0)
        selectAt(found);
}

// The common end of both searches: it selects the row, scrolls to it and remembers the position
// from which findNextInList() goes on. If the position has no valid index, the selection and the
// last hit stay as they were.
void ResultList::selectAt(int position)
{
    const QModelIndex idx = m_model->indexAtListPosition(position);
    if (!idx.isValid())
        return;
    m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(idx);
    m_find.lastFound = position;
}

void ResultList::showColumnChooser()
{
    VisibleFieldsDialog dialog(m_model->columns(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The choices are applied first, because saveColumnVisibility() below is given the model's
    // columns with the flags changed here.
    for (const auto &[section, visible] : dialog.choices())
        setColumnVisible(section, visible);
    if (dialog.useAsDefault() && m_context.settings)
        saveColumnVisibility(m_model->columns(), *m_context.settings);
}

namespace {

// The captions with an '&' before a character of each, no character twice and none of `taken`:
// each caption keeps its earliest letter that leaves one for every other caption; where the
// letters run out (more captions than letters in them), a mark such as '.' or ':' serves.
QStringList withMnemonics(const QStringList &captions, const QString &taken)
{
    // The place of the mnemonic in each caption, or -1 while it has none. ownerOf is the reverse,
    // from the lower-case character to its caption, and the two have to be changed together.
    QList<qsizetype> positionOf(captions.size(), -1);
    QHash<QChar, qsizetype> ownerOf;
    // Finds a character for one caption and moves other captions on where that helps: a character
    // in use can be taken if its owner finds another one through this same function. With "Title"
    // on its T and "Time" next, Title moves on to its i and Time takes the T, which gives "T&itle"
    // and "&Time".
    std::function<bool(qsizetype, QList<bool> &)> place = [&](qsizetype item, QList<bool> &visited) {
        const QString &caption = captions.at(item);
        // Letters and digits first, then the other marks a key gives ('.', ':', '(').
        QList<qsizetype> candidates;
        for (qsizetype i = 0; i < caption.size(); ++i)
            if (caption.at(i).isLetterOrNumber())
                candidates << i;
        for (qsizetype i = 0; i < caption.size(); ++i)
            if (!caption.at(i).isLetterOrNumber() && !caption.at(i).isSpace() && caption.at(i) != QLatin1Char('&'))
                candidates << i;
        for (qsizetype i : candidates) {
            const QChar c = caption.at(i).toLower();
            if (taken.contains(c))
                continue;
            const auto owner = ownerOf.constFind(c);
            // visited marks the captions already asked to move in this round; without it two
            // captions could push each other to and fro without end. A caption's own present
            // character is passed over, because the caption is here to give it up.
            if (owner != ownerOf.constEnd() && (owner.value() == item || visited.at(owner.value())))
                continue;
            if (owner != ownerOf.constEnd()) {
                visited[owner.value()] = true;
                if (!place(owner.value(), visited))
                    continue;
            }
            // The old character is released before the new one is entered. The caller that wanted
            // it then puts itself down as the owner.
            if (positionOf.at(item) >= 0)
                ownerOf.remove(caption.at(positionOf.at(item)).toLower());
            positionOf[item] = i;
            ownerOf.insert(c, item);
            return true;
        }
        return false;
    };
    // Each caption begins with fresh marks. A caption already placed may be moved in a later
    // round, but only onto another character, so it never loses its mnemonic.
    for (qsizetype item = 0; item < captions.size(); ++item) {
        QList<bool> visited(captions.size(), false);
        visited[item] = true;
        place(item, visited);
    }
    QStringList out;
    for (qsizetype item = 0; item < captions.size(); ++item) {
        QString text = captions.at(item);
        // A caption for which no character could be found stays without a mnemonic.
        if (positionOf.at(item) >= 0)
            text.insert(positionOf.at(item), QLatin1Char('&'));
        out << text;
    }
    return out;
}

} // namespace

void ResultList::buildViewColumnsMenu(QMenu *menu)
{
    menu->clear();
    menu->addAction(QStringLiteral("&Set..."), this, &ResultList::showColumnChooser);
    menu->addSeparator();
    const QList<ListColumn> &cols = m_model->columns();
    QStringList captions;
    for (const ListColumn &c : cols)
        if (c.choosable)
            captions << c.caption;
    // The letter s is taken by "&Set..." above. There is one text for each choosable column, in
    // column order, so next may move on only for those columns.
    const QStringList texts = withMnemonics(captions, QStringLiteral("s"));
    qsizetype next = 0;
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].choosable)
            continue;
        QAction *a = menu->addAction(texts.at(next++));
        a->setCheckable(true);
        // Set before the signal is connected, so that building the menu does not call
        // setColumnVisible().
        a->setChecked(cols[i].visible);
        connect(a, &QAction::toggled, this, [this, i](bool on) { setColumnVisible(i, on); });
    }
}

void ResultList::buildAddToCollectionMenu(QMenu *menu)
{
    menu->clear();
    // The selection goes into the collection in list order; the collection's window then shows it.
    auto addTo = [this](std::optional<qint32> id) {
        // An empty id ends the command without adding anything. The selection is read here, when
        // an entry is chosen, and not when the menu is built.
        if (!id || !m_context.addToCollection)
            return;
        m_context.addToCollection(this, *id, collectSelectedIds());
    };
    QAction *create = menu->addAction(QStringLiteral("New collection..."));
    create->setObjectName(QStringLiteral("NewCollectionAction"));
    create->setEnabled(bool(m_context.newCollection));
    connect(create, &QAction::triggered, this, [this, addTo] {
        if (m_context.newCollection)
            addTo(m_context.newCollection(this));
    });
    menu->addSeparator();
    if (m_context.collectionChoices) {
        for (const CollectionChoice &c : m_context.collectionChoices()) {
            QAction *a = menu->addAction(c.name);
            a->setData(c.id);
            connect(a, &QAction::triggered, this, [addTo, id = c.id] { addTo(id); });
        }
    } else if (m_context.collectionNames) {
        // Names alone carry no id to add to, so these entries are shown but cannot be chosen.
        for (const QString &name : m_context.collectionNames())
            menu->addAction(name)->setEnabled(false);
    }
}

QList<QModelIndex> ResultList::selectedInListOrder() const
{
    QList<QPair<int, QModelIndex>> items;
    // selectedRows() does not promise the order of the list, so each index is paired with its list
    // position and the pairs are sorted by it.
    for (const QModelIndex &idx : m_view->selectionModel()->selectedRows(0))
        items.append({m_model->listPosition(idx), idx});
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QModelIndex> out;
    out.reserve(items.size());
    for (const auto &p : items)
        out.append(p.second);
    return out;
}

// Group nodes are left out here, while collectSelectedIds() replaces them with the rows they stand
// for.
QList<ListEntry> ResultList::selectedEntries() const
{
    QList<ListEntry> out;
    for (const QModelIndex &idx : selectedInListOrder()) {
        if (m_model->isFileItem(idx))
            out.append(m_model->entry(idx));
    }
    return out;
}

// A selected group gives the ids of all the rows its statement finds, even when it is closed and
// has no children loaded. Repeats are not removed, so a file selected along with its group comes
// twice. An item with row id 0 is skipped.
QList<qint32> ResultList::collectSelectedIds() const
{
    QList<qint32> ids;
    for (const QModelIndex &idx : selectedInListOrder()) {
        if (m_model->isGroup(idx)) {
            if (const std::optional<ListQuery> st = m_model->nodeStatement(idx))
                ids.append(m_context.rows->selectIds(*st));
        } else if (const qint32 id = m_model->rowId(idx)) {
            ids.append(id);
        }
    }
    return ids;
}

// A file whose medium is absent has no full path. It is left out or, with KeepUnresolved, given by
// its archived path. Without a media state this applies to every file.
QStringList ResultList::collectSelectedPaths(DragPaths unresolved) const
{
    QStringList paths;
    for (const ListRow &r : m_context.rows->readRows(collectSelectedIds())) {
        const QString full = m_context.media ? m_context.media->fullPath(r.path, r.diskId) : QString();
        if (!full.isEmpty())
            paths.append(full);
        else if (unresolved == DragPaths::KeepUnresolved)
            paths.append(r.path);
    }
    return paths;
}

// Empty when the item has no row data, there is no media state or the medium is absent. Callers
// use this as their test for a file that can be reached.
QString ResultList::itemFullPath(const QModelIndex &index) const
{
    const std::optional<ListRow> r = m_model->rowData(index);
    if (!r || !m_context.media)
        return {};
    return m_context.media->fullPath(r->path, r->diskId);
}

// The current index may be in any column, so this goes to column 0 of its row, the column in which
// selectedInListOrder() gives its indexes; editTags() compares the two. Without a current item the
// result is invalid.
QModelIndex ResultList::focusedIndex() const
{
    return m_view->currentIndex().sibling(m_view->currentIndex().row(), 0);
}

bool ResultList::exploreFocused()
{
    const std::optional<ListRow> r = m_model->rowData(focusedIndex());
    if (!r || !m_context.media)
        return false;
    // locate() is used in place of itemFullPath() because it also supplies a message for the user
    // when the file is not available.
    const FileLocation location = m_context.media->locate(r->path, r->diskId, r->driveLabel);
    if (!location.isAvailable()) {
        QMessageBox::information(this, QStringLiteral("Kolvane"), location.message);
        return false;
    }
    // Opens the folder that holds the file, not the file itself.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(location.path).absolutePath()));
}

void ResultList::colourAllRows()
{
    m_model->colourAllRows();
}

void ResultList::refreshTechPanel()
{
    m_techPanel->showTechnicalPanel(m_model->rowData(focusedIndex()), m_techAction->isChecked());
}

void ResultList::loadTechPanelSetting()
{
    const bool hidden = m_context.settings && m_context.settings->readRegInt(QStringLiteral("HIDE_TECHPANEL")) == 1;
    // setChecked() does not emit triggered(), so loading the setting does not write it back.
    // Without a settings store the panel is shown.
    m_techAction->setChecked(!hidden);
    refreshTechPanel();
}

QMenu *ResultList::buildContextMenu()
{
    // The menu is built anew for each opening, so its states fit the present selection. It is a
    // child of the list, and showContextMenu() also has it deleted when it closes.
    auto *menu = new QMenu(this);
    const bool selected = m_view->selectionModel()->hasSelection();
    updateActions();
    menu->addAction(m_playAction);
    menu->addAction(m_enqueueAction);
    menu->addSeparator();
    QMenu *columns = menu->addMenu(QStringLiteral("&View columns"));
    buildViewColumnsMenu(columns);
    menu->addSeparator();
    menu->addAction(m_deleteAction);
    if (m_deleteCommand != DeleteCommand::CollectionMembers)
        menu->addAction(m_deleteFromDiskAction);
    menu->addSeparator();
    QAction *modify = menu->addAction(QStringLiteral("Modify tags (selected items)..."));
    modify->setEnabled(selected && m_context.modifyTags);
    connect(modify, &QAction::triggered, this, &ResultList::modifyTags);
    QAction *rename = menu->addAction(QStringLiteral("Rename files (selected items)..."));
    rename->setEnabled(selected && bool(m_context.renameFiles));
    // The callback is called without a test, because the entry is disabled when there is none. The
    // organizer and export entries below rest on the same rule, so their enabling conditions must
    // stay.
    connect(rename, &QAction::triggered, this, [this] { m_context.renameFiles(*this); });
    QAction *organize = menu->addAction(QStringLiteral("File &organizer..."));
    organize->setEnabled(bool(m_context.organizeFiles));
    connect(organize, &QAction::triggered, this, [this] { m_context.organizeFiles(*this); });
    if (m_deleteCommand != DeleteCommand::CollectionMembers) {
        QMenu *collections = menu->addMenu(QStringLiteral("Add to Collection"));
        buildAddToCollectionMenu(collections);
        collections->setEnabled(selected);
    }
    QMenu *exportMenu = menu->addMenu(QStringLiteral("Export"));
    QAction *exportAll = exportMenu->addAction(QStringLiteral("&Window"));
    exportAll->setEnabled(bool(m_context.exportList));
    connect(exportAll, &QAction::triggered, this, [this] { m_context.exportList(*this, ExportedLines::All); });
    QAction *exportSelected = exportMenu->addAction(QStringLiteral("&Selected items"));
    exportSelected->setEnabled(bool(m_context.exportList) && selected);
    connect(exportSelected, &QAction::triggered, this,
            [this] { m_context.exportList(*this, ExportedLines::Selected); });
    menu->addSeparator();
    QAction *explore = menu->addAction(withKeys(QStringLiteral("Explore"), QKeySequence(Qt::CTRL | Qt::Key_E)));
    // Goes by the focused file and not by the selection, and only while that file's medium is
    // present.
    explore->setEnabled(!itemFullPath(focusedIndex()).isEmpty());
    connect(explore, &QAction::triggered, this, &ResultList::exploreFocused);
    menu->addAction(m_tagPropertiesAction);
    // Runs last, so the hook receives the finished menu and can add to it or change its entries.
    if (contextMenuHook)
        contextMenuHook(menu);
    return menu;
}

void ResultList::setDeleteCommand(DeleteCommand command)
{
    m_deleteCommand = command;
    m_deleteAction->setText(command == DeleteCommand::CollectionMembers ? QStringLiteral("&Remove from collection")
                                                                        : QStringLiteral("&Delete"));
    updateActions();
}

void ResultList::updateActions()
{
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->hasSelection();
    m_playAction->setEnabled(selected && m_context.player);
    m_enqueueAction->setEnabled(selected && m_context.player);
    // Enter plays the focused file, so the selection does not count here, and a focused group
    // leaves the action disabled.
    m_playFocusedAction->setEnabled(m_context.player && m_model->isFileItem(focusedIndex()));
    // Removing members only emits a signal and needs no callback, while deleting archive rows
    // needs deleteRows. With any other command both delete actions stay disabled.
    const bool deletes = m_deleteCommand == DeleteCommand::CollectionMembers
                         || (m_deleteCommand == DeleteCommand::ArchiveRows && m_context.deleteRows);
    m_deleteAction->setEnabled(selected && deletes);
    m_deleteFromDiskAction->setEnabled(selected && m_deleteCommand == DeleteCommand::ArchiveRows
                                       && bool(m_context.deleteRows));
    m_tagPropertiesAction->setEnabled(canEditTags(focusedIndex()));
}

// Splits the rows into paths that can be used now and a number of absent files. Only rows that
// readRows() returns are counted, so an id without a row appears in neither. Callers that do not
// want the number may pass null.
QStringList ResultList::presentPaths(const QList<qint32> &ids, int *absent) const
{
    QStringList paths;
    int missing = 0;
    for (const ListRow &r : m_context.rows->readRows(ids)) {
        const FileLocation location = m_context.media ? m_context.media->locate(r.path, r.diskId, r.driveLabel)
                                                      : FileLocation{};
        if (location.isAvailable())
            paths.append(location.path);
        else
            ++missing;
    }
    if (absent)
        *absent = missing;
    return paths;
}

bool ResultList::playSelected(PlayVerb verb)
{
    if (!m_context.player)
        return false;
    const QList<qint32> ids = collectSelectedIds();
    if (ids.isEmpty())
        return false;
    int absent = 0;
    const QStringList paths = presentPaths(ids, &absent);
    // The files that are present are still played: of 5 selected files with 2 on absent media, the
    // message speaks of 2 and the player gets 3. If none is present the player gets an empty list,
    // for which it returns false without a message of its own.
    if (absent > 0)
        emit message(absentLeftOutText(absent, QLatin1StringView("file"), QLatin1StringView("files")));
    QString error;
    const bool ok = m_context.player->playFiles(paths, verb, &error);
    if (!ok && !error.isEmpty())
        emit message(error);
    return ok;
}

bool ResultList::playFocused()
{
    const QModelIndex focused = focusedIndex();
    if (!m_context.player || !m_model->isFileItem(focused))
        return false;
    int absent = 0;
    const QStringList paths = presentPaths({m_model->rowId(focused)}, &absent);
    if (paths.isEmpty()) {
        // For a single file the message about its own medium is shown, which tells more than a
        // count of files left out.
        const std::optional<ListRow> r = m_model->rowData(focused);
        if (r && m_context.media)
            emit message(m_context.media->locate(r->path, r->diskId, r->driveLabel).message);
        return false;
    }
    QString error;
    const bool ok = m_context.player->playFiles(paths, PlayVerb::Play, &error);
    if (!ok && !error.isEmpty())
        emit message(error);
    return ok;
}

void ResultList::deleteSelected(DeleteFrom from)
{
    // Tested again here and not only in updateActions(), so a direct call in a list of collection
    // members deletes nothing.
    if (m_deleteCommand != DeleteCommand::ArchiveRows || !m_context.deleteRows
        || !m_view->selectionModel()->hasSelection())
        return;
    m_context.deleteRows(*this, from);
    updateActions();
}

bool ResultList::canEditTags(const QModelIndex &index) const
{
    if (!m_context.editTags)
        return false;
    const std::optional<ListRow> r = m_model->rowData(index);
    if (!r)
        return false;
    // Only rows of these four formats go on to the test for a reachable file; any other format is
    // refused even when its file is present.
    switch (r->format) {
    case FormatMp3:
    case FormatWav:
    case FormatOgg:
    case FormatMonkey:
        break;
    default:
        return false;
    }
    return !itemFullPath(index).isEmpty();
}

void ResultList::editTags()
{
    const QModelIndex focused = focusedIndex();
    if (!canEditTags(focused))
        return;
    // The files to walk through: the selected ones that can be edited, or the focused one alone.
    QList<QPersistentModelIndex> items;
    // The place of the focused file among the editable ones, not among the selected ones. With A,
    // B and C selected, B not editable and C focused, items holds A and C, and start is 1.
    int start = 0;
    const QList<QModelIndex> selected = selectedInListOrder();
    // The focus can lie outside the selection, for example after Ctrl+click has deselected a row.
    // The focused file is then edited alone.
    if (selected.size() > 1 && m_view->selectionModel()->isRowSelected(focused.row(), focused.parent())) {
        for (const QModelIndex &idx : selected) {
            if (!canEditTags(idx))
                continue;
            if (idx == focused)
                start = int(items.size());
            items.append(idx);
        }
    } else {
        items.append(focused);
    }
    QList<TaggedFile> files;
    // Paths and ids are copied out before the editor opens, so they stay usable if an item becomes
    // invalid meanwhile.
    for (const QPersistentModelIndex &idx : items)
        files.append({itemFullPath(idx), m_model->rowId(idx)});

    QList<QPersistentModelIndex> parentsToReread;
    // The index counts in files and in items alike. A group is only noted here, because collapsing
    // it now would release children that the other items still refer to.
    m_context.editTags(this, files, start, [&](int index) {
        const QPersistentModelIndex &item = items[index];
        if (item.isValid() && item.parent().isValid()) {
            if (!parentsToReread.contains(QPersistentModelIndex(item.parent())))
                parentsToReread.append(QPersistentModelIndex(item.parent()));
        }
        m_model->refreshRow(files[index].rowId);
    });
    // A file under a group node: the node reads its files again.
    for (const QPersistentModelIndex &parent : parentsToReread) {
        if (!parent.isValid())
            continue;
        // These two calls run the handlers set up in the constructor, which release the group's
        // children and load them again.
        m_view->collapse(parent);
        m_view->expand(parent);
    }
    // The focused row's data may have changed while the current item stayed the same, so no signal
    // would refresh the panel.
    refreshTechPanel();
}

void ResultList::modifyTags()
{
    if (!m_context.modifyTags)
        return;
    const QList<qint32> ids = collectSelectedIds();
    if (ids.isEmpty())
        return;
    if (!m_context.modifyTags(this, ids))
        return;
    // The list may lie at any depth inside its window, so the parents are walked upwards until the
    // nearest ResultWindow, which then reads its rows again. A list outside such a window is not
    // refreshed.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *window = dynamic_cast<ResultWindow *>(w)) {
            window->refreshRows();
            return;
        }
    }
}

void ResultList::showContextMenu(const QPoint &pos)
{
    QMenu *menu = buildContextMenu();
    // popup() returns while the menu is still open, so the menu cannot be deleted here and has to
    // delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view->viewport()->mapToGlobal(pos));
}

} // namespace kolvane::gui
