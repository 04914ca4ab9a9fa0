#include "search/searchwindow.h"

#include "addfiles/addingprogressdialog.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "common/backgroundtask.h"
#include "common/themeicons.h"
#include "lists/rowsource.h"
#include "search/searchformswidget.h"
#include "search/searchrun.h"
#include "search/searchservices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kolvane::gui {

namespace {
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Rows listed at once when a search finds its first ones: more than a window shows.
constexpr int kFirstScreenRows = 100;
// While a search works: how long found rows may wait before they are listed, in ms.
constexpr int kAppendInterval = 250;
} // namespace

SearchWindow::SearchWindow(const ViewContext &context, Mode mode, AddRequest request, QWidget *parent)
    : QWidget(parent), m_context(context), m_mode(mode), m_request(std::move(request))
{
    setObjectName(QStringLiteral("SearchWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(mode == SearchMode ? QStringLiteral("Search") : QStringLiteral("Files added"));

    m_list = new ResultList(context, this);
    m_list->buildColumns(TopFlat, PositionColumn::Without);
    m_list->setDragPaths(DragPaths::ResolvableOnly);

    auto *toolBar = m_toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(16, 16));
    m_header = new QLabel(mode == SearchMode ? QStringLiteral("Search") : QStringLiteral("Add to archive"), toolBar);
    QFont headerFont = m_header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    m_header->setFont(headerFont);
    m_header->setContentsMargins(6, 2, 12, 2);
    toolBar->addWidget(m_header);
    toolBar->addSeparator();
    toolBar->addAction(m_list->techPanelAction());

    // The search forms come with the search window's own work; in the adding modes the area is hidden.
    m_formArea = new QWidget(this);
    m_formArea->setObjectName(QStringLiteral("SearchForms"));
    m_formArea->setVisible(mode == SearchMode);

    // The add-files panel mirrors the progress window.
    m_addPanel = new QWidget(this);
    m_addPanel->setObjectName(QStringLiteral("AddFilesPanel"));
    auto *grid = new QGridLayout(m_addPanel);
    grid->setContentsMargins(8, 4, 8, 4);
    const QStringList captions = addProgressCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions[i], m_addPanel);
        auto *value = new QLabel(i >= 4 ? QStringLiteral("0") : QString(), m_addPanel);
        value->setMinimumWidth(110);
        grid->addWidget(caption, i % 4, (i / 4) * 2);
        grid->addWidget(value, i % 4, (i / 4) * 2 + 1);
        m_addValues.append(qMakePair(caption, value));
    }
    grid->setColumnStretch(4, 1);
    m_addPanel->setVisible(mode == FolderMode || mode == AllDrivesMode);

    m_messages = new MessagesPanel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_formArea);
    layout->addWidget(m_addPanel);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_messages);

    m_list->loadTechPanelSetting();
    connect(m_list, &ResultList::filesDropped, this, &SearchWindow::addDroppedFiles);
    m_list->setDeleteCommand(DeleteCommand::ArchiveRows);
    connect(m_list, &ResultList::message, m_messages, &MessagesPanel::addMessage);
    if (mode == SearchMode && context.search)
        buildSearchForms();
    resize(kSearchWindowWidth, kSearchWindowHeight);
}

void SearchWindow::buildSearchForms()
{
    const SearchServices &services = *m_context.search;
    m_tipAction = m_toolBar->addAction(themeIcon(ThemeIcon::Hint), QStringLiteral("Tip"));
    m_tipAction->setToolTip(QStringLiteral("Tip"));
    connect(m_tipAction, &QAction::triggered, this, [this] {
        if (m_context.search->showTip)
            m_context.search->showTip(QString::fromLatin1(kSearchTipTitle), QString::fromLatin1(kSearchTipText));
    });
    m_abortAction = m_toolBar->addAction(QString::fromLatin1(kAbortSearchText));
    m_abortAction->setVisible(false);
    connect(m_abortAction, &QAction::triggered, this, &SearchWindow::abortSearch);

    SearchFormModel::Context context{*m_context.settings, *services.history, *services.pickLists, services.connection,
                                     services.refreshPickLists ? services.refreshPickLists() : true};
    m_forms = new SearchFormsWidget(std::move(context), m_formArea);
    auto *formLayout = new QVBoxLayout(m_formArea);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(m_forms);
    try {
        m_forms->load();
    } catch (const std::exception &e) {
        // A pick list that cannot be read leaves it empty; the form stays usable.
        QMessageBox::critical(this, QStringLiteral("Kolvane"), QString::fromUtf8(e.what()));
    }
    connect(m_forms, &SearchFormsWidget::searchRequested, this, &SearchWindow::runSearch);
    m_forms->focusValue();
}

void SearchWindow::runSearch()
{
    if (!m_forms)
        return;
    if (m_searching) {
        // A new search replaces the running one: that one stops, then this one starts with the
        // criteria the form shows now.
        m_abortRequested = true;
        m_searchAgain = true;
        if (m_searchTask)
            m_searchTask->requestCancel();
        return;
    }
    m_searching = true;
    m_abortAction->setVisible(true);
    searchOnce();
}

void SearchWindow::searchOnce()
{
    m_searchAgain = false;
    m_abortRequested = false;
    ResultListModel *model = m_list->model();
    model->clear();
    m_addedIds.clear();
    const SearchStatement statement = m_forms->startSearch();
    // The caption names the search as it started, whatever the form shows when it ends.
    m_searchStarted.emplace(m_forms->model());
    m_searchShownValue = m_forms->shownValue();
    if (statement.sql.isEmpty() || !m_context.search->connection) {
        searchEnded({});
        return;
    }
    m_list->setFilling(true);
    setCursor(Qt::BusyCursor);
    auto *task = new BackgroundTask(this);
    m_searchTask = task;
    connect(task, &BackgroundTask::finished, this, [this, task] {
        const QString failure = task->failureText();
        task->deleteLater();
        searchEnded(failure);
    });
    const Connection *window = m_context.search->connection;
    const std::function<void(int)> hook = rowFoundHook;
    task->start([this, window, statement, hook](BackgroundTask &t) {
        const std::unique_ptr<Connection> connection = t.openConnectionLike(*window);
        // The rows go to the list in chunks: the first screen as soon as it is found, then what
        // was found meanwhile, at most every few hundred milliseconds (the view lays out all its
        // rows again after each append).
        QList<qint32> pending;
        bool firstScreen = true;
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        const auto handOver = [&] {
            if (pending.isEmpty())
                return;
            t.post([this, ids = pending] { appendFound(ids); });
            pending.clear();
            firstScreen = false;
            sinceHandOver.restart();
        };
        int found = 0;
        kolvane::runSearch(
            *connection, statement,
            [&](const Statement &row) {
                pending.append(row.toInt(0));
                if ((firstScreen && pending.size() >= kFirstScreenRows) || sinceHandOver.elapsed() >= kAppendInterval)
                    handOver();
                if (hook)
                    hook(++found);
            },
            [&] {
                if (sinceHandOver.elapsed() >= kAppendInterval)
                    handOver();
                return t.isCancelRequested();
            });
        handOver();
    });
}

void SearchWindow::appendFound(const QList<qint32> &ids)
{
    m_list->model()->appendIds(ids);
    showResults();
}

void SearchWindow::searchEnded(const QString &failure)
{
    m_searchTask = nullptr;
    m_list->setFilling(false);
    unsetCursor();
    if (!failure.isEmpty()) {
        // The list stays empty but usable.
        m_list->model()->clear();
        if (!m_closeRequested)
            QMessageBox::critical(this, QStringLiteral("Kolvane"), failure);
    }
    if (m_searchAgain && !m_closeRequested) {
        searchOnce(); // the search that replaces this one lists its rows and sets the caption
        return;
    }
    if (m_searchStarted)
        setWindowTitle(m_searchStarted->caption(int(m_list->model()->rowCount()), m_searchShownValue));
    showResults();
    if (m_context.search->captionsChanged)
        m_context.search->captionsChanged();
    m_abortAction->setVisible(false);
    m_searching = false;
    emit searchFinished();
    if (m_closeRequested)
        closeFrame();
}

void SearchWindow::closeFrame()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void SearchWindow::showResults()
{
    // The window keeps the size it has: it shows the (empty) list from the start.
    m_searched = true;
}

void SearchWindow::abortSearch()
{
    if (!m_searching)
        return;
    m_abortRequested = true;
    if (m_searchTask)
        m_searchTask->requestCancel();
}

void SearchWindow::relistRows()
{
    if (m_searching)
        return; // the running search lists the rows
    ResultListModel *model = m_list->model();
    QList<int> ids;
    for (qint32 id : model->topLevelIds())
        ids.append(id);
    BusyCursor busy;
    model->clear();
    if (ids.isEmpty() || !m_context.search || !m_context.search->connection)
        return;
    QList<qint32> found;
    try {
        kolvane::relistRows(*m_context.search->connection, ids,
                            [&found](const Statement &row) { found.append(row.toInt(0)); });
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Kolvane"), QString::fromUtf8(e.what()));
    }
    model->appendIds(found);
}

bool SearchWindow::restoreSearch(int slot)
{
    if (!m_forms)
        return false;
    try {
        return m_forms->restore(slot);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Kolvane"), QString::fromUtf8(e.what()));
        return false;
    }
}

void SearchWindow::filesChanged()
{
    if (m_mode == SearchMode && m_forms)
        runSearch();
    else
        relistRows();
}

QString SearchWindow::headerText() const
{
    return m_header->text();
}

QString SearchWindow::addPanelText(const QString &caption) const
{
    for (const auto &pair : m_addValues) {
        if (pair.first->text() == caption)
            return pair.second->text();
    }
    return {};
}

void SearchWindow::showMedium(const AddMediumText &medium)
{
    const QString values[] = {medium.typeText, medium.mountPoint, medium.diskId, medium.label};
    for (int i = 0; i < 4; ++i)
        m_addValues[i].second->setText(values[i]);
}

void SearchWindow::showCounts(const AddCounts &counts)
{
    const qint64 values[] = {counts.found, counts.invalid, counts.existing, counts.added};
    for (int i = 0; i < 4; ++i)
        m_addValues[4 + i].second->setText(QString::number(values[i]));
}

void SearchWindow::runAdding()
{
    if (m_ran || m_mode == SearchMode)
        return;
    m_ran = true;
    if (m_mode == DroppedMode) {
        const QStringList files = m_request.droppedFiles;
        m_request.droppedFiles.clear();
        addDroppedFiles(files);
        if (!m_running)
            emit addingFinished(); // nothing to add
        return;
    }
    const auto done = [this](const AddOutcome &outcome) { addingEnded(outcome); };
    if (!(m_mode == FolderMode ? bool(m_context.addFolder) : bool(m_context.addAllDrives))) {
        addingEnded({});
        return;
    }
    // Each adding window owns its progress window, also when a second run starts meanwhile.
    auto *progress = new AddingProgressDialog(this);
    m_progress = progress;
    progress->mediumShown = [this](const AddMediumText &m) { showMedium(m); };
    progress->countsShown = [this](const AddCounts &c) { showCounts(c); };
    progress->messageAdded = [this](const QString &t) { m_messages->addMessage(t); };
    // A run that ended while its Cancel question was open is taken in once it is answered.
    connect(
        progress, &AddingProgressDialog::questionAnswered, this,
        [this] {
            if (m_endWaitingForQuestion) {
                const AddOutcome outcome = *m_endWaitingForQuestion;
                m_endWaitingForQuestion.reset();
                addingEnded(outcome);
            }
        },
        Qt::QueuedConnection);
    progress->show();
    setCursor(Qt::BusyCursor);
    m_running = true;
    BackgroundTask *task = m_mode == FolderMode
                               ? m_context.addFolder(this, m_request.allFolders(), m_request.subfolders,
                                                     m_request.masks, progress, done)
                               : m_context.addAllDrives(this, m_request.masks, progress, done);
    if (task && m_running) {
        m_addTask = task;
        progress->attachTask(task);
    }
}

void SearchWindow::addingEnded(const AddOutcome &outcome)
{
    if (m_progress && m_progress->isAsking()) {
        // The Cancel question is still open: the window takes the end in once it is answered.
        m_endWaitingForQuestion = outcome;
        return;
    }
    m_running = false;
    m_addTask = nullptr;
    unsetCursor();
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    for (const QString &line : outcome.messages)
        m_messages->addMessage(line);
    if (!m_closeRequested) {
        // Engine errors end the mode; the rows added so far stay and are listed.
        if (!outcome.failure.isEmpty())
            QMessageBox::critical(this, QStringLiteral("Kolvane"), outcome.failure);
        else if (!outcome.error.isEmpty() && m_mode == AllDrivesMode)
            m_messages->addMessage(outcome.error);
        else if (!outcome.error.isEmpty())
            QMessageBox::information(this, windowTitle(), outcome.error);
    }
    showAdded(outcome.addedIds);
    emit archiveChanged();
    emit addingFinished();
    if (m_closeRequested)
        closeFrame();
}

void SearchWindow::showAdded(const QList<qint32> &ids)
{
    m_addedIds += ids;
    m_list->setVisible(true);
    ResultListModel *model = m_list->model();
    model->clear();
    if (m_addedIds.isEmpty() || !m_context.rows)
        return;
    // Rows deleted since are not listed again.
    QList<qint32> existing = m_context.rows->columnOfIds(m_addedIds, QStringLiteral("id")).ids;
    std::sort(existing.begin(), existing.end());
    model->appendIds(existing);
}

void SearchWindow::addDroppedFiles(const QStringList &paths)
{
    if (!m_context.addFiles || paths.isEmpty())
        return;
    if (m_running) {
        m_messages->addMessage(
            QStringLiteral("Files are being added to the archive; try again when that has finished."));
        return;
    }
    m_running = true;
    setCursor(Qt::BusyCursor);
    BackgroundTask *task = m_context.addFiles(this, paths, [this](const AddOutcome &outcome) {
        if (outcome.refused) {
            m_running = false;
            unsetCursor();
            m_messages->addMessage(outcome.error);
            return;
        }
        addingEnded(outcome);
    });
    if (task && m_running)
        m_addTask = task;
}

void SearchWindow::refreshRows()
{
    if (m_mode == SearchMode && m_context.search) {
        relistRows();
        return;
    }
    // An adding window re-lists exactly the rows its own runs added.
    if (m_addedIds.isEmpty())
        return;
    showAdded({});
}

void SearchWindow::closeEvent(QCloseEvent *event)
{
    if (m_searching) {
        // Closing while a search runs stops it; the window closes when the search has ended.
        m_closeRequested = true;
        abortSearch();
        event->ignore();
        return;
    }
    if (m_running) {
        // Closing while files are added cancels the run; the window closes when it has ended,
        // keeping the rows added so far in the archive.
        m_closeRequested = true;
        if (m_progress)
            m_progress->stopRun();
        if (m_addTask)
            m_addTask->requestCancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace kolvane::gui
