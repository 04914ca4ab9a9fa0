/*
 * Applies one new value to one field across a list of archive rows and shows the outcome.
 * loadRows() fills m_rows, and buildList() makes one list line per row in the same order, so a
 * line's number is also its row's index. modify() copies the rows, the request and the services'
 * data into a BackgroundTask, whose thread sends progress to the widgets through task.post(). When
 * the task ends, finishRun() shows the messages and reloads the rows, or closes the dialog.
 * m_cancelledHere and m_closeWhenFinished carry the reason for a stop from the user's action to
 * finishRun().
 */
#include "tagedit/massupdatedialog.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "common/backgroundtask.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "lists/messagespanel.h"
#include "media/rowfields.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "tagedit/massupdate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace kolvane::gui {

namespace {

constexpr int kHelpContext = 4;

// Shows the wait cursor for the life of the object, also when the scope is left by an exception.
// Qt stacks override cursors, so loadRows() and the buildList() it calls can each hold one.
// Copying is barred because a copy would pop the stack a second time.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The current value of a field in a row, as the list shows it.
QString fieldValue(const ArchiveRow &row, const QString &column)
{
    // A column that maps to no field gives an empty text, not an error.
    const std::optional<Field> field = tags::fieldOfColumn(column);
    return field ? rowFieldText(row, *field) : QString();
}

// The list: Del drops the selected files.
class UpdateList : public QTreeWidget
{
public:
    UpdateList(MassUpdateDialog *dialog, QWidget *parent) : QTreeWidget(parent), m_dialog(dialog) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Del with a modifier held is left to the tree, like the other keys.
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            m_dialog->removeSelected();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    MassUpdateDialog *m_dialog;
};

} // namespace

MassUpdateDialog::MassUpdateDialog(TagEditServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("MassUpdateDialog"));
    setWindowTitle(QStringLiteral("Modify tags"));

    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("FieldBox"));
    // The prompt takes entry 0, so combo entry n + 1 stands for massUpdateFields()[n];
    // fieldIndex() and setFieldIndex() convert between the two.
    m_field->addItem(QStringLiteral("Select field to update"));
    for (const MassUpdateField &f : massUpdateFields())
        m_field->addItem(f.caption);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("TextValueEdit"));
    m_number = new QSpinBox(this);
    m_number->setObjectName(QStringLiteral("NumberValueEdit"));
    m_number->setRange(0, 9999);
    // Shares its place in the grid with m_value; the kind of the chosen field decides which of the
    // two is visible.
    m_number->hide();
    m_always = new QRadioButton(QStringLiteral("Update tag if possible. Always update database."), this);
    m_always->setObjectName(QStringLiteral("UpdateArchiveAlwaysButton"));
    m_always->setChecked(true);
    m_sync = new QRadioButton(QStringLiteral("Keep tags and database synchronized. Update both or none."), this);
    m_sync->setObjectName(QStringLiteral("KeepInSyncButton"));

    m_list = new UpdateList(this, this);
    m_list->setObjectName(QStringLiteral("FilesToUpdate"));
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformRowHeights(true);
    m_list->header()->resizeSection(0, 220);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        QAction *remove = menu.addAction(QStringLiteral("Remove from update list"));
        // Set here for display in the menu. While no menu is open this action does not exist, and
        // the key reaches removeSelected() through UpdateList::keyPressEvent().
        remove->setShortcut(QKeySequence::Delete);
        remove->setShortcutVisibleInContextMenu(true);
        remove->setEnabled(!m_list->selectedItems().isEmpty());
        connect(remove, &QAction::triggered, this, &MassUpdateDialog::removeSelected);
        // The position comes in viewport coordinates, which exclude the header, so the viewport
        // must do the mapping. exec() blocks until the menu closes, which lets the menu live on
        // the stack.
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { takeValueFromLine(); });

    m_messages = new MessagesPanel(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("UpdateProgress"));
    m_progress->hide();

    m_modify = new QPushButton(QStringLiteral("&Modify"), this);
    m_modify->setObjectName(QStringLiteral("ModifyButton"));
    m_modify->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(m_modify, &QPushButton::clicked, this, &MassUpdateDialog::modify);
    connect(close, &QPushButton::clicked, this, [this] {
        if (isRunning())
            closeWhenStopped();
        else
            accept();
    });
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });

    auto *top = new QGridLayout;
    auto *fieldLabel = new QLabel(QStringLiteral("Select which field to modify"), this);
    fieldLabel->setBuddy(m_field);
    auto *valueLabel = new QLabel(QStringLiteral("New value"), this);
    valueLabel->setBuddy(m_value);
    top->addWidget(fieldLabel, 0, 0);
    top->addWidget(valueLabel, 0, 1);
    top->addWidget(m_field, 1, 0);
    auto *valueBox = new QHBoxLayout;
    valueBox->addWidget(m_value, 1);
    valueBox->addWidget(m_number, 1);
    top->addLayout(valueBox, 1, 1);
    top->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addStretch();
    buttons->addWidget(m_modify);
    buttons->addWidget(close);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_always);
    layout->addWidget(m_sync);
    auto *listLabel = new QLabel(QStringLiteral("Files to update"), this);
    listLabel->setBuddy(m_list);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_messages);
    layout->addLayout(buttons);
    resize(780, 518);

    // The field and the policy chosen last time.
    if (m_services.store) {
        const int last = m_services.store->readRegInt(keys::LAST_MASS_UPDATE_FIELD);
        // A stored index outside the present entries is ignored and leaves the prompt selected.
        if (last >= 0 && last < m_field->count())
            m_field->setCurrentIndex(last);
        if (m_services.store->readRegInt(keys::MASS_UPDATE_SYNC) == 1)
            m_sync->setChecked(true);
    }
    // Connected after the stored field is set, so that restoring it neither builds the list nor
    // writes the setting back. fieldChanged() has therefore not run yet, and the editor that suits
    // the field is chosen separately below.
    connect(m_field, &QComboBox::currentIndexChanged, this, &MassUpdateDialog::fieldChanged);
    auto storePolicy = [this] {
        // A policy that cannot be stored is kept for this time only.
        if (m_services.store)
            m_services.store->writeValues({{keys::MASS_UPDATE_SYNC, m_sync->isChecked() ? 1 : 0}}, QString());
    };
    connect(m_always, &QRadioButton::clicked, this, storePolicy);
    connect(m_sync, &QRadioButton::clicked, this, storePolicy);
    const bool numeric = fieldIndex() >= 0 && massUpdateFields()[fieldIndex()].numeric;
    m_number->setVisible(numeric);
    m_value->setVisible(!numeric);
}

MassUpdateDialog::~MassUpdateDialog()
{
    // Stops a run still going and waits for its thread, before the widgets go.
    delete m_task;
}

// The task object outlives its run until the next modify() or the destructor, so a non-null m_task
// alone does not mean that a run is going.
bool MassUpdateDialog::isRunning() const
{
    return m_task && m_task->isRunning();
}

void MassUpdateDialog::reject()
{
    if (isRunning()) {
        // Marks the stop as the user's own, so finishRun() keeps the dialog open instead of taking
        // the cancel for the program quitting.
        m_cancelledHere = true;
        m_task->requestCancel();
        return;
    }
    QDialog::reject();
}

// During a run the event is ignored: the widgets must stay until the task has stopped, and
// finishRun() then closes the dialog.
void MassUpdateDialog::closeEvent(QCloseEvent *event)
{
    if (isRunning()) {
        event->ignore();
        closeWhenStopped();
        return;
    }
    QDialog::closeEvent(event);
}

// Needs a running task, which both callers check first. The flag is set before the cancel request
// so that finishRun() finds it, even after an earlier Esc.
void MassUpdateDialog::closeWhenStopped()
{
    m_closeWhenFinished = true;
    m_task->requestCancel();
}

// Locks what the user could change while a run goes on. The list is included because finishRun()
// reloads by the ids in m_rows, which should still match the rows handed to the run. "&Close"
// stays enabled so that a run can be ended.
void MassUpdateDialog::setRunning(bool running)
{
    m_modify->setEnabled(!running);
    m_field->setEnabled(!running);
    m_value->setEnabled(!running);
    m_number->setEnabled(!running);
    m_always->setEnabled(!running);
    m_sync->setEnabled(!running);
    m_list->setEnabled(!running);
    m_progress->setVisible(running);
}

int MassUpdateDialog::fieldIndex() const
{
    return m_field->currentIndex() - 1;
}

void MassUpdateDialog::setFieldIndex(int index)
{
    m_field->setCurrentIndex(index + 1);
}

void MassUpdateDialog::loadRows(const QList<int> &ids)
{
    BusyCursor busy;
    // Cleared first, so without a connection or after a failed load the dialog shows an empty
    // list, not the previous rows.
    m_rows.clear();
    if (m_services.connection) {
        try {
            m_rows = loadRowsById(*m_services.connection, ids);
        } catch (const std::exception &e) {
            showErrorBox(this, QString::fromUtf8(e.what()));
        }
    }
    buildList();
}

void MassUpdateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored; messages and the modified flag must survive that. A show made by the program
    // starts afresh.
    if (event->spontaneous())
        return;
    m_modified = false;
    m_messages->clear();
    m_messages->hide();
    m_progress->hide();
}

// Rebuilds the lines from m_rows without reading the archive, so changing the field only costs a
// redraw. Lines must stay in m_rows order, because removeSelected() uses a line's number as an
// index into m_rows.
void MassUpdateDialog::buildList()
{
    BusyCursor busy;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    const int index = fieldIndex();
    const MassUpdateField *field = index >= 0 ? &massUpdateFields()[index] : nullptr;
    m_list->setHeaderLabels(
        {field ? field->caption : QStringLiteral("No field selected"), QStringLiteral("File path")});
    m_list->headerItem()->setTextAlignment(0, field && field->numeric ? Qt::AlignCenter : Qt::AlignLeft);
    const MountedVolumes volumes = m_services.volumes();
    const QBrush grey(QColor(240, 240, 240));
    QList<QTreeWidgetItem *> items;
    items.reserve(m_rows.size());
    for (const ArchiveRow &row : m_rows) {
        QString path = rowFullPath(row, volumes);
        if (path.isEmpty())
            path = QStringLiteral("?") + row.path; // the medium is absent
        auto *item = new QTreeWidgetItem({field ? fieldValue(row, field->column) : QString(), path});
        if (field && field->numeric)
            item->setTextAlignment(0, Qt::AlignCenter);
        item->setBackground(0, grey);
        item->setBackground(1, grey);
        // Gathered first and added in one call, which spares the tree an insertion per row.
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_list->setUpdatesEnabled(true);
}

void MassUpdateDialog::fieldChanged(int comboIndex)
{
    buildList();
    const bool numeric = fieldIndex() >= 0 && massUpdateFields()[fieldIndex()].numeric;
    m_number->setVisible(numeric);
    m_value->setVisible(!numeric);
    // Stores the combo index with the prompt counted, as the constructor reads it back; the first
    // real field is stored as 1.
    if (m_services.store)
        m_services.store->writeRegInt(keys::LAST_MASS_UPDATE_FIELD, comboIndex);
}

// Copies the current line's value into the visible editor. For a numeric field a text that is no
// number, such as an empty one, leaves the spin box as it was, and a number outside 0 to 9999 is
// clamped by the spin box.
void MassUpdateDialog::takeValueFromLine()
{
    const int index = fieldIndex();
    QTreeWidgetItem *item = m_list->currentItem();
    if (index < 0 || !item)
        return;
    const QString text = item->text(0);
    if (massUpdateFields()[index].numeric) {
        bool ok = false;
        const int n = text.toInt(&ok);
        if (ok)
            m_number->setValue(n);
    } else {
        m_value->setText(text);
    }
}

void MassUpdateDialog::removeSelected()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : m_list->selectedItems())
        rows.append(m_list->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int r : rows) {
        if (r < 0)
            continue;
        delete m_list->takeTopLevelItem(r);
        m_rows.removeAt(r);
    }
}

void MassUpdateDialog::modify()
{
    if (isRunning())
        return;
    const int index = fieldIndex();
    if (index < 0) {
        showInformationBox(this, QStringLiteral("Select a field to update."));
        return;
    }
    if (m_rows.isEmpty() || !m_services.connection)
        return;
    // Without a confirm callback the update starts unasked.
    if (m_services.confirm && !m_services.confirm(confirmMassUpdate(int(m_rows.size()))))
        return;

    const MassUpdateField &field = massUpdateFields()[index];
    MassUpdateRequest request;
    request.column = field.column;
    request.text = m_value->text();
    request.number = m_number->value();
    request.policy = m_sync->isChecked() ? MassUpdatePolicy::KeepInSync : MassUpdatePolicy::UpdateArchiveAlways;

    // Set before the run starts, so the caller re-lists its rows even if the run is stopped or
    // fails part of the way.
    m_modified = true;
    m_cancelledHere = false;
    m_closeWhenFinished = false;
    m_progress->setRange(0, int(m_rows.size()));
    m_progress->setValue(0);
    setRunning(true);

    // The work gets copies of everything it needs; it reports through the task only.
    delete m_task;
    m_task = new BackgroundTask(this);
    connect(m_task, &BackgroundTask::finished, this, &MassUpdateDialog::finishRun);
    // Owned jointly by the dialog and the work. The work's thread writes it and finishRun() reads
    // it after the end; if the update throws, it stays as created here.
    auto result = std::make_shared<MassUpdateResult>();
    m_result = result;
    const Connection &window = *m_services.connection;
    // The captures are evaluated here, on the window thread, so the service callbacks are not
    // called from the work. The window's connection is captured by reference and must outlive the
    // run; it serves as the pattern for the run's own connection.
    m_task->start([this, &window, result, request, rows = m_rows, settings = m_services.settings(),
                   volumes = m_services.volumes(), widths = m_services.widths(),
                   hook = m_rowHook](BackgroundTask &task) {
        const std::unique_ptr<Connection> db = task.openConnectionLike(window);
        QElapsedTimer sinceReport;
        sinceReport.start();
        *result = runMassUpdate(*db, rows, request, settings, volumes, widths, [&](int row) {
            if (hook)
                hook(row);
            // Limits progress reports to one per 50 ms, so that many quick rows do not flood the
            // window's event queue.
            if (sinceReport.elapsed() >= 50) {
                sinceReport.restart();
                task.post([this, row] { m_progress->setValue(row); });
            }
            // The return value tells the update whether to go on; false after a cancel ends it
            // between files.
            return task.checkpoint();
        });
    });
}

void MassUpdateDialog::finishRun()
{
    const QString failure = m_task->failureText();
    const MassUpdateResult result = *m_result;
    // The bar last showed a row index, at most the row count less one, and reports may have been
    // skipped, so it is filled here.
    m_progress->setValue(m_progress->maximum());
    setRunning(false);
    // A cancel that did not come from Esc in this dialog also counts as closing. After Esc alone
    // both parts are false and the dialog stays; Esc followed by "&Close" sets m_closeWhenFinished
    // and closes it.
    const bool closing = m_closeWhenFinished || (m_task->isCancelRequested() && !m_cancelledHere);
    if (!failure.isEmpty() && !closing)
        showErrorBox(this, failure);
    for (int i = 0; i < result.messages.size(); ++i) {
        // value() gives an empty string when there are fewer reasons than messages, and the
        // message is then shown without brackets.
        const QString reason = result.reasons.value(i);
        m_messages->addMessage(reason.isEmpty()
                                   ? result.messages[i]
                                   : result.messages[i] + QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    if (closing) {
        // Closed meanwhile, or the program is quitting: the run has stopped, the dialog goes.
        emit runEnded();
        accept();
        return;
    }
    // The list shows what the archive holds now.
    QList<int> ids;
    // The ids are collected into a list of their own because loadRows() clears m_rows before it
    // loads.
    for (const ArchiveRow &row : std::as_const(m_rows))
        ids.append(row.id);
    loadRows(ids);
    emit runEnded();
}

} // namespace kolvane::gui
