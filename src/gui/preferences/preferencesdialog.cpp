/*
 * Builds the preferences dialog and moves values between the settings store and its widgets. run()
 * refills the widgets from the store, shows the first page and blocks; accept() collects their
 * state and writes it in one call, while Cancel writes nothing. The tree drives the page stack by
 * name: an item's text is the key of its page, so the names must be unique. Field widths follow a
 * path of their own: they come from the services' callbacks and a change is carried out at once,
 * so Cancel does not take it back.
 */
#include "preferences/preferencesdialog.h"

#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "fileops/filenamecheck.h"
#include "preferences/fieldsizedialog.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// Ties a caption on the field size page to its archive column. The caption is also the key of the
// width labels and the stem of the object names, so each must occur once.
struct FieldRow {
    const char *caption;
    const char *column;
};

constexpr FieldRow kFieldRows[] = {
    {"Artist", "dArtist"},     {"Album", "dAlbum"}, {"Comment", "dComment"},
    {"Composer", "dComposer"}, {"Title", "dTitle"}, {"Label", "dDriveLabel"},
};

// Answers with an empty name for a caption that isn't in the table, which changeFieldSize() takes
// as nothing to do. "Label", for instance, gives dDriveLabel.
QString columnOfCaption(const QString &caption)
{
    for (const FieldRow &row : kFieldRows) {
        if (caption == QLatin1String(row.caption))
            return QString::fromLatin1(row.column);
    }
    return {};
}

// The formats a scan can look for, with the settings the add dialog keeps its choice in.
struct ScanFormat {
    const char *caption;
    const char *objectName;
    QLatin1String key;
};

// The order is shared: box i in m_scanFormats, flag i in m_scanFormatsShown and entry i here are
// the same format. Reading and writing the settings rely on that, so the boxes must be created by
// walking this table.
constexpr ScanFormat kScanFormats[] = {
    {"MP3 (.mp3)", "ScanMp3Box", keys::ADD_FILES_FORMATS_MP3},
    {"Ogg Vorbis (.ogg)", "ScanOggBox", keys::ADD_FILES_FORMATS_OGG},
    {"Monkey's Audio (.ape, .mac)", "ScanMonkeyBox", keys::ADD_FILES_FORMATS_MONKEY},
    {"WAV (.wav)", "ScanWaveBox", keys::ADD_FILES_FORMATS_WAVE},
};

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

PreferencesDialog::PreferencesDialog(PreferencesServices services, QWidget *parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_tree(new QTreeWidget(this)),
      m_pages(new QStackedWidget(this)),
      m_emptyPage(new QWidget(this)),
      m_fieldSize(new FieldSizeDialog(this))
{
    setObjectName(QStringLiteral("PreferencesDialog"));
    setWindowTitle(QStringLiteral("Preferences"));
    setProperty("helpContext", kHelpContext);
    m_tree->setObjectName(QStringLiteral("PageTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setMinimumWidth(150);
    m_tree->setMaximumWidth(190);
    m_pages->setObjectName(QStringLiteral("PageArea"));
    // The stack starts on this blank page. It is also what treeSelectionChanged() falls back on
    // for an item without a page, and currentPageName() reports it as an empty name.
    m_pages->addWidget(m_emptyPage);

    addPage(QStringLiteral("General"), buildGeneralPage());
    addPage(QStringLiteral("Confirmations"), buildConfirmationsPage());
    // Made by hand, because the three format pages below hang from this item and its own page is
    // built after them. That page is registered further down without addPage(), which would add a
    // second "Formats" item to the tree.
    auto *formats = new QTreeWidgetItem(m_tree, {QStringLiteral("Formats")});
    addPage(QStringLiteral("MP3"),
            buildFormatPage({QStringLiteral("ID3 V2 (recommended)"), QStringLiteral("ID3 V1")}, {}, m_mp3Tag), formats);
    addPage(QStringLiteral("Ogg Vorbis"),
            buildFormatPage({QStringLiteral("OGG TAG (recommended)"), QStringLiteral("ID3 V2")},
                            QStringLiteral("Note that some audio players can't handle Ogg files with "
                                           "Id3v2 tags."),
                            m_oggTag),
            formats);
    addPage(QStringLiteral("Monkey's Audio"),
            buildFormatPage({QStringLiteral("APE 1.0"), QStringLiteral("ID3 V1"), QStringLiteral("ID3 V2")}, {},
                            m_macTag),
            formats);
    QWidget *formatsPage = buildScanFormatsPage();
    formatsPage->setObjectName(QStringLiteral("Formats"));
    m_pages->addWidget(formatsPage);
    m_pageByName.insert(QStringLiteral("Formats"), formatsPage);
    m_mp3Tag->setObjectName(QStringLiteral("Mp3TagCombo"));
    m_oggTag->setObjectName(QStringLiteral("OggTagCombo"));
    m_macTag->setObjectName(QStringLiteral("MacTagCombo"));
    addPage(QStringLiteral("File Organizer"), buildOrganizerPage());
    addPage(QStringLiteral("Player"), buildPlayerPage());
    addPage(QStringLiteral("Adjust field sizes"), buildFieldSizePage());
    m_tree->expandAll();
    // Connected once the tree and the page map are complete, so filling the tree can't reach the
    // slot.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &PreferencesDialog::treeSelectionChanged);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("HelpButton"));
    // accept() is the override that writes the settings; rejecting goes straight to QDialog and
    // writes nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    resize(620, 400);
}

// Adds one tree item and one page under the same name. The item is owned by its parent item or by
// the tree, the page by the stack, and the object name set here is what currentPageName() returns.
// Items appear in the order of the calls.
void PreferencesDialog::addPage(const QString &name, QWidget *page, QTreeWidgetItem *parentItem)
{
    if (parentItem)
        new QTreeWidgetItem(parentItem, {name});
    else
        new QTreeWidgetItem(m_tree, {name});
    page->setObjectName(name);
    m_pages->addWidget(page);
    m_pageByName.insert(name, page);
}

QWidget *PreferencesDialog::buildGeneralPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_refreshPickLists =
        new QCheckBox(QStringLiteral("Refresh search \"pick lists\" after changes have been made to the archive."),
                      page);
    m_refreshPickLists->setObjectName(QStringLiteral("RefreshPickListsBox"));
    layout->addWidget(m_refreshPickLists);
    layout->addWidget(wrappedLabel(QStringLiteral(" (On slow computers and/or on computers with a huge archive, you "
                                                  "can turn this off to speed things up in the search window)."),
                                   page));
    m_browseAtStartup = new QCheckBox(QStringLiteral("Open the \"Browse\" window automatically at startup."), page);
    m_browseAtStartup->setObjectName(QStringLiteral("BrowseAtStartupBox"));
    layout->addSpacing(12);
    layout->addWidget(m_browseAtStartup);
    layout->addStretch(1);
    return page;
}

QWidget *PreferencesDialog::buildConfirmationsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto box = [page, layout](const QString &text, const QString &name) {
        auto *b = new QCheckBox(text, page);
        b->setObjectName(name);
        layout->addWidget(b);
        return b;
    };
    m_confirmDelete = box(QStringLiteral("Confirm delete items from archive"), QStringLiteral("ConfirmDeleteBox"));
    m_confirmDeleteInCollections = box(QStringLiteral("Confirm delete items from collections"),
                                       QStringLiteral("ConfirmDeleteInCollectionsBox"));
    m_confirmModifyTags = box(QStringLiteral("Confirm modify tags"), QStringLiteral("ConfirmModifyTagsBox"));
    m_confirmRename = box(QStringLiteral("Confirm rename files"), QStringLiteral("ConfirmRenameBox"));
    m_confirmOrganize = box(QStringLiteral("Confirm organize files"), QStringLiteral("ConfirmOrganizeBox"));
    layout->addStretch(1);
    return page;
}

// The position of an item is the value stored for the setting, so the order of `items` must not
// change: with "APE 1.0", "ID3 V1", "ID3 V2" the last one is kept as 2.
QWidget *PreferencesDialog::buildFormatPage(const QStringList &items, const QString &note, QComboBox *&combo)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("Preferred tag"), page);
    combo = new QComboBox(page);
    combo->addItems(items);
    label->setBuddy(combo);
    layout->addWidget(label);
    layout->addWidget(combo);
    if (!note.isEmpty())
        layout->addWidget(wrappedLabel(note, page));
    layout->addStretch(1);
    return page;
}

QWidget *PreferencesDialog::buildScanFormatsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(QStringLiteral("The formats Kolvane reads. Searching for files to add looks for "
                                                  "the ticked ones:"),
                                   page));
    for (const ScanFormat &format : kScanFormats) {
        auto *box = new QCheckBox(QString::fromLatin1(format.caption), page);
        box->setObjectName(QString::fromLatin1(format.objectName));
        layout->addWidget(box);
        m_scanFormats.append(box);
    }
    layout->addStretch(1);
    return page;
}

QWidget *PreferencesDialog::buildOrganizerPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_repairNames = new QCheckBox(QStringLiteral("Replace/ delete characters not legal for filenames. Otherwise file "
                                                 "operations will be ignored for filenames with illegal characters."),
                                  page);
    m_repairNames->setObjectName(QStringLiteral("RepairNamesBox"));
    // A long check box text does not wrap: a box without text beside a wrapped label does.
    auto *boxRow = new QHBoxLayout;
    auto *boxText = wrappedLabel(m_repairNames->text(), page);
    // The text was only lent to the box so that the label could take it over. The accessible name
    // keeps it for screen readers, which would otherwise find a box without a name.
    m_repairNames->setText(QString());
    m_repairNames->setAccessibleName(boxText->text());
    boxText->setBuddy(m_repairNames);
    boxRow->addWidget(m_repairNames, 0, Qt::AlignTop);
    boxRow->addWidget(boxText, 1);
    layout->addLayout(boxRow);

    // Both radio buttons are children of the same page, and Qt makes such siblings exclude each
    // other without a button group; the separate row layouts don't change that.
    m_replace = new QRadioButton(QStringLiteral("Replace illegal characters with"), page);
    m_replace->setObjectName(QStringLiteral("ReplaceRadio"));
    m_replaceWith = new QComboBox(page);
    m_replaceWith->setObjectName(QStringLiteral("ReplaceWithCombo"));
    m_replaceWith->setEditable(true);
    m_replaceWith->addItems({QStringLiteral("-"), QStringLiteral("_"), QStringLiteral(" ")});
    // lineEdit() is null until the combo is editable, so setEditable() has to come first. One
    // character is the limit because a single replacement is stored.
    m_replaceWith->lineEdit()->setMaxLength(1);
    m_replaceWith->setMaximumWidth(60);
    m_delete = new QRadioButton(QStringLiteral("Delete illegal characters"), page);
    m_delete->setObjectName(QStringLiteral("DeleteRadio"));
    auto *replaceRow = new QHBoxLayout;
    replaceRow->addSpacing(20);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceWith);
    replaceRow->addStretch(1);
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addSpacing(20);
    deleteRow->addWidget(m_delete);
    deleteRow->addStretch(1);
    layout->addLayout(replaceRow);
    layout->addLayout(deleteRow);
    layout->addStretch(1);
    connect(m_repairNames, &QCheckBox::toggled, this, &PreferencesDialog::updateEnabling);
    // Watching one radio button is enough: choosing Delete unchecks Replace, which toggles it as
    // well.
    connect(m_replace, &QRadioButton::toggled, this, &PreferencesDialog::updateEnabling);
    return page;
}

QWidget *PreferencesDialog::buildPlayerPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("Enqueue command (%f for the file):"), page);
    m_enqueueCommand = new QLineEdit(page);
    m_enqueueCommand->setObjectName(QStringLiteral("EnqueueCommandEdit"));
    // Shown only while the field is empty and not part of its text, so a field left empty is
    // stored as empty, not as this example.
    m_enqueueCommand->setPlaceholderText(QStringLiteral("audacious --enqueue %f"));
    label->setBuddy(m_enqueueCommand);
    layout->addWidget(label);
    layout->addWidget(m_enqueueCommand);
    layout->addWidget(wrappedLabel(QStringLiteral("The command that adds a file to your player's play queue. Without "
                                                  "%f the file is added at the end. Leave it empty to use the first "
                                                  "installed of audacious, vlc, rhythmbox-client, qmmp and "
                                                  "clementine."),
                                   page));
    layout->addStretch(1);
    return page;
}

QWidget *PreferencesDialog::buildFieldSizePage()
{
    auto *page = new QWidget(this);
    auto *outer = new QHBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Change field size"), page);
    auto *grid = new QGridLayout(group);
    int row = 0;
    for (const FieldRow &field : kFieldRows) {
        const QString caption = QString::fromLatin1(field.caption);
        auto *width = new QLabel(group);
        width->setObjectName(caption + QStringLiteral("Width"));
        width->setFrameShape(QFrame::StyledPanel);
        width->setMinimumWidth(48);
        width->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *change = new QPushButton(QStringLiteral("change..."), group);
        change->setObjectName(caption + QStringLiteral("ChangeButton"));
        change->setAccessibleName(QStringLiteral("change %1").arg(caption));
        // The caption is captured by value, since the loop variable is gone when the button is
        // clicked.
        connect(change, &QPushButton::clicked, this, [this, caption] { changeFieldSize(caption); });
        grid->addWidget(new QLabel(caption, group), row, 0);
        grid->addWidget(width, row, 1);
        grid->addWidget(change, row, 2);
        m_widthLabels.insert(caption, width);
        ++row;
    }
    // `row` is now one past the last field, 6 for the six entries. This empty row takes the spare
    // height and keeps the fields together at the top.
    grid->setRowStretch(row, 1);
    outer->addWidget(group);
    const QString note = QStringLiteral(
        "Set the field size to the maximum \nsize you need. Be aware of that \na greater "
        "value means slower \nperformance and a bigger \ndatabase file.\n\nAfter "
        "changing fieldsize for one \nor more fields, it may be a good \nidea to "
        "re-read tags (from the \nmenu select Tools | \nMaintenance | Re-read tags).");
    auto *noteLabel = new QLabel(note, page);
    noteLabel->setObjectName(QStringLiteral("FieldSizeNote"));
    noteLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    outer->addWidget(noteLabel);
    return page;
}

QStringList PreferencesDialog::pageNames() const
{
    QStringList names;
    // Walks the tree parent first, so the format pages come right after "Formats": General,
    // Confirmations, Formats, MP3 and so on.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        names << (*it)->text(0);
    return names;
}

QString PreferencesDialog::currentPageName() const
{
    QWidget *page = m_pages->currentWidget();
    return page == m_emptyPage ? QString() : page->objectName();
}

void PreferencesDialog::treeSelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    if (selected.isEmpty()) {
        // Selecting the first item brings the signal back here with a selection, and that call
        // changes the page. This way the tree isn't left without a marked page.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        return;
    }
    m_pages->setCurrentWidget(m_pageByName.value(selected.first()->text(0), m_emptyPage));
}

void PreferencesDialog::updateEnabling()
{
    // Only the enabling changes here; the choices stay as they are and accept() stores them even
    // when they are greyed out. The combo needs both conditions: repairing on and Replace chosen.
    const bool repair = m_repairNames->isChecked();
    m_replace->setEnabled(repair);
    m_delete->setEnabled(repair);
    m_replaceWith->setEnabled(repair && m_replace->isChecked());
}

void PreferencesDialog::fillFromSettings()
{
    const SettingsStore &store = *m_services.store;
    // Flags that are on unless stored as something other than 1.
    auto onUnlessOff = [&store](QLatin1String key) { return store.readIntOr(key, 1) == 1; };
    m_confirmDelete->setChecked(onUnlessOff(keys::CONFIRM_DELETE));
    m_confirmDeleteInCollections->setChecked(onUnlessOff(keys::CONFIRM_DELETE_IF_IN_COLLECTIONS));
    m_confirmModifyTags->setChecked(onUnlessOff(keys::CONFIRM_MASS_UPDATE));
    m_confirmRename->setChecked(onUnlessOff(keys::CONFIRM_RENAME_FILES));
    m_confirmOrganize->setChecked(onUnlessOff(keys::CONFIRM_ORGANIZE_FILES));
    m_refreshPickLists->setChecked(onUnlessOff(keys::SEARCH_REFRESH_PICKLISTS));
    m_browseAtStartup->setChecked(store.readIntOr(keys::BROWSE_WINDOW_STARTUP, 0) == 1);
    auto chooseIndex = [&store](QComboBox *combo, QLatin1String key) {
        // An index outside the combo's items falls back to the first one. With the three Monkey's
        // Audio items a stored 2 selects "ID3 V2", while 3 or -1 selects "APE 1.0".
        const int index = store.readIntOr(key, 0);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
    };
    chooseIndex(m_mp3Tag, keys::MP3_PRIMARY_TAG);
    chooseIndex(m_oggTag, keys::OGG_USE_ID3);
    chooseIndex(m_macTag, keys::MAC_PRIMARY_TAG);
    m_repairNames->setChecked(store.readIntOr(keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, 0) == 1);
    const bool deleteIllegal = store.readIntOr(keys::DISKORG_DELETE_ILLEGAL_CHARACTERS, 0) == 1;
    // Both calls are needed. Qt ignores unchecking the checked button of an exclusive pair, so the
    // call that passes true does the switching: when deleting was stored, the first has no effect
    // and the second clears Replace.
    m_replace->setChecked(!deleteIllegal);
    m_delete->setChecked(deleteIllegal);
    const QString stored = store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER);
    // Longer stored text is cut to its first character, and an empty one shows as a space.
    m_replaceWith->setEditText(stored.isEmpty() ? QStringLiteral(" ") : stored.left(1));
    m_enqueueCommand->setText(store.readRegString(keys::PLAYER_ENQUEUE_COMMAND));
    // As the add dialog shows them: "All formats" ticks every format, and so does a profile that
    // never chose.
    const std::optional<int> all = store.readInt(keys::ADD_FILES_FORMATS_ALL);
    // Tells a profile with no stored choice from one where everything was unticked. With nothing
    // stored all four are ticked; with "All formats" at 0, MP3 at 1 and the rest at 0 only MP3 is;
    // with five zeros none is.
    bool anyStored = all.has_value();
    QList<std::optional<int>> single;
    for (const ScanFormat &format : kScanFormats) {
        single.append(store.readInt(format.key));
        anyStored = anyStored || single.last().has_value();
    }
    // What is shown is remembered, so accept() can tell a choice made here from the one that was
    // read.
    m_scanFormatsShown.clear();
    for (qsizetype i = 0; i < m_scanFormats.size(); ++i) {
        const bool ticked = !anyStored || all == 1 || single[i] == 1;
        m_scanFormats[i]->setChecked(ticked);
        m_scanFormatsShown.append(ticked);
    }

    const ColumnWidths widths = m_services.widths ? m_services.widths() : ColumnWidths{};
    for (const FieldRow &field : kFieldRows)
        m_widthLabels.value(QString::fromLatin1(field.caption))
            ->setText(QString::number(widths.widthOf(QString::fromLatin1(field.column))));
}

bool PreferencesDialog::run()
{
    // Cleared for each showing, since the dialog object is reused. Only accept() sets it, so
    // Cancel, Esc and the close button all return false.
    m_ok = false;
    fillFromSettings();
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    // Set directly too, as the tree reports no selection change when its first item was already
    // selected.
    m_pages->setCurrentWidget(m_pageByName.value(QStringLiteral("General")));
    // The toggled signals fire only on a change, so the enabling is brought in line here even when
    // the stored values match the widgets.
    updateEnabling();
    exec();
    return m_ok;
}

void PreferencesDialog::accept()
{
    // Check boxes are stored as 0 or 1 and combos by index, the forms that fillFromSettings()
    // reads back.
    QList<SettingValue> values{
        {keys::CONFIRM_DELETE, int(m_confirmDelete->isChecked())},
        {keys::CONFIRM_DELETE_IF_IN_COLLECTIONS, int(m_confirmDeleteInCollections->isChecked())},
        {keys::CONFIRM_MASS_UPDATE, int(m_confirmModifyTags->isChecked())},
        {keys::CONFIRM_RENAME_FILES, int(m_confirmRename->isChecked())},
        {keys::CONFIRM_ORGANIZE_FILES, int(m_confirmOrganize->isChecked())},
        {keys::BROWSE_WINDOW_STARTUP, int(m_browseAtStartup->isChecked())},
        {keys::SEARCH_REFRESH_PICKLISTS, int(m_refreshPickLists->isChecked())},
        {keys::OGG_USE_ID3, m_oggTag->currentIndex()},
        {keys::MP3_PRIMARY_TAG, m_mp3Tag->currentIndex()},
        {keys::MAC_PRIMARY_TAG, m_macTag->currentIndex()},
        {keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, int(m_repairNames->isChecked())},
        {keys::DISKORG_DELETE_ILLEGAL_CHARACTERS, m_replace->isChecked() ? 0 : 1},
        {keys::PLAYER_ENQUEUE_COMMAND, m_enqueueCommand->text().trimmed()},
    };
    // The scan choice is written only when changed here; every format ticked is "All formats".
    QList<bool> ticked;
    for (QCheckBox *box : m_scanFormats)
        ticked.append(box->isChecked());
    if (ticked != m_scanFormatsShown) {
        // Once the choice differs, all four flags and "All formats" are written together, so no
        // old flag can contradict them. MP3 and Ogg Vorbis alone give 1, 1, 0, 0 and 0 for "All
        // formats"; all four ticked give 1 for it.
        for (qsizetype i = 0; i < m_scanFormats.size(); ++i)
            values.append({kScanFormats[i].key, int(ticked[i])});
        values.append({keys::ADD_FILES_FORMATS_ALL, int(!ticked.contains(false))});
    }
    // The replacement character is stored only when it may stand in a file name; otherwise the
    // stored one stays.
    const QString replacement = m_replaceWith->currentText();
    if (!replacement.isEmpty() && !isIllegalNameCharacter(replacement.at(0)) && replacement.at(0).isPrint())
        values.append({keys::DISKORG_REPLACE_WITH_CHARACTER, replacement.left(1)});
    m_services.store->writeValues(values, QStringLiteral("Couldn't write the settings (GENERAL KEYS)."));
    m_ok = true;
    QDialog::accept();
}

// Several steps can end the change early: a refusal, Cancel, an unaltered width or a No. The
// refusal is asked for first, so nobody picks a width that can't be applied at the moment. The
// callback that ArchiveCommands supplies checks again before it resizes, because the state may
// have changed while the dialogs waited.
void PreferencesDialog::changeFieldSize(const QString &caption)
{
    const QString column = columnOfCaption(caption);
    if (column.isEmpty())
        return;
    if (m_services.resizeRefusal) {
        const QString refusal = m_services.resizeRefusal();
        if (!refusal.isEmpty()) {
            showInformationBox(this, refusal);
            return;
        }
    }
    const int current = m_services.widths ? m_services.widths().widthOf(column) : ColumnWidths::kMaximum;
    if (!m_fieldSize->run(caption, current))
        return;
    const int width = m_fieldSize->width();
    if (width == current)
        return;
    if (!askYesNo(this, QStringLiteral("The new fieldsize for \"%1\" will be %2. Continue and make the change?")
                            .arg(caption)
                            .arg(width)))
        return;
    // The label follows only a resize that succeeded. For Artist going from 60 to 80, a failure
    // leaves 60 on show.
    if (m_services.resizeColumn && m_services.resizeColumn(column, width))
        m_widthLabels.value(caption)->setText(QString::number(width));
}

QString PreferencesDialog::shownWidth(const QString &caption) const
{
    // value() gives a null pointer for an unknown caption, which is answered with an empty string.
    QLabel *label = m_widthLabels.value(caption);
    return label ? label->text() : QString();
}

} // namespace kolvane::gui
