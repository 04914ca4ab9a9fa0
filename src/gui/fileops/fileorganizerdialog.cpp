#include "fileops/fileorganizerdialog.h"

#include "app/runregistry.h"
#include "common/helptopics.h"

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

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kolvane::gui {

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
    m_base->setReadOnly(true);
    auto *select = new QPushButton(QStringLiteral("Select..."), baseBox);
    connect(select, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the folder you wish to use as the parent folder"), m_base->text());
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
        m_names->button(int(NameChoice::Custom))->setChecked(true);
        writeSettings();
    });
    row2->addWidget(names);
    layout->addLayout(row2);

    m_messages = makeOrganizerMessagesBox(this);
    m_messages->setObjectName(QStringLiteral("OrganizerMessages"));
    m_messages->setReadOnly(true);
    m_messages->setMaximumHeight(140);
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

    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_move), static_cast<QAbstractButton *>(m_copy),
                               static_cast<QAbstractButton *>(m_selected), static_cast<QAbstractButton *>(m_all)})
        connect(b, &QAbstractButton::clicked, this, &FileOrganizerDialog::writeSettings);
    connect(m_folders, &QButtonGroup::idClicked, this, &FileOrganizerDialog::writeSettings);
    connect(m_names, &QButtonGroup::idClicked, this, &FileOrganizerDialog::writeSettings);
    connect(m_move, &QRadioButton::toggled, this, &FileOrganizerDialog::updateEnabling);
    m_preview = new OrganizerPreviewDialog(this);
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

void FileOrganizerDialog::setCustomFormat(const QString &format)
{
    m_customFormat = format;
    m_names->button(int(NameChoice::Custom))->setToolTip(expandFileNameFormat(format).explanation);
}

void FileOrganizerDialog::showEvent(QShowEvent *event)
{
    m_organized = false;
    readSettings();
    QDialog::showEvent(event);
}

void FileOrganizerDialog::readSettings()
{
    SettingsStore *s = m_services.settings;
    if (!s)
        return;
    m_base->setText(s->readRegString(keys::DISK_ORG_BASE_DIR));
    (s->readIntOr(keys::DISK_ORG_ACTION, 0) == 1 ? m_move : m_copy)->setChecked(true);
    m_removeEmpty->setChecked(s->readIntOr(keys::DISK_ORG_REMOVE_EMPTY_FOLDERS, 0) == 1);
    (s->readIntOr(keys::DISK_ORG_RANGE, 0) == 1 ? m_all : m_selected)->setChecked(true);
    const int folder = s->readIntOr(keys::DISK_ORG_FOLDER_NAME, 0);
    (m_folders->button(folder) ? m_folders->button(folder) : m_folders->button(0))->setChecked(true);
    const int name = s->readIntOr(keys::DISK_ORG_FILE_NAMES, 0);
    (m_names->button(name) ? m_names->button(name) : m_names->button(0))->setChecked(true);
    setCustomFormat(s->readRegString(keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT));
    updateEnabling();
}

void FileOrganizerDialog::writeSettings()
{
    updateEnabling();
    if (!m_services.settings)
        return;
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

bool FileOrganizerDialog::buildPlan(FilePlan &plan, bool realRun)
{
    const OrganizeOptions options = currentOptions();
    if (options.base.isEmpty() || !options.base.startsWith(u'/')) {
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("Please select a valid parent folder."));
        return false;
    }
    QList<int> ids;
    if (m_all->isChecked()) {
        Statement q(*m_services.connection, QStringLiteral("SELECT id FROM maindata ORDER BY id"));
        while (q.next())
            ids << q.toInt(0);
    } else if (m_selection) {
        ids = m_selection();
    }
    if (realRun && m_services.confirm && !m_services.confirm(int(ids.size()))) {
        m_organized = true;
        return false;
    }
    if (ids.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("No files selected."));
        return false;
    }
    PlanContext context;
    context.drives = m_services.drives ? m_services.drives() : PresentVolumes();
    context.connection = m_services.connection;
    if (m_services.general)
        context.names = NameCheckSettings::fromGeneral(*m_services.general);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    plan = planOrganize(readRowsById(*m_services.connection, ids), options, context);
    QApplication::restoreOverrideCursor();
    return true;
}

void FileOrganizerDialog::preview()
{
    FilePlan plan;
    if (!buildPlan(plan, false))
        return;
    m_preview->setPlan(plan);
    if (m_preview->exec() == QDialog::Accepted) {
        if (m_services.confirm && !m_services.confirm(int(plan.files.size()))) {
            m_organized = true;
            return;
        }
        run(plan); // the same plan that was shown
    }
}

void FileOrganizerDialog::organizeNow()
{
    FilePlan plan;
    if (buildPlan(plan, true))
        run(plan);
}

void FileOrganizerDialog::run(const FilePlan &plan)
{
    m_messages->clear();
    m_messages->hide();
    setEnabled(false);
    const bool copy = plan.operation == FileOperation::Copy;
    FileProgressUi ui(this, copy ? QStringLiteral("Copying files...") : QStringLiteral("Moving files..."),
                      copy ? QStringLiteral("Cancel copying files?") : QStringLiteral("Cancel moving files?"));
    FileRunResult r;
    try {
        const RunRegistry::Claim organizing(RunKind::Organizing);
        r = performPlan(*m_services.connection, plan, ui);
    } catch (const std::exception &) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    m_organized = true;
    for (const QString &m : r.messages)
        addMessage(m);
    if (r.done > 0 && m_services.archiveChanged)
        m_services.archiveChanged();
    raise();
}

} // namespace kolvane::gui
