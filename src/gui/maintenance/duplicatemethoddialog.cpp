/*
 * Provides the two dialogs that decide how duplicates are looked for. The first offers a list of
 * methods, where the row number is what is stored in the settings and what methodAt() turns into a
 * method. The second edits a set of fields through five check boxes; its caller fills it with
 * setFields() before showing it and reads fields() after it was accepted. Neither dialog starts a
 * search, which is left to the caller.
 */
#include "maintenance/duplicatemethoddialog.h"

#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {
// The duplicate finder's help page.
constexpr int kHelpContext = 40;
} // namespace

DuplicateMethodDialog::DuplicateMethodDialog(SettingsStore &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("DuplicateMethodDialog"));
    setWindowTitle(QStringLiteral("Find Duplicates"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("MethodList"));
    // The order is bound to the table in methodAt() and to the stored row number, so an entry
    // added or moved here has to be matched there, and a change of order gives remembered choices
    // another meaning.
    m_list->addItems({QStringLiteral("Bit pattern (slow)"), QStringLiteral("Size"),
                      QStringLiteral("Tag - Artist/Title"), QStringLiteral("Tag - Artist/Title/Album"),
                      QStringLiteral("Tag - Custom...")});
    int last = store.readIntOr(keys::LAST_DUPLACTE_SEARCH_METHOD, 0);
    // A stored number outside the list falls back to the first method; with five entries, 5 or -1
    // becomes 0.
    if (last < 0 || last >= m_list->count())
        last = 0;
    m_list->setCurrentRow(last);
    auto *label = new QLabel(QStringLiteral("Method"), this);
    label->setBuddy(m_list);
    auto *search = new QPushButton(QStringLiteral("Search now"), this);
    search->setObjectName(QStringLiteral("SearchNowButton"));
    search->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(search, &QPushButton::clicked, this, &DuplicateMethodDialog::searchNow);
    // A double click on a method counts as choosing it and pressing the search button.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &DuplicateMethodDialog::searchNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(search);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

// Turns a row number into its method, with numbers outside the table clamped to its ends: -1 gives
// Content and 9 gives Custom. The upper bound 4 is the last index of the table and must grow with
// it.
DuplicateMethod DuplicateMethodDialog::methodAt(int index)
{
    static const DuplicateMethod methods[] = {DuplicateMethod::Content, DuplicateMethod::Size,
                                              DuplicateMethod::ArtistTitle, DuplicateMethod::ArtistTitleAlbum,
                                              DuplicateMethod::Custom};
    return methods[qBound(0, index, 4)];
}

void DuplicateMethodDialog::searchNow()
{
    const int row = m_list->currentRow();
    // A current row alone is not enough, because Ctrl+click can deselect the line while it stays
    // current. In that case the dialog stays open after the message.
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected()) {
        showInformationBox(this, QStringLiteral("Select Method first."));
        return;
    }
    // Set only here, so chosen() means something only after the dialog was accepted; before that
    // it gives the first method.
    m_chosen = row;
    m_store.writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, row);
    accept();
}

DuplicateFieldsDialog::DuplicateFieldsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DuplicateFieldsDialog"));
    setWindowTitle(QStringLiteral("Select which fields to evaluate"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Select which fields should be used when searching for duplicates."), this));
    // The position of a name is the box's index, which fields() and setFields() use as a plain
    // number. A change of order must be made in all three places.
    const char *names[] = {"Artist", "Title", "Album", "Track", "File size"};
    for (int i = 0; i < 5; ++i) {
        m_boxes[i] = new QCheckBox(QString::fromLatin1(names[i]), this);
        layout->addWidget(m_boxes[i]);
    }
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
}

DuplicateFields DuplicateFieldsDialog::fields() const
{
    DuplicateFields f;
    f.artist = m_boxes[0]->isChecked();
    f.title = m_boxes[1]->isChecked();
    f.album = m_boxes[2]->isChecked();
    f.track = m_boxes[3]->isChecked();
    f.fileSize = m_boxes[4]->isChecked();
    return f;
}

// Takes the same order as fields(), so a set put in and read back without a click comes out
// unchanged.
void DuplicateFieldsDialog::setFields(const DuplicateFields &f)
{
    m_boxes[0]->setChecked(f.artist);
    m_boxes[1]->setChecked(f.title);
    m_boxes[2]->setChecked(f.album);
    m_boxes[3]->setChecked(f.track);
    m_boxes[4]->setChecked(f.fileSize);
}

} // namespace kolvane::gui
