/*
 * Asks which of the offered folders to search and returns the ones left checked. askFolders
 * rebuilds the check boxes through offer, runs the dialog modally and then reads the boxes back.
 * Each change of a box goes to updateSearchButton, which keeps the two buttons in step with the
 * choice, so an accepted dialog comes with at least one folder.
 */
#include "welcomedialog.h"

#include "common/themeicons.h"
#include "import/allvolumes.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kolvane::gui {

WelcomeDialog::WelcomeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeDialog"));
    setWindowTitle(QStringLiteral("Welcome to Kolvane"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(themeIcon(ThemeIcon::FixedDrive).pixmap(32, 32));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(300);
    m_folderArea = new QWidget(this);
    auto *folders = new QVBoxLayout(m_folderArea);
    folders->setContentsMargins(0, 4, 0, 0);

    m_search = new QPushButton(QStringLiteral("Search"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_search->setDefault(true);

    auto *text = new QVBoxLayout;
    text->addWidget(m_text);
    text->addWidget(m_folderArea);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_search);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(m_search, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Puts the text and buttons into their "nothing found" state, so the dialog is consistent
    // before the first askFolders.
    offer({});
}

QStringList WelcomeDialog::offeredFolders(const PresentVolumes &drives)
{
    // Qt reads XDG_MUSIC_DIR from the user's user-dirs.dirs and falls back to ~/Music.
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::home().filePath(QStringLiteral("Music"));
    return firstRunFolders(drives, music);
}

void WelcomeDialog::offer(const QStringList &folders)
{
    // Deleting a box also takes it out of the folder area's layout; the list is cleared at once
    // because updateSearchButton reads it below.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    for (const QString &folder : folders) {
        auto *box = new QCheckBox(QDir::toNativeSeparators(folder), m_folderArea);
        // The label shows native separators, so the path as it was offered is kept beside it and
        // is what askFolders returns.
        box->setProperty("folder", folder);
        // Checked before the signal is connected, so filling the list does not update the buttons
        // for each box; one call at the end does it.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &WelcomeDialog::updateSearchButton);
        m_folderArea->layout()->addWidget(box);
        m_boxes.append(box);
    }
    m_folderArea->setVisible(!folders.isEmpty());
    m_text->setText(folders.isEmpty()
                        ? QStringLiteral("Kolvane found no music folder and no removable media to search. Add "
                                         "folders to the archive later with \"Search for and add MP3 files to the "
                                         "archive\" in the Archive menu.")
                        : QStringLiteral("Would you like Kolvane to search these folders for audio files?"));
    updateSearchButton();
    adjustSize();
}

void WelcomeDialog::updateSearchButton()
{
    // any_of is false for an empty list too, so with no folders "Search" is disabled and Enter
    // falls to "Cancel".
    const bool any = std::any_of(m_boxes.cbegin(), m_boxes.cend(), [](const QCheckBox *b) { return b->isChecked(); });
    m_search->setEnabled(any);
    m_search->setDefault(any);
    m_cancel->setDefault(!any);
}

QString WelcomeDialog::text() const
{
    return m_text->text();
}

QStringList WelcomeDialog::askFolders(const QStringList &offered)
{
    offer(offered);
    setResult(QDialog::Rejected);
    // Escape and closing the dialog count as a rejection as well, and give the same empty list as
    // "Cancel".
    if (exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QCheckBox *box : m_boxes) {
        if (box->isChecked())
            chosen << box->property("folder").toString();
    }
    return chosen;
}

} // namespace kolvane::gui
