/*
 * Shows archive rows with the file names a format would give them, and renames the files on a
 * worker thread. setRows() fills the list, and each change of the format recomputes the preview.
 * renameFiles() copies the rows, format and settings into a FileRunTask, whose worker plans and
 * performs the renames; runEnded() then shows the messages and reads the rows again. m_rows and
 * the list items correspond by index, so both must change together. While a run is going the
 * inputs are disabled, and closing the dialog first cancels the run.
 */
#include "fileops/renamedialog.h"

#include "app/runregistry.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"

#include "archive/databaseerror.h"
#include "fileops/filenameformat.h"
#include "fileops/fileoperations.h"
#include "fileops/fileplan.h"
#include "fileops/fileprogressui.h"
#include "fileops/predefinedformatsdialog.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

QStringList variableLabels()
{
    return {QStringLiteral("%0 - Artist"),   QStringLiteral("%1 - Title"), QStringLiteral("%2 - Album"),
            QStringLiteral("%3 - Track"),    QStringLiteral("%4 - Genre"), QStringLiteral("%5 - Comment"),
            QStringLiteral("%6 - Filename"), QStringLiteral("%7 - Year"),  QStringLiteral("%8 - Composer")};
}

} // namespace

RenameDialog::RenameDialog(Services services, QWidget *parent) : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("RenameDialog"));
    setWindowTitle(QStringLiteral("Rename files"));
    resize(820, 520);
    auto *layout = new QVBoxLayout(this);

    auto *formatBox = new QGroupBox(QStringLiteral(" Format "), this);
    auto *formatLayout = new QVBoxLayout(formatBox);
    m_format = new QLineEdit(formatBox);
    m_format->setObjectName(QStringLiteral("FormatEdit"));
    m_explanation = new QLabel(formatBox);
    m_explanation->setObjectName(QStringLiteral("FormatExplanation"));
    formatLayout->addWidget(m_format);
    formatLayout->addWidget(m_explanation);
    m_progress = new QProgressBar(formatBox);
    m_progress->hide();
    formatLayout->addWidget(m_progress);
    layout->addWidget(formatBox);

    auto *variables = new QGroupBox(QStringLiteral(" Formatting variables "), this);
    auto *grid = new QGridLayout(variables);
    const QStringList labels = variableLabels();
    // Five labels to a row: index 7, the year, lands in row 1, column 2.
    for (int i = 0; i < labels.size(); ++i)
        grid->addWidget(new QLabel(labels.at(i), variables), i / 5, i % 5);
    layout->addWidget(variables);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("RenameList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("New filename"), QStringLiteral("Artist"),
                             QStringLiteral("Title"), QStringLiteral("Album"), QStringLiteral("Track"),
                             QStringLiteral("Genre"), QStringLiteral("Comment"), QStringLiteral("Year"),
                             QStringLiteral("Composer")});
    m_list->header()->setStretchLastSection(true);
    // The header sends this for the program's resizing as well as the user's. m_sizing is true
    // while sizeColumns() works, so that only other changes mark a column as sized by the user.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_sizing)
            m_userSized.insert(column);
    });
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *remove = new QAction(QStringLiteral("Remove from update list"), m_list);
    remove->setShortcut(QKeySequence::Delete);
    // Delete acts only while the list itself has the focus; in the format field it goes on
    // deleting text.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &RenameDialog::removeSelected);
    m_list->addAction(remove);
    layout->addWidget(m_list, 1);

    m_messages = new QPlainTextEdit(this);
    m_messages->setObjectName(QStringLiteral("RenameMessages"));
    m_messages->setReadOnly(true);
    m_messages->setStyleSheet(QStringLiteral("background: black; color: white;"));
    m_messages->setMaximumHeight(110);
    m_messages->hide();
    layout->addWidget(m_messages);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *predefined = buttons->addButton(QStringLiteral("Predefined..."), QDialogButtonBox::ActionRole);
    m_predefined = predefined;
    connect(predefined, &QPushButton::clicked, this, [this] {
        PredefinedFormatsDialog dialog(m_services.settings, this);
        const QString chosen = dialog.choose();
        // An empty text means that nothing was chosen, and the current format stays. Otherwise
        // setText() also refreshes the preview through textChanged.
        if (!chosen.isEmpty())
            m_format->setText(chosen);
    });
    m_rename = buttons->addButton(QStringLiteral("&Rename"), QDialogButtonBox::ActionRole);
    m_rename->setDefault(true);
    QPushButton *close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    connect(m_rename, &QPushButton::clicked, this, &RenameDialog::renameFiles);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 19); });
    layout->addWidget(buttons);

    m_format->setText(QStringLiteral("%0 - %1"));
    if (m_services.settings) {
        const QString stored = m_services.settings->readRegString(keys::RENAME_FORMAT);
        // An empty stored format counts as none and gives way to the default. Without a settings
        // store the text set above stays.
        m_format->setText(stored.isEmpty() ? defaultRenameFormat() : stored);
    }
    // Connected after the first setText(), so the constructor computes no preview; fillList() does
    // that once there are rows.
    connect(m_format, &QLineEdit::textChanged, this, &RenameDialog::updatePreview);
}

void RenameDialog::setRows(const QList<ArchiveRow> &rows)
{
    m_rows = rows;
    fillList();
}

QString RenameDialog::messages() const
{
    return m_messages->toPlainText();
}

void RenameDialog::showEvent(QShowEvent *event)
{
    // Each showing starts afresh: the messages of an earlier run go, and the columns are sized
    // again for the present width.
    m_changed = false;
    m_messages->clear();
    m_messages->hide();
    fillList();
    QDialog::showEvent(event);
}

void RenameDialog::fillList()
{
    m_list->clear();
    for (const ArchiveRow &r : m_rows) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, lastPathComponent(r.path));
        item->setText(2, r.artist);
        item->setText(3, r.title);
        item->setText(4, r.album);
        item->setText(5, QString::number(r.track));
        item->setText(6, r.genre);
        item->setText(7, r.comment);
        item->setText(8, QString::number(r.year));
        item->setText(9, r.composer);
    }
    // Fills column 1, which the loop leaves out. It has to come before sizeColumns(), which
    // measures the new names too.
    updatePreview();
    sizeColumns();
}

void RenameDialog::sizeColumns()
{
    QHeaderView *header = m_list->header();
    // A long name takes at most two fifths of the window; the last column stretches.
    const int widest = std::max(width(), 400) * 2 / 5;
    // Set back when the method is left, so later drags by the user are noted again.
    const QScopedValueRollback sizing(m_sizing, true);
    for (int column = 0; column + 1 < m_list->columnCount(); ++column) {
        // A width the user chose is kept through each refill.
        if (m_userSized.contains(column))
            continue;
        // The caption's and the content's width.
        m_list->resizeColumnToContents(column);
        // The limit gives way to the header's size hint, so that a long caption is not cut off.
        if (header->sectionSize(column) > widest)
            header->resizeSection(column, std::max(widest, header->sectionSizeHint(column)));
    }
}

void RenameDialog::updatePreview()
{
    const QString format = m_format->text();
    m_explanation->setText(expandFileNameFormat(format).explanation);
    // Item i shows row i. Both bounds are checked so that neither index can run past its end.
    for (int i = 0; i < m_list->topLevelItemCount() && i < m_rows.size(); ++i) {
        const QString value = expandFileNameFormat(format, &m_rows.at(i)).value;
        // The format yields a name without extension, so the old path's extension is added. An
        // empty value leaves the cell blank rather than showing a bare extension.
        m_list->topLevelItem(i)->setText(1, value.isEmpty() ? QString() : value + extensionOfPath(m_rows.at(i).path));
    }
}

void RenameDialog::removeSelected()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : m_list->selectedItems())
        rows << m_list->indexOfTopLevelItem(item);
    // Highest index first, because each removal moves the later rows up. With rows 1 and 3
    // selected, 3 goes first and 1 is still right; the other way round, the old row 3 would by
    // then be row 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int r : rows) {
        // takeTopLevelItem() only detaches the item and hands over its ownership. The same index
        // then leaves m_rows; the archive and the file are not touched.
        delete m_list->takeTopLevelItem(r);
        m_rows.removeAt(r);
    }
}

void RenameDialog::renameFiles()
{
    if (isRunning())
        return;
    const QString format = m_format->text();
    // Stored before the checks below, so the format is remembered even when the user declines. A
    // stored empty format makes the next dialog start with the default.
    if (m_services.settings)
        m_services.settings->writeRegString(keys::RENAME_FORMAT, format);
    if (format.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Select a format."));
        return;
    }
    if (m_rows.isEmpty())
        return;
    // The confirmation is optional: without a callback the run starts at once.
    if (m_services.confirm && !m_services.confirm(int(m_rows.size())))
        return;
    // Set as soon as a run is about to start, whether or not it then renames a file.
    m_changed = true;
    m_progress->setRange(0, int(m_rows.size()));
    m_progress->setValue(0);
    m_progress->show();

    // What the run needs, copied: it never reads the window's objects.
    PlanContext context;
    context.drives = m_services.drives ? m_services.drives() : PresentVolumes();
    if (m_services.general)
        context.names = NameCheckSettings::fromGeneral(*m_services.general);
    // Written by the worker and read in runEnded(). Shared ownership keeps it alive for both
    // sides, and the window looks at it only after finished(), when the worker has stopped.
    struct Outcome {
        FileRunResult result;
        QSet<QString> silent;
    };
    auto outcome = std::make_shared<Outcome>();
    // The previous run is kept until here because runEnded(), called from its finished signal,
    // still asks it for the failure text. isRunning() above has ruled out deleting a run at work.
    delete m_run;
    m_run = new FileRunTask(this, QStringLiteral("Renaming files..."), QStringLiteral("Cancel renaming files?"));
    connect(m_run, &FileRunTask::progress, m_progress, [this](qsizetype done) { m_progress->setValue(int(done)); });
    connect(m_run, &FileRunTask::finished, this, [this, outcome] { runEnded(outcome->silent, outcome->result); });
    // Disabled before the start, so that m_rows and the list cannot be edited while the worker
    // uses its copy.
    setRunning(true);
    m_run->start(*m_services.connection,
                 [rows = m_rows, format, context, outcome](Connection &db, FileProgressUi &ui, BackgroundTask &task) {
                     // Held as a local, so the claim covers both planning and renaming and ends
                     // with the lambda, also when an exception leaves it.
                     const RunRegistry::Claim renaming(RunKind::Organizing);
                     // The captured context is const in this lambda, so a copy takes the worker's
                     // own connection; the window's connection is not used for planning.
                     PlanContext c = context;
                     c.connection = &db;
                     // Lets a cancel or a pause take hold during planning too, before
                     // performPlan() makes its first step.
                     c.keepGoing = [&task] { return task.checkpoint(); };
                     const FilePlan plan = planRename(rows, format, c);
                     // Files whose medium is absent and names the format leaves empty are skipped
                     // silently.
                     for (const PlannedFile &f : plan.files) {
                         // Messages are matched by text: runEnded() leaves out each result message
                         // that equals one collected here.
                         if (f.status == PlanStatus::Unavailable || f.status == PlanStatus::Skipped)
                             outcome->silent.insert(f.message);
                     }
                     outcome->result = performPlan(db, plan, ui);
                 });
}

bool RenameDialog::isRunning() const
{
    return m_run && m_run->isRunning();
}

void RenameDialog::setRunning(bool running)
{
    // The Close button is left enabled on purpose: during a run it leads to reject(), which
    // cancels.
    for (QWidget *w : {static_cast<QWidget *>(m_format), static_cast<QWidget *>(m_list),
                       static_cast<QWidget *>(m_rename), static_cast<QWidget *>(m_predefined)})
        w->setEnabled(!running);
}

void RenameDialog::runEnded(const QSet<QString> &silent, const FileRunResult &result)
{
    setRunning(false);
    for (const QString &m : result.messages) {
        if (!silent.contains(m)) {
            m_messages->appendPlainText(m);
            m_messages->show();
        }
    }
    m_progress->setValue(int(m_rows.size()));
    m_progress->hide();
    // The rows are read again by id because the run has changed paths in the archive, and m_rows
    // still holds the old ones.
    QList<int> ids;
    for (const ArchiveRow &row : m_rows)
        ids << row.id;
    try {
        // If the read throws, the assignment does not happen and the old rows stay in the list.
        m_rows = readRowsById(*m_services.connection, ids);
    } catch (const DatabaseError &e) {
        showErrorBox(this, e.message());
    }
    fillList();
    const QString failure = m_run ? m_run->failureText() : QString();
    // Closes when the user tried to close during the run, or when the cancel came from outside. A
    // cancel confirmed in the progress window is neither, so the dialog then stays open with its
    // messages.
    const bool close = m_closeWhenFinished || (m_run && m_run->cancelledFromOutside());
    // Reset so that a later run in the same dialog does not close it by itself.
    m_closeWhenFinished = false;
    // No box while the program is quitting: it would hold the quit.
    if (!failure.isEmpty() && !close)
        showErrorBox(this, failure);
    if (close)
        QDialog::reject();
    emit runFinished();
}

void RenameDialog::reject()
{
    if (isRunning()) {
        // The dialog cannot go while the run is working for it. The flag is set, the run is
        // cancelled without a question, and runEnded() does the closing once the worker has
        // stopped.
        m_closeWhenFinished = true;
        m_run->cancel();
        return;
    }
    QDialog::reject();
}

} // namespace kolvane::gui
