#include "maintenance/duplicateswindow.h"

#include "archive/databaseerror.h"
#include "common/messageboxes.h"
#include "lists/mediastate.h"
#include "maintenance/checkprogresswindow.h"
#include "maintenance/duplicatemethoddialog.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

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
    setAttribute(Qt::WA_DeleteOnClose);

    m_list = new ResultList(m_context, this);
    m_list->buildColumns(TopFlat, PositionColumn::Without);
    m_list->setDeleteCommand(DeleteCommand::ArchiveRows);
    m_list->setHeaderSorting(false);
    m_list->model()->setGroupColouring(true);
    m_list->model()->setCheckable(true);
    m_list->loadTechPanelSetting();

    QStyle *st = style();
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newSearch = m_toolBar->addAction(st->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("New search..."));
    m_newSearch->setObjectName(QStringLiteral("NewSearchAction"));
    connect(m_newSearch, &QAction::triggered, this, &DuplicatesWindow::newSearch);
    m_deleteMarked = m_toolBar->addAction(st->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete marked"));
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

DuplicateFields &DuplicatesWindow::customFields()
{
    static DuplicateFields fields;
    return fields;
}

void DuplicatesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, &DuplicatesWindow::newSearch);
    }
}

void DuplicatesWindow::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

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
        if (!m_searched)
            closeWindow();
        return;
    }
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
    if (!fields.any())
        return;
    try {
        BusyCursor busy;
        showGroups(findDuplicatesByTags(m_connection, fields), false);
    } catch (const DatabaseError &e) {
        showErrorBox(this, e.message());
    }
}

void DuplicatesWindow::findByContent()
{
    const MediaState *media = m_context.media;
    const RowLocator locate = [media](const QString &diskId, const QString &label, const QString &path) {
        return media ? media->locate(path, diskId, label) : FileLocation{};
    };
    m_toolBar->setEnabled(false);
    m_list->setEnabled(false);
    try {
        showGroups(findDuplicatesByContent(m_connection, locate, *m_progress), true);
    } catch (const DatabaseError &e) {
        m_progress->hide();
        showErrorBox(this, e.message());
    }
    m_toolBar->setEnabled(true);
    m_list->setEnabled(true);
    m_list->view()->setFocus();
}

void DuplicatesWindow::showGroups(const DuplicateGroups &found, bool content)
{
    QList<ListEntry> entries;
    int group = 0;
    for (const QList<qint32> &g : found.groups) {
        ++group;
        for (qint32 id : g) {
            ListEntry e;
            e.rowId = id;
            e.group = group;
            entries << e;
        }
    }
    m_list->model()->clear();
    m_list->model()->appendEntries(entries);
    QString caption = found.cancelled ? QStringLiteral("Cancelled: ") : QString();
    caption += QStringLiteral("%1 group(s) of possible duplicates, %2 file(s)").arg(group).arg(entries.size());
    if (content && found.absentLeftOut > 0)
        caption += QStringLiteral("; %1 file(s) on media that are not present were left out").arg(found.absentLeftOut);
    if (content && found.unreadable > 0)
        caption += QStringLiteral("; %1 file(s) could not be read").arg(found.unreadable);
    m_caption->setText(caption);
    if (content && found.cancelled && entries.isEmpty())
        m_caption->setText(QStringLiteral("Cancelled: nothing listed"));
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

void DuplicatesWindow::deleteMarked()
{
    const QList<int> marked = markedRows();
    QItemSelectionModel *selection = m_list->view()->selectionModel();
    selection->clearSelection();
    for (int r : marked)
        selection->select(m_list->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (marked.isEmpty() || !m_context.deleteRows)
        return;
    m_context.deleteRows(*m_list, DeleteFrom::Disk);
}

} // namespace kolvane::gui
