/*
 * Lets the user pick where to search for audio files and which formats to accept, and keeps those
 * choices in the settings store. The constructor builds the controls and loads the stored choices;
 * each run() then reloads the formats and the last folder, blocks in a modal loop and returns the
 * mode that searchClicked() recorded. Callers read the folder, masks and switches afterwards, the
 * switches straight from the controls. The search folder is stored as soon as a folder search is
 * accepted, everything else only when storeChoices() is called.
 */
#include "addfiles/addfolderdialog.h"

#include "common/helptopics.h"
#include "import/scanfolder.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {
// Indexed in step with m_formats: entry 0 is "All formats", entries 1 to 4 the single formats.
// Reordering one list without the other would store choices under the wrong key.
const char *const kFormatKeys[] = {"ADD_FILES_FORMATS_ALL", "ADD_FILES_FORMATS_MP3", "ADD_FILES_FORMATS_OGG",
                                   "ADD_FILES_FORMATS_MONKEY", "ADD_FILES_FORMATS_WAVE"};
QString key(const char *k)
{
    return QString::fromLatin1(k);
}
} // namespace

AddFolderDialog::AddFolderDialog(SettingsStore &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("AddFolderDialog"));
    setWindowTitle(QStringLiteral("Search for and add MP3 files to the archive"));
    // The parent is passed in rather than captured, so a replacement needs nothing from the
    // dialog. getExistingDirectory returns an empty string when the user backs out.
    chooseFolder = [](QWidget *owner, const QString &start) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select a folder for Kolvane to look in"), start,
                                                 QFileDialog::ShowDirsOnly);
    };

    m_all = new QRadioButton(QStringLiteral("Search all local drives"), this);
    m_folderRadio = new QRadioButton(QStringLiteral("Search folder(s)"), this);
    m_all->setChecked(true);
    m_edit = new QLineEdit(this);
    // Read-only, so the text can only come from the folder chooser or from the stored SEARCH_PATH.
    m_edit->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_sub = new QCheckBox(QStringLiteral("Look in subfolders"), this);
    m_sub->setToolTip(QStringLiteral("Scans all subdirectories as well"));
    m_sub->setStatusTip(QStringLiteral("Scans all subdirectories as well"));
    m_sub->setChecked(true);

    auto *where = new QGroupBox(this);
    auto *whereLayout = new QGridLayout(where);
    whereLayout->addWidget(m_all, 0, 0, 1, 3);
    whereLayout->addWidget(m_folderRadio, 1, 0, 1, 3);
    whereLayout->addWidget(new QLabel(QStringLiteral("Selected folder"), where), 2, 0);
    whereLayout->addWidget(m_edit, 2, 1);
    whereLayout->addWidget(m_browse, 2, 2);
    whereLayout->addWidget(m_sub, 3, 1, 1, 2);

    auto *formats = new QGroupBox(QStringLiteral(" Select formats to accept"), this);
    auto *formatsLayout = new QVBoxLayout(formats);
    // The order of these captions sets the indexes that kFormatKeys, masks() and formatBox() rely
    // on.
    for (const char *caption : {"All formats", "MP3", "Ogg Vorbis", "Monkey's Audio", "Wav"}) {
        auto *box = new QCheckBox(QString::fromLatin1(caption), formats);
        formatsLayout->addWidget(box);
        m_formats.append(box);
        connect(box, &QCheckBox::toggled, this, &AddFolderDialog::updateEnabling);
    }

    m_search = new QPushButton(QStringLiteral("&Search"), this);
    m_search->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 5); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_search);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addWidget(formats);
    layout->addLayout(buttons);

    connect(m_all, &QRadioButton::toggled, this, &AddFolderDialog::updateEnabling);
    connect(m_folderRadio, &QRadioButton::toggled, this, &AddFolderDialog::updateEnabling);
    // An empty result means the chooser was cancelled; the folder picked earlier then stays.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder(this, m_edit->text());
        if (!chosen.isEmpty())
            m_edit->setText(chosen);
    });
    connect(m_search, &QPushButton::clicked, this, &AddFolderDialog::searchClicked);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_mode = Cancelled;
        reject();
    });

    restoreChoices();
}

// Runs once, from the constructor, after the signals are connected. Search type 0 selects all
// drives and any other number the folder search; checking one radio button unchecks its neighbour.
void AddFolderDialog::restoreChoices()
{
    // The stored choices; an absent value leaves the control as it is.
    if (const std::optional<int> type = m_settings.readInt(QStringLiteral("ADDFILES_SEARCHTYPE")))
        (*type == 0 ? m_all : m_folderRadio)->setChecked(true);
    if (const std::optional<int> sub = m_settings.readInt(QStringLiteral("ADDFILES_INCLUDE_SUB")))
        m_sub->setChecked(*sub == 1);
    restoreFormats();
}

// Unlike the other choices, an absent format value unchecks its box, because an empty optional
// never equals 1. With only the MP3 key stored as 1, box 1 is checked and the other four are not.
// If all five are stored as 0, nothing is checked, since the first-run default needs all five to
// be absent.
void AddFolderDialog::restoreFormats()
{
    bool anyStored = false;
    for (int i = 0; i < 5; ++i) {
        const std::optional<int> v = m_settings.readInt(key(kFormatKeys[i]));
        anyStored = anyStored || v.has_value();
        m_formats[i]->setChecked(v == 1);
    }
    // A first run accepts every format, so that the first scan finds files.
    if (!anyStored)
        m_formats[0]->setChecked(true);
}

int AddFolderDialog::run()
{
    // Esc closes the dialog without touching m_mode, so it has to start as Cancelled or the mode
    // of the previous showing would be returned.
    m_mode = Cancelled;
    // Read again at every showing: the preferences change them too.
    restoreFormats();
    // Needed even after restoreFormats(): toggled is emitted only when a box really changes.
    updateEnabling();
    m_edit->setText(m_settings.readRegString(QStringLiteral("SEARCH_PATH")));
    exec();
    return m_mode;
}

void AddFolderDialog::updateEnabling()
{
    const bool folder = m_folderRadio->isChecked();
    m_edit->setEnabled(folder);
    m_sub->setEnabled(folder);
    m_browse->setEnabled(folder);
    // value(0) yields null while the list is still empty, which keeps the index access behind it
    // valid.
    const bool all = m_formats.value(0) && m_formats[0]->isChecked();
    for (int i = 1; i < m_formats.size(); ++i)
        m_formats[i]->setEnabled(!all);
}

// The only place that accepts the dialog. A folder search without a folder shows a hint and leaves
// the dialog open.
void AddFolderDialog::searchClicked()
{
    if (m_folderRadio->isChecked()) {
        if (m_edit->text().isEmpty()) {
            QMessageBox::information(this, windowTitle(),
                                     QStringLiteral("You have to choose a folder first. Press the \"Browse\" button."));
            return;
        }
        // Mode 1 stands both for one folder without its subfolders and for all drives; allDrives()
        // tells the two apart.
        m_mode = m_sub->isChecked() ? FolderWithSubfolders : FlatOrAllDrives;
        m_folder = m_edit->text();
        accept();
        // accept() only asks the modal loop to end, so this write is finished before run()
        // returns.
        m_settings.writeRegString(QStringLiteral("SEARCH_PATH"), m_folder);
        return;
    }
    m_mode = FlatOrAllDrives;
    accept();
}

bool AddFolderDialog::allDrives() const
{
    return m_all->isChecked();
}

bool AddFolderDialog::subfolders() const
{
    return m_sub->isChecked();
}

// "All formats" wins over the single boxes, which may still be checked while disabled. Otherwise
// the flags of the checked boxes are ORed together: with MP3 and Wav checked, i = 0 and i = 3 add
// Mp3 and Wav. With no box checked, 0 is passed on.
QStringList AddFolderDialog::masks() const
{
    if (m_formats[0]->isChecked())
        return masksOfFormats(int(AddFormat::All));
    const AddFormat single[] = {AddFormat::Mp3, AddFormat::Ogg, AddFormat::Monkey, AddFormat::Wav};
    int formats = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_formats[i + 1]->isChecked())
            formats |= int(single[i]);
    }
    return masksOfFormats(formats);
}

// Writes seven values in one call, in the form restoreChoices() and restoreFormats() read back.
// Single formats are stored as checked even while "All formats" disables them, so they return once
// it is unchecked.
void AddFolderDialog::storeChoices()
{
    QList<SettingValue> values = {{QStringLiteral("ADDFILES_SEARCHTYPE"), m_all->isChecked() ? 0 : 1},
                                  {QStringLiteral("ADDFILES_INCLUDE_SUB"), m_sub->isChecked() ? 1 : 0}};
    for (int i = 0; i < 5; ++i)
        values.append({key(kFormatKeys[i]), m_formats[i]->isChecked() ? 1 : 0});
    m_settings.writeValues(values, QString());
}

} // namespace kolvane::gui
