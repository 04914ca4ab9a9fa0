/*
 * Searches the archive for duplicate files by tags or by content and lists them in groups whose
 * rows can be ticked for deletion. The first showing leads to newSearch(), which asks for the
 * method; both kinds of search then go through startSearch(). Its task sends rows to the list in
 * batches and leaves the counts in a shared summary, from which searchEnded() builds the caption.
 * One search runs at a time, and closing the window during a search waits until it has ended.
 */
#include "maintenance/duplicateswindow.h"

#include "app/countednoun.h"
#include "archive/connection.h"
#include "common/backgroundtask.h"
#include "common/messageboxes.h"
#include "common/themeicons.h"
#include "lists/mediastate.h"
#include "maintenance/checkprogresswindow.h"
#include "maintenance/duplicatemethoddialog.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {
// Takes the context by value, so emptying the two functions affects this window's copy and not the
// caller's.
ViewContext withoutFileOperations(ViewContext context)
{
    // The list's menu has no renaming or organizing here: the groups would no longer match.
    context.renameFiles = {};
    context.organizeFiles = {};
    return context;
}
} // namespace

DuplicatesWindow::DuplicatesWindow(const ViewContext &context, Connection &connection, QWidget *parent)
    : QWidget(parent), m_context(withoutFileOperations(context)), m_connection(connection)
{
    setObjectName(QStringLiteral("DuplicatesWindow"));
    setWindowTitle(QStringLiteral("Find Duplicates"));
    // An accepted close deletes the window, so the search's posted calls reach it only through a
    // guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);

    // Built from the member and not from the argument, which still has the renaming and organizing
    // functions.
    m_list = new ResultList(m_context, this);
    m_list->buildColumns(TopFlat, PositionColumn::Without);
    m_list->setDeleteCommand(DeleteCommand::ArchiveRows);
    // Sorting by a column could scatter the rows of a group over the list.
    m_list->setHeaderSorting(false);
    m_list->model()->setGroupColouring(true);
    m_list->model()->setCheckable(true);
    m_list->loadTechPanelSetting();
    // The groups are about files as they are: the popup has no tag editing, renaming or
    // organizing (and no separator left standing where they were).
    m_list->contextMenuHook = [](QMenu *menu) {
        // Compared with the full action text, "&" and dots included, so these must stay equal to
        // the texts in the list's own menu.
        const QStringList dropped{QStringLiteral("Modify tags (selected items)..."),
                                  QStringLiteral("Rename files (selected items)..."),
                                  QStringLiteral("File &organizer...")};
        QAction *previous = nullptr;
        // actions() returns a list of its own, so removing from the menu does not disturb the
        // loop. "previous" is the last action kept: in separator, organizer, separator, the
        // organizer goes, and the second separator then follows the first and goes too.
        for (QAction *a : menu->actions()) {
            if (dropped.contains(a->text())) {
                menu->removeAction(a);
                continue;
            }
            if (a->isSeparator() && previous && previous->isSeparator())
                menu->removeAction(a);
            else
                previous = a;
        }
    };

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newSearch = m_toolBar->addAction(themeIcon(ThemeIcon::Search), QStringLiteral("New search..."));
    m_newSearch->setObjectName(QStringLiteral("NewSearchAction"));
    connect(m_newSearch, &QAction::triggered, this, &DuplicatesWindow::newSearch);
    m_deleteMarked = m_toolBar->addAction(themeIcon(ThemeIcon::Delete), QStringLiteral("Delete marked"));
    m_deleteMarked->setObjectName(QStringLiteral("DeleteMarkedAction"));
    connect(m_deleteMarked, &QAction::triggered, this, &DuplicatesWindow::deleteMarked);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_list->techPanelAction());
    m_toolBar->addAction(m_list->playAction());

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("DuplicatesCaption"));
    m_caption->setMargin(3);
    m_messages = new MessagesPanel(this);
    m_progress = new CheckProgressWindow(this);
    connect(m_progress, &CheckProgressWindow::cancelRequested, this, [this] {
        if (isSearching())
            m_task->requestCancel();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_caption);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_messages);
    m_messages->hide();
    connect(m_list, &ResultList::message, m_messages, &MessagesPanel::addMessage);
}

// One set of fields for all windows of this kind, so the last custom choice is offered again until
// the program ends.
DuplicateFields &DuplicatesWindow::customFields()
{
    static DuplicateFields fields;
    return fields;
}

void DuplicatesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window is shown anew; only the first may start a search
    // by itself.
    if (!m_shown) {
        m_shown = true;
        // Put off until control is back in the event loop, because newSearch() opens a modal
        // dialog and may close this window, which should not happen inside the show event.
        QTimer::singleShot(0, this, &DuplicatesWindow::newSearch);
    }
}

void DuplicatesWindow::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

// Inside an MDI area the surrounding sub window is closed, so that no empty frame is left behind.
void DuplicatesWindow::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void DuplicatesWindow::newSearch()
{
    DuplicateMethodDialog dialog(*m_context.settings, this);
    if (dialog.exec() != QDialog::Accepted) {
        // Dismissing the method list closes a window that has never been searched; after an
        // earlier search its results stay as they are.
        if (!m_searched)
            closeWindow();
        return;
    }
    // Set as soon as a method is chosen. Cancelling the field dialog further down thus leaves the
    // window open, with the old rows already cleared.
    m_searched = true;
    m_list->model()->clear();
    m_caption->clear();
    const DuplicateMethod method = dialog.chosen();
    if (method == DuplicateMethod::Content) {
        findByContent();
        return;
    }
    if (method != DuplicateMethod::Custom) {
        findByTags(DuplicateFields::of(method));
        return;
    }
    DuplicateFieldsDialog fields(this);
    fields.setFields(customFields());
    if (fields.exec() != QDialog::Accepted)
        return;
    customFields() = fields.fields();
    findByTags(customFields());
}

void DuplicatesWindow::findByTags(const DuplicateFields &fields)
{
    // With no field chosen there is nothing to compare, so no search starts.
    if (fields.any())
        startSearch(false, fields);
}

void DuplicatesWindow::findByContent()
{
    startSearch(true, {});
}

bool DuplicatesWindow::isSearching() const
{
    return m_task && m_task->isRunning();
}

// While a search runs, the close is refused and remembered, and searchEnded() closes the window
// once the task has stopped.
void DuplicatesWindow::closeEvent(QCloseEvent *event)
{
    if (isSearching()) {
        m_closeWhenFinished = true;
        m_task->requestCancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void DuplicatesWindow::startSearch(bool content, const DuplicateFields &fields)
{
    if (isSearching())
        return;
    delete m_task;
    m_task = new BackgroundTask(this);
    connect(m_task, &BackgroundTask::finished, this, &DuplicatesWindow::searchEnded);
    m_list->model()->clear();
    m_caption->clear();
    m_contentSearch = content;
    m_summary = std::make_shared<DuplicateGroups>();
    // The tool bar and the list stay disabled until searchEnded(), so that no second search or
    // deletion is started from them while rows are still arriving.
    m_toolBar->setEnabled(false);
    m_list->setEnabled(false);

    // The work has its own connection and a copy of the media present now; it hands the rows it
    // finds to the list in batches.
    const MediaState media = m_context.media ? *m_context.media : MediaState{};
    const Connection *window = &m_connection;
    QPointer<DuplicatesWindow> self(this);
    QPointer<CheckProgressWindow> progress(m_progress);
    std::shared_ptr<DuplicateGroups> summary = m_summary;
    // The fields come in by reference, but capturing by value copies them, so the search does not
    // depend on the caller's object after this function returns.
    m_task->start([=](BackgroundTask &task) {
        std::unique_ptr<Connection> db = task.openConnectionLike(*window);
        ProgressRelay relay(task, progress);
        QList<ListEntry> batch;
        auto lastPost = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batch.isEmpty())
                return;
            task.post([self, entries = std::move(batch)] {
                if (self)
                    self->m_list->model()->appendEntries(entries);
            });
            // The rows were moved into the posted call; clearing puts the moved-from list back
            // into a known empty state before it is filled again.
            batch.clear();
            lastPost = std::chrono::steady_clock::now();
        };
        const auto take = [&](const DuplicateRow &row) {
            ListEntry e;
            e.rowId = row.id;
            e.group = row.group;
            batch << e;
            // A batch goes out at 500 rows or after 100 ms, which keeps a fast search from
            // flooding the window thread and lets a slow one still show its rows early. The time
            // is looked at only when a row arrives, so a batch can wait longer if none follows.
            if (batch.size() >= 500 || std::chrono::steady_clock::now() - lastPost > std::chrono::milliseconds(100))
                flush();
        };
        if (content) {
            // The locator passes disk id, label and path, while locate() wants the path first. The
            // media captured by reference is the task lambda's own copy, not the local variable of
            // startSearch().
            const RowLocator locate = [&media](const QString &diskId, const QString &label, const QString &path) {
                return media.locate(path, diskId, label);
            };
            *summary = findDuplicatesByContent(*db, locate, relay, take);
        } else {
            // A search by tags fills in only the group count and the cancelled state, so
            // searchEnded() looks at the absent and unreadable counts for content searches alone.
            bool cancelled = false;
            summary->groupCount = forEachDuplicateByTags(*db, fields, take, &relay, &cancelled);
            summary->cancelled = cancelled;
        }
        // Sends the rows left in the last batch, which may have reached neither limit; without
        // this they would be missing from the list.
        flush();
    });
}

void DuplicatesWindow::searchEnded()
{
    m_progress->hide();
    m_toolBar->setEnabled(true);
    m_list->setEnabled(true);
    const DuplicateGroups &found = *m_summary;
    // Counted from the list itself, while the number of groups comes from the summary.
    const int rows = m_list->model()->rowCount();
    const bool content = m_contentSearch;
    QString caption = found.cancelled ? QStringLiteral("Cancelled: ") : QString();
    caption += QStringLiteral("%1 of possible duplicates, %2")
                   .arg(countedNoun(found.groupCount, QLatin1StringView("group"), QLatin1StringView("groups")),
                        countedNoun(rows, QLatin1StringView("file"), QLatin1StringView("files")));
    if (content && found.absentLeftOut > 0)
        caption += QStringLiteral("; ")
                   + absentLeftOutText(found.absentLeftOut, QLatin1StringView("file"), QLatin1StringView("files"));
    if (content && found.unreadable > 0)
        caption += QStringLiteral("; %1 could not be read")
                       .arg(countedNoun(found.unreadable, QLatin1StringView("file"), QLatin1StringView("files")));
    // Replaces the whole caption built so far, including any counts of absent or unreadable files.
    if (content && found.cancelled && rows == 0)
        caption = QStringLiteral("Cancelled: nothing listed");
    m_caption->setText(caption);
    emit searchFinished();
    if (m_closeWhenFinished) {
        // closeWindow() leads back to closeEvent(), which lets the window go only when no search
        // is running, so the close has to wait until this point.
        m_closeWhenFinished = false;
        closeWindow();
        return;
    }
    if (!m_task->failureText().isEmpty())
        showErrorBox(this, m_task->failureText());
    m_list->view()->setFocus();
}

QList<int> DuplicatesWindow::markedRows() const
{
    QList<int> rows;
    const ResultListModel *model = m_list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->isChecked(r))
            rows << r;
    }
    return rows;
}

// Deletion works on the list, not on row numbers, so the ticked rows are first made its selection.
// The old selection is dropped beforehand, or rows that are selected but not ticked would be
// included.
void DuplicatesWindow::deleteMarked()
{
    const QList<int> marked = markedRows();
    QItemSelectionModel *selection = m_list->view()->selectionModel();
    selection->clearSelection();
    for (int r : marked)
        selection->select(m_list->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With nothing ticked the selection has still been cleared, but no deletion is started; the
    // same holds when the context supplies no delete function.
    if (marked.isEmpty() || !m_context.deleteRows)
        return;
    m_context.deleteRows(*m_list, DeleteFrom::Disk);
}

} // namespace kolvane::gui
