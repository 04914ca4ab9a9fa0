/*
 * Collects the options for moving or copying archived files, keeps them in the settings store and
 * runs the work in the background. Showing the dialog loads the settings; starting a preview or a
 * run goes through prepareRun(), which saves the options, checks the base folder and gathers the
 * ids. A preview computes a plan, shows it and, when accepted, performs that same plan; a direct
 * run plans and performs in one task. Both use startRun(), which allows one task at a time,
 * disables the controls and handles the ending. Each path that starts a task ends in
 * runFinished().
 */
#include "fileops/fileorganizerdialog.h"

#include "app/runregistry.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "fileops/editfileformatdialog.h"
#include "fileops/filenameformat.h"
#include "fileops/fileoperations.h"
#include "fileops/fileprogressui.h"
#include "fileops/organizermessages.h"
#include "fileops/organizerpreviewdialog.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <optional>

namespace kolvane::gui {

namespace {

// The base folder as the field gives it, made absolute ("~" is the home folder, a relative path
// is below it) and cleaned; none unless it names an existing folder.
std::optional<QString> checkedBaseFolder(const QString &typed)
{
    // The text is tried as typed first, so a folder whose name really begins or ends with a space
    // is found; only then is it trimmed. With " /music " the first pass looks below the home
    // folder, and the second finds /music. Empty text is skipped, so an empty field gives no
    // folder.
    for (QString text : {typed, typed.trimmed()}) {
        if (text.isEmpty())
            continue;
        // Only "~" alone or before a slash is expanded: "~/Music" becomes the home path plus
        // "/Music", while "~abc" is an ordinary name below the home folder.
        if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
            text = QDir::homePath() + text.mid(1);
        const QString folder = QDir::cleanPath(QDir::home().absoluteFilePath(text));
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return std::nullopt;
}

} // namespace

// Builds the controls without loading values; showEvent() does that each time the dialog is shown.
// The services are kept as pointers and functions, so what they point to must outlive the dialog.
FileOrganizerDialog::FileOrganizerDialog(Services services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("FileOrganizerDialog"));
    setWindowTitle(QStringLiteral("File Organizer"));
    auto *layout = new QVBoxLayout(this);

    auto *baseBox = new QGroupBox(QStringLiteral(" Base folder "), this);
    auto *baseLayout = new QHBoxLayout(baseBox);
    m_base = new QLineEdit(baseBox);
    m_base->setObjectName(QStringLiteral("BaseFolder"));
    // A typed folder is taken as well as a chosen one; it is checked when a run starts.
    connect(m_base, &QLineEdit::editingFinished, this, &FileOrganizerDialog::writeSettings);
    auto *select = new QPushButton(QStringLiteral("Select..."), baseBox);
    connect(select, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the folder you wish to use as the parent folder"), m_base->text());
        // An empty result means the chooser was cancelled, and the old folder stays. A new one
        // goes through setBaseFolder(), because setting the text in code does not emit
        // editingFinished and would not be saved.
        if (!folder.isEmpty())
            setBaseFolder(folder);
    });
    baseLayout->addWidget(m_base, 1);
    baseLayout->addWidget(select);
    layout->addWidget(baseBox);

    auto *row = new QHBoxLayout;
    auto *operation = new QGroupBox(QStringLiteral(" Operation "), this);
    auto *opLayout = new QVBoxLayout(operation);
    m_move = new QRadioButton(QStringLiteral("move files"), operation);
    m_copy = new QRadioButton(QStringLiteral("Copy files"), operation);
    m_removeEmpty = new QCheckBox(QStringLiteral("Remove empty folders"), operation);
    m_removeEmpty->setToolTip(
        QStringLiteral("If moved files are leaving behind empty folders, checking this box will remove the folders"));
    opLayout->addWidget(m_move);
    opLayout->addWidget(m_copy);
    opLayout->addWidget(m_removeEmpty);
    row->addWidget(operation);

    auto *range = new QGroupBox(QStringLiteral(" Range "), this);
    auto *rangeLayout = new QVBoxLayout(range);
    m_selected = new QRadioButton(QStringLiteral("Selected files"), range);
    m_all = new QRadioButton(QStringLiteral("All files in archive"), range);
    rangeLayout->addWidget(m_selected);
    rangeLayout->addWidget(m_all);
    row->addWidget(range);
    layout->addLayout(row);

    auto *row2 = new QHBoxLayout;
    auto *folders = new QGroupBox(QStringLiteral(" Folder names "), this);
    auto *folderLayout = new QVBoxLayout(folders);
    m_folders = new QButtonGroup(this);
    const QStringList folderCaptions{QStringLiteral("Artist"), QStringLiteral("Artist \u25b8 Album"),
                                     QStringLiteral("Album"),  QStringLiteral("Comment"),
                                     QStringLiteral("Genre"),  QStringLiteral("Year"),
                                     QStringLiteral("Skip")};
    // The index becomes the button id, which is cast to and from FolderChoice and also stored in
    // the settings. The captions must therefore keep the order of the enum, and reordering them
    // would change the meaning of saved values.
    for (int i = 0; i < folderCaptions.size(); ++i) {
        auto *b = new QRadioButton(folderCaptions.at(i), folders);
        m_folders->addButton(b, i);
        folderLayout->addWidget(b);
    }
    m_folders->button(int(FolderChoice::Skip))
        ->setToolTip(QStringLiteral("Skip subfolder, place files directly below \"parent folder\""));
    row2->addWidget(folders);

    auto *names = new QGroupBox(QStringLiteral(" File names "), this);
    auto *nameLayout = new QGridLayout(names);
    m_names = new QButtonGroup(this);
    const QStringList nameCaptions{QStringLiteral("No changes"), QStringLiteral("Artist - Title"),
                                   QStringLiteral("Title"), QStringLiteral("Custom...")};
    // The same rule as for the folders: the id is both the NameChoice value and the stored number.
    // It is the grid row as well, which is why "set..." in row 3 stands beside "Custom...".
    for (int i = 0; i < nameCaptions.size(); ++i) {
        auto *b = new QRadioButton(nameCaptions.at(i), names);
        m_names->addButton(b, i);
        nameLayout->addWidget(b, i, 0);
    }
    auto *set = new QPushButton(QStringLiteral("set..."), names);
    nameLayout->addWidget(set, 3, 1);
    connect(set, &QPushButton::clicked, this, [this] {
        EditFileFormatDialog edit(this);
        edit.setFormat(m_customFormat);
        edit.exec();
        if (!edit.accepted())
            return;
        setCustomFormat(edit.format());
        // Setting a format also selects "Custom...". Checking a button in code emits no idClicked,
        // so the settings are written explicitly.
        m_names->button(int(NameChoice::Custom))->setChecked(true);
        writeSettings();
    });
    row2->addWidget(names);
    layout->addLayout(row2);

    m_messages = makeOrganizerMessagesBox(this);
    m_messages->setObjectName(QStringLiteral("OrganizerMessages"));
    m_messages->setReadOnly(true);
    m_messages->setMaximumHeight(140);
    // Stays hidden until addMessage() has something to show.
    m_messages->hide();
    layout->addWidget(m_messages);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *previewButton = buttons->addButton(QStringLiteral("&Preview"), QDialogButtonBox::ActionRole);
    previewButton->setToolTip(
        QStringLiteral("Create a preview, so that you can see the changes before they are made."));
    QPushButton *organize = buttons->addButton(QStringLiteral("&Organize now"), QDialogButtonBox::ActionRole);
    organize->setDefault(true);
    QPushButton *close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    connect(previewButton, &QPushButton::clicked, this, &FileOrganizerDialog::preview);
    connect(organize, &QPushButton::clicked, this, &FileOrganizerDialog::organizeNow);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 33); });
    layout->addWidget(buttons);

    // These connections use clicked and idClicked, which only user action emits. With toggled,
    // readSettings() would write half-loaded values back while it is still checking the buttons.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_move), static_cast<QAbstractButton *>(m_copy),
                               static_cast<QAbstractButton *>(m_selected), static_cast<QAbstractButton *>(m_all)})
        connect(b, &QAbstractButton::clicked, this, &FileOrganizerDialog::writeSettings);
    connect(m_folders, &QButtonGroup::idClicked, this, &FileOrganizerDialog::writeSettings);
    connect(m_names, &QButtonGroup::idClicked, this, &FileOrganizerDialog::writeSettings);
    // Uses toggled, so the check box also follows changes made by readSettings().
    connect(m_move, &QRadioButton::toggled, this, &FileOrganizerDialog::updateEnabling);
    m_preview = new OrganizerPreviewDialog(this);
    // "Close" is left out on purpose: it must stay usable during a run, since reject() is how the
    // run is cancelled from the dialog.
    m_runControls = {baseBox, operation, range, folders, names, previewButton, organize};
}

QAbstractButton *FileOrganizerDialog::folderButton(FolderChoice choice) const
{
    return m_folders->button(int(choice));
}

QAbstractButton *FileOrganizerDialog::nameButton(NameChoice choice) const
{
    return m_names->button(int(choice));
}

QString FileOrganizerDialog::messages() const
{
    return m_messages->toPlainText();
}

void FileOrganizerDialog::setBaseFolder(const QString &folder)
{
    m_base->setText(folder);
    writeSettings();
}

// Does not save, because readSettings() calls it while loading; a caller that changes the format
// must call writeSettings() itself.
void FileOrganizerDialog::setCustomFormat(const QString &format)
{
    m_customFormat = format;
    m_names->button(int(NameChoice::Custom))->setToolTip(expandFileNameFormat(format).explanation);
}

void FileOrganizerDialog::showEvent(QShowEvent *event)
{
    // The dialog is reused, so the outcome of the previous showing is cleared here. The flag stays
    // readable after closing, when the opener asks for it.
    m_organized = false;
    readSettings();
    QDialog::showEvent(event);
}

void FileOrganizerDialog::readSettings()
{
    // Without a store the controls keep their state, and on a first showing no radio button is
    // checked.
    SettingsStore *s = m_services.settings;
    if (!s)
        return;
    m_base->setText(s->readRegString(keys::DISK_ORG_BASE_DIR));
    (s->readIntOr(keys::DISK_ORG_ACTION, 0) == 1 ? m_move : m_copy)->setChecked(true);
    m_removeEmpty->setChecked(s->readIntOr(keys::DISK_ORG_REMOVE_EMPTY_FOLDERS, 0) == 1);
    (s->readIntOr(keys::DISK_ORG_RANGE, 0) == 1 ? m_all : m_selected)->setChecked(true);
    // A stored number without a button falls back to id 0: 9 finds none of the ids 0 to 6, so
    // "Artist" is checked. The file names below work the same way with ids 0 to 3.
    const int folder = s->readIntOr(keys::DISK_ORG_FOLDER_NAME, 0);
    (m_folders->button(folder) ? m_folders->button(folder) : m_folders->button(0))->setChecked(true);
    const int name = s->readIntOr(keys::DISK_ORG_FILE_NAMES, 0);
    (m_names->button(name) ? m_names->button(name) : m_names->button(0))->setChecked(true);
    setCustomFormat(s->readRegString(keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT));
    updateEnabling();
}

void FileOrganizerDialog::writeSettings()
{
    // Comes before the store check, so the enabling is right without a store too.
    updateEnabling();
    if (!m_services.settings)
        return;
    // checkedId() is -1 when no button is checked; std::max turns that into 0, the same default
    // readSettings() uses.
    m_services.settings->writeValues({{keys::DISK_ORG_BASE_DIR, m_base->text()},
                                      {keys::DISK_ORG_ACTION, m_move->isChecked() ? 1 : 0},
                                      {keys::DISK_ORG_REMOVE_EMPTY_FOLDERS, m_removeEmpty->isChecked() ? 1 : 0},
                                      {keys::DISK_ORG_RANGE, m_all->isChecked() ? 1 : 0},
                                      {keys::DISK_ORG_FOLDER_NAME, std::max(0, m_folders->checkedId())},
                                      {keys::DISK_ORG_FILE_NAMES, std::max(0, m_names->checkedId())},
                                      {keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT, m_customFormat}},
                                     SettingsStore::writeFailureMessage(QStringLiteral("File Organizer")));
}

void FileOrganizerDialog::updateEnabling()
{
    m_removeEmpty->setEnabled(m_move->isChecked());
}

// A snapshot of the controls. The base is still the raw text here; prepareRun() replaces it with
// the checked folder. With neither operation checked, the result is a copy.
OrganizeOptions FileOrganizerDialog::currentOptions() const
{
    OrganizeOptions o;
    o.base = m_base->text();
    o.operation = m_move->isChecked() ? FileOperation::Move : FileOperation::Copy;
    o.removeEmptyFolders = m_removeEmpty->isChecked();
    o.folders = FolderChoice(std::max(0, m_folders->checkedId()));
    o.names = NameChoice(std::max(0, m_names->checkedId()));
    o.customFormat = m_customFormat;
    return o;
}

void FileOrganizerDialog::addMessage(const QString &text)
{
    m_messages->append(organizerMessageHtml(text));
    m_messages->show();
}

// Built on the dialog's thread before the task starts, so the worker does not call the drives
// service or read the general settings. The connection and keepGoing are filled in by the work
// itself, since they belong to the running task.
PlanContext FileOrganizerDialog::planContext() const
{
    PlanContext context;
    context.drives = m_services.drives ? m_services.drives() : PresentVolumes();
    if (m_services.general)
        context.names = NameCheckSettings::fromGeneral(*m_services.general);
    return context;
}

bool FileOrganizerDialog::prepareRun(OrganizeOptions &options, QList<int> &ids, bool realRun)
{
    options = currentOptions();
    writeSettings(); // what was typed is kept, also when it is refused
    const std::optional<QString> base = checkedBaseFolder(m_base->text());
    if (!base) {
        // The field keeps what was typed, to be corrected.
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("Please select a valid parent folder."));
        return false;
    }
    // Shows and saves the folder that will really be used: a typed "~/Music" is replaced by its
    // absolute path.
    if (*base != m_base->text())
        setBaseFolder(*base);
    options.base = *base;
    // "All files" takes every id in the archive. Otherwise the selection callback is asked now,
    // and without one the ids stay empty, so no run starts.
    ids.clear();
    if (m_all->isChecked()) {
        Statement q(*m_services.connection, QStringLiteral("SELECT id FROM maindata ORDER BY id"));
        while (q.next())
            ids << q.toInt(0);
    } else if (m_selection) {
        ids = m_selection();
    }
    // Asked for real runs only. A preview passes false here, and showPreview() asks later with the
    // number of files in the plan.
    if (realRun && m_services.confirm && !m_services.confirm(int(ids.size()))) {
        m_organized = true;
        return false;
    }
    if (ids.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("No files selected."));
        return false;
    }
    return true;
}

bool FileOrganizerDialog::isRunning() const
{
    return m_run && m_run->isRunning();
}

void FileOrganizerDialog::setRunning(bool running)
{
    // Disabling whole group boxes keeps the options from changing under a running task, and
    // disabled buttons cannot start a second one.
    for (QWidget *w : std::as_const(m_runControls))
        w->setEnabled(!running);
    // Applies the "Remove empty folders" rule again after the groups are enabled.
    if (!running)
        updateEnabling();
}

bool FileOrganizerDialog::closesOnEnd()
{
    // True when reject() was called during the run or the task was cancelled from outside. Call it
    // once for each run: it resets the request, so a second call could give another answer and a
    // leftover request would close the dialog after a later run.
    const bool close = m_closeWhenFinished || (m_run && m_run->cancelledFromOutside());
    m_closeWhenFinished = false;
    return close;
}

void FileOrganizerDialog::reject()
{
    // The dialog must not close while the task works for it. The request is noted, the task is
    // asked to stop, and the finished handler in startRun() closes the dialog.
    if (isRunning()) {
        m_closeWhenFinished = true;
        m_run->cancel();
        return;
    }
    QDialog::reject();
}

// The common frame of all runs. The work is handed to the task, while ended is called back on the
// dialog and only when there is no failure text; it then has the duty to see that runFinished() is
// emitted. On failure the signal is emitted here.
bool FileOrganizerDialog::startRun(const QString &caption, const QString &cancelQuestion,
                                   std::function<void(Connection &, FileProgressUi &, BackgroundTask &)> work,
                                   std::function<void(bool closing)> ended)
{
    if (isRunning())
        return false;
    // A finished task is kept until the next one starts, so run() and the ending code can still
    // ask it how it ended.
    if (m_run)
        m_run->deleteLater();
    m_run = new FileRunTask(this, caption, cancelQuestion);
    FileRunTask *run = m_run;
    connect(run, &FileRunTask::finished, this, [this, run, ended = std::move(ended)] {
        // The controls are released first, because ended may show messages or lead to a further
        // run.
        setRunning(false);
        const bool closing = closesOnEnd();
        const QString failure = run->failureText();
        if (failure.isEmpty()) {
            ended(closing);
        } else {
            // No box while the program is quitting: it would hold the quit.
            if (!closing)
                showErrorBox(this, failure);
            emit runFinished();
        }
        // Last, so that ended has set organized() before exec() returns to the opener. The
        // qualified call goes past the override, which would treat the closing as a request to
        // cancel.
        if (closing)
            QDialog::reject();
    });
    // Done after connecting and before starting, so the finished handler exists and the controls
    // are locked before any work begins.
    setRunning(true);
    return run->start(*m_services.connection, std::move(work));
}

void FileOrganizerDialog::preview()
{
    OrganizeOptions options;
    QList<int> ids;
    if (isRunning() || !prepareRun(options, ids, false))
        return;
    // The worker fills the plan and the dialog reads it after the task has finished. The shared
    // pointer keeps it alive through the queued call that opens the preview window.
    auto plan = std::make_shared<FilePlan>();
    const PlanContext context = planContext();
    startRun(
        QStringLiteral("Creating preview..."), QStringLiteral("Cancel preview"),
        [ids, options, context, plan](Connection &db, FileProgressUi &, BackgroundTask &task) {
            // The captured context is const inside the lambda, so a copy takes the task's
            // connection and its checkpoint, through which planning can be stopped.
            PlanContext c = context;
            c.connection = &db;
            c.keepGoing = [&task] { return task.checkpoint(); };
            *plan = planOrganize(readRowsById(db, ids), options, c);
        },
        [this, plan](bool closing) {
            // A closing dialog opens no preview and adds no message, but runFinished() is still
            // emitted for those waiting.
            if (closing) {
                emit runFinished();
            } else if (m_run->wasCancelled()) {
                addMessage(QStringLiteral("Organizing preview canceled "));
                emit runFinished();
            } else {
                // After the run's own signal has returned: the preview is a modal window.
                QMetaObject::invokeMethod(
                    this, [this, plan] { showPreview(*plan); }, Qt::QueuedConnection);
            }
        });
}

void FileOrganizerDialog::showPreview(const FilePlan &plan)
{
    m_preview->setPlan(plan);
    if (m_preview->exec() == QDialog::Accepted) {
        // The count is that of the plan, not of the selected ids, since this plan is what will be
        // carried out.
        if (m_services.confirm && !m_services.confirm(int(plan.files.size()))) {
            m_organized = true;
            emit runFinished();
            return;
        }
        // No runFinished() here: the run started by perform() emits it when it ends.
        perform(plan); // the same plan that was shown
        return;
    }
    emit runFinished();
}

void FileOrganizerDialog::organizeNow()
{
    OrganizeOptions options;
    QList<int> ids;
    // The running check comes first, so no question or message appears while a task is under way.
    if (!isRunning() && prepareRun(options, ids, true))
        organize(ids, options);
}

void FileOrganizerDialog::organize(const QList<int> &ids, const OrganizeOptions &options)
{
    const PlanContext context = planContext();
    auto result = std::make_shared<FileRunResult>();
    // Old messages go before the run, so the box shows only what this run reports.
    m_messages->clear();
    m_messages->hide();
    const bool copy = options.operation == FileOperation::Copy;
    startRun(
        copy ? QStringLiteral("Copying files...") : QStringLiteral("Moving files..."),
        copy ? QStringLiteral("Cancel copying files?") : QStringLiteral("Cancel moving files?"),
        [ids, options, context, result](Connection &db, FileProgressUi &ui, BackgroundTask &task) {
            // Covers planning as well as performing, because it lives until the work returns. A
            // preview takes no claim.
            const RunRegistry::Claim organizing(RunKind::Organizing);
            PlanContext c = context;
            c.connection = &db;
            c.keepGoing = [&task] { return task.checkpoint(); };
            *result = performPlan(db, planOrganize(readRowsById(db, ids), options, c), ui);
        },
        [this, result](bool) { performed(*result); });
}

// Carries out a finished plan instead of computing one, so the files and targets are those the
// user accepted. The plan is captured by value, so it does not depend on the caller's object. The
// captions follow the plan's operation, not the radio buttons.
void FileOrganizerDialog::perform(const FilePlan &plan)
{
    auto result = std::make_shared<FileRunResult>();
    m_messages->clear();
    m_messages->hide();
    const bool copy = plan.operation == FileOperation::Copy;
    startRun(
        copy ? QStringLiteral("Copying files...") : QStringLiteral("Moving files..."),
        copy ? QStringLiteral("Cancel copying files?") : QStringLiteral("Cancel moving files?"),
        [plan, result](Connection &db, FileProgressUi &ui, BackgroundTask &) {
            const RunRegistry::Claim organizing(RunKind::Organizing);
            *result = performPlan(db, plan, ui);
        },
        [this, result](bool) { performed(*result); });
}

// Called for completed and cancelled runs alike, also when the dialog is about to close; a failed
// one does not get here.
void FileOrganizerDialog::performed(const FileRunResult &result)
{
    m_organized = true;
    for (const QString &m : result.messages)
        addMessage(m);
    // Skipped when no file was done, so a run that only produced messages does not trigger the
    // callback.
    if (result.done > 0 && m_services.archiveChanged)
        m_services.archiveChanged();
    raise();
    // Comes last, so a receiver finds the messages and organized() up to date.
    emit runFinished();
}

} // namespace kolvane::gui
