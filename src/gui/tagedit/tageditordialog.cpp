/*
 * Builds and drives a modal form that edits one tag of an audio file at a time, optionally walking
 * through a list. Loading a file fixes the rules for its tag type first, then detects which tags
 * it holds, then fills the edits, because the later steps depend on the earlier ones. Two
 * snapshots steer saving: the fields as read, and the same fields as the edits show them.
 * Comparing the edits with the second tells what the user changed, and untouched fields are
 * written from the first. Writes and removals go through the archive's journal when there is a
 * connection, and each saved tag is announced by a signal before the form moves on or closes.
 */
#include "tagedit/tageditordialog.h"

#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "media/filerowreader.h"
#include "media/tagfieldwriter.h"
#include "tagedit/tagwritejournal.h"
#include "tags/genres.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace kolvane::gui {

namespace {

constexpr int kHelpContext = 11;
// The largest track number a tag holds (ID3v2 and Ogg comments; ID3v1 and APE refuse above 255).
constexpr int kMaxTrack = 65535;

// The hourglass for the length of a scope.
struct BusyCursor {
    // Qt keeps override cursors on a stack, so each push here needs exactly one pop in the
    // destructor. The scope guard ensures that on early returns too, and copying is deleted
    // because a copy would pop twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A read-only edit has the button-face colour, an editable one the window colour.
void setEditReadOnly(QWidget *edit, bool readOnly)
{
    // Only a line edit gets its read-only state set here; for another kind of widget just the
    // colour below would change.
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->setReadOnly(readOnly);
    QPalette p = edit->palette();
    // The colour is taken from the application's palette and not from the widget's own, which an
    // earlier call may have turned to the button face. This lets the same edit switch back and
    // forth between files.
    p.setColor(QPalette::Base, QApplication::palette().color(readOnly ? QPalette::Button : QPalette::Base));
    edit->setPalette(p);
}

// Runs a tag write with the archive's journal when there is an archive.
template <typename F>
auto journaled(Connection *connection, F &&write)
{
    // The journal object has to outlive the write: it is destroyed only after write() has returned
    // its result. With a null connection the optional stays empty and the write runs without a
    // journal.
    std::optional<JournaledTagWrites> journal;
    if (connection)
        journal.emplace(*connection);
    return write();
}

} // namespace

// Creates the controls only; no file is loaded here. A caller sets the list with setFiles() and
// then calls run() or prepare(), which fills the edits.
TagEditorDialog::TagEditorDialog(TagEditServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("TagEditorDialog"));
    setWindowTitle(QStringLiteral("Tag properties"));
    buildControls();
}

// Creates the widgets once, in the order their pointers are needed: edits, grid, menus, buttons,
// and last the walk state. What depends on the file (read-only fields, visible menu entries,
// enabled buttons) is set later by loadFile().
void TagEditorDialog::buildControls()
{
    // The edits show and take each field whole: the column widths limit only what the archive
    // row stores.
    auto line = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    m_fileName = line("FileNameEdit");
    m_fileName->setReadOnly(true);
    setEditReadOnly(m_fileName, true);
    m_tagType = line("TagTypeEdit");
    m_tagType->setReadOnly(true);
    setEditReadOnly(m_tagType, true);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("TagSourceLabel"));
    m_note->hide();
    m_title = line("TitleEdit");
    m_artist = line("ArtistEdit");
    m_album = line("AlbumEdit");
    m_track = new QSpinBox(this);
    m_track->setObjectName(QStringLiteral("TrackEdit"));
    m_track->setRange(0, kMaxTrack);
    m_year = line("YearEdit");
    m_genre = new QComboBox(this);
    m_genre->setObjectName(QStringLiteral("GenreBox"));
    // showFields() uses the result of tags::genreIndexOf() as an index into this box, so the items
    // must stay in the order of the genre table, with nothing put before them.
    m_genre->addItems(tags::genreNames());
    m_genre->setInsertPolicy(QComboBox::NoInsert);
    m_genre->setMaxVisibleItems(20);
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("CommentEdit"));
    // Tab moves on to the next field as in the line edits, instead of putting a tab character into
    // the comment.
    m_comment->setTabChangesFocus(true);
    // Room for three lines of text plus 12 pixels for the frame and margins: with a line spacing
    // of 16 the height is 16 * 3 + 12 = 60.
    m_comment->setFixedHeight(m_comment->fontMetrics().lineSpacing() * 3 + 12);
    m_composer = line("ComposerEdit");
    m_copyright = line("CopyrightEdit");
    m_encoder = line("EncoderEdit");
    m_language = line("LanguageEdit");
    m_link = line("LinkEdit");

    auto *grid = new QGridLayout;
    int row = 0;
    // The lambda takes the row counter by reference and advances it. Rows laid out by hand between
    // its calls, the note and the track line, must advance it as well, or the next row would land
    // in the same grid cells.
    auto addRow = [&](const char *caption, QWidget *w, QWidget *beside = nullptr) {
        auto *label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(w);
        grid->addWidget(label, row, 0);
        if (beside) {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(beside);
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(w, row, 1);
        }
        ++row;
    };
    addRow("Filename:", m_fileName);
    addRow("Tag type", m_tagType,
           new QLabel(QStringLiteral("(See \"Preferences\" to change preferred tag type)"), this));
    grid->addWidget(m_note, row++, 1);
    addRow("Title:", m_title);
    addRow("Artist:", m_artist);
    addRow("Album:", m_album);
    {
        // Track, year and genre share a line.
        auto *label = new QLabel(QStringLiteral("Track:"), this);
        label->setBuddy(m_track);
        grid->addWidget(label, row, 0);
        auto *h = new QHBoxLayout;
        h->addWidget(m_track);
        auto *yearLabel = new QLabel(QStringLiteral("Year:"), this);
        yearLabel->setBuddy(m_year);
        h->addWidget(yearLabel);
        m_year->setMaximumWidth(80);
        h->addWidget(m_year);
        auto *genreLabel = new QLabel(QStringLiteral("Genre:"), this);
        genreLabel->setBuddy(m_genre);
        h->addWidget(genreLabel);
        h->addWidget(m_genre, 1);
        grid->addLayout(h, row, 1);
        ++row;
    }
    addRow("Comment:", m_comment);
    addRow("Composer:", m_composer);
    addRow("Copyright:", m_copyright);
    addRow("Encoder:", m_encoder);
    addRow("Language:", m_language);
    addRow("Link:", m_link);

    m_importButton = new QToolButton(this);
    m_importButton->setObjectName(QStringLiteral("ImportButton"));
    m_importButton->setText(QStringLiteral("Import from..."));
    m_importButton->setPopupMode(QToolButton::InstantPopup);
    auto *importMenu = new QMenu(m_importButton);
    // Importing only fills the edits from the other tag; the file changes when the user saves. The
    // true passed here keeps the snapshots of the edited tag, so imported values count as changes.
    m_importId3v1 = importMenu->addAction(QStringLiteral("Import from id3v1"), this,
                                          [this] { loadFromTag(TagId3v1, true); });
    m_importId3v2 = importMenu->addAction(QStringLiteral("Import from id3v2"), this,
                                          [this] { loadFromTag(TagId3v2, true); });
    m_importOgg = importMenu->addAction(QStringLiteral("Import from Ogg tag"), this,
                                        [this] { loadFromTag(TagOgg, true); });
    m_importApe = importMenu->addAction(QStringLiteral("Import from Ape 1.0"), this,
                                        [this] { loadFromTag(TagApe, true); });
    m_importButton->setMenu(importMenu);

    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("RemoveTagButton"));
    m_removeButton->setText(QStringLiteral("Remove tag..."));
    m_removeButton->setPopupMode(QToolButton::InstantPopup);
    auto *removeMenu = new QMenu(m_removeButton);
    m_removeId3v1 = removeMenu->addAction(QStringLiteral("Remove Id3v1 tag"), this, [this] { removeTag(TagId3v1); });
    m_removeId3v2 = removeMenu->addAction(QStringLiteral("Remove Id3v2 tag"), this, [this] { removeTag(TagId3v2); });
    m_removeApe = removeMenu->addAction(QStringLiteral("Remove Ape 1.0 tag"), this, [this] { removeTag(TagApe); });
    m_removeButton->setMenu(removeMenu);

    m_update = new QPushButton(QStringLiteral("&Update"), this);
    m_update->setObjectName(QStringLiteral("UpdateButton"));
    // Return in a line edit triggers this button, so it saves and moves on to the next file.
    m_update->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    m_previous = new QPushButton(QStringLiteral("&Previous"), this);
    m_previous->setObjectName(QStringLiteral("PreviousButton"));
    m_previous->setToolTip(QStringLiteral("The previous selected file (Alt+P, Ctrl+Page Up)"));
    m_next = new QPushButton(QStringLiteral("&Next"), this);
    m_next->setObjectName(QStringLiteral("NextButton"));
    m_next->setToolTip(QStringLiteral("The next selected file (Alt+N, Ctrl+Page Down)"));
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("PositionLabel"));
    connect(m_update, &QPushButton::clicked, this, &TagEditorDialog::saveTag);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });
    connect(m_previous, &QPushButton::clicked, this, [this] { goTo(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { goTo(m_current + 1); });
    auto *prevKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    // A shortcut of the dialog fires whatever the state of the button, so the button's own state
    // is checked: hidden with a single file, disabled at the first one.
    connect(prevKey, &QShortcut::activated, this, [this] {
        if (m_previous->isVisible() && m_previous->isEnabled())
            goTo(m_current - 1);
    });
    auto *nextKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(nextKey, &QShortcut::activated, this, [this] {
        if (m_next->isVisible() && m_next->isEnabled())
            goTo(m_current + 1);
    });

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_importButton);
    tools->addWidget(m_removeButton);
    tools->addStretch(1);
    tools->addWidget(m_position);
    tools->addWidget(m_previous);
    tools->addWidget(m_next);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_update);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(tools);
    layout->addLayout(buttons);
    setMinimumWidth(512);
    resize(560, 406);
    // The list is still empty at this point, so this hides the walk buttons and the position label
    // until setFiles() brings more than one file.
    updateWalkButtons();
}

// Stores the list without loading anything; prepare() does the loading.
void TagEditorDialog::setFiles(const QList<TagEditorFile> &files, int current)
{
    m_files = files;
    // An out-of-range start is pulled into the list: 5 in a list of three files becomes 2. The
    // empty list is handled apart because std::clamp needs its upper bound not to be below the
    // lower one, and here it would be -1.
    m_current = files.isEmpty() ? 0 : std::clamp(current, 0, int(files.size()) - 1);
    m_savedTagType = -1;
    updateWalkButtons();
}

bool TagEditorDialog::prepare()
{
    m_savedTagType = -1;
    if (m_files.isEmpty())
        return false;
    // With several files a missing first one does not keep the dialog shut, since the user can
    // still walk on to the others. Only a single missing file gives false.
    return loadFile(m_current) || m_files.size() > 1;
}

// Returns what exec() gives: Accepted once saveTag() has saved the last file of the list, Rejected
// on cancelling or when prepare() refused.
int TagEditorDialog::run()
{
    if (!prepare())
        return Rejected;
    return exec();
}

// Gives null for a type without an import entry, so the result must be checked before use.
QAction *TagEditorDialog::importAction(int tagType) const
{
    switch (tagType) {
    case TagId3v1:
        return m_importId3v1;
    case TagId3v2:
        return m_importId3v2;
    case TagOgg:
        return m_importOgg;
    case TagApe:
        return m_importApe;
    default:
        return nullptr;
    }
}

// There is no entry for removing an Ogg tag, so TagOgg falls to the default and gives null.
QAction *TagEditorDialog::removeAction(int tagType) const
{
    switch (tagType) {
    case TagId3v1:
        return m_removeId3v1;
    case TagId3v2:
        return m_removeId3v2;
    case TagApe:
        return m_removeApe;
    default:
        return nullptr;
    }
}

// The order matters. The rules decide whether the genre box is editable, which showFields() relies
// on, and the detected tags must be known before the menus are refreshed. The missing-file flag is
// set before any fields are loaded, because loadFromTag() checks it. m_current changes even when
// the file turns out to be missing, so the walk can go on from there.
bool TagEditorDialog::loadFile(int index)
{
    m_current = index;
    const QString path = m_files.value(index).path;
    m_rules = tagEditorRules(path, m_services.settings());
    m_tagType->setText(m_rules.tagTypeCaption);
    m_fileName->setText(path);
    applyRules();
    m_present = detectPresentTags(path);
    refreshMenus();
    updateWalkButtons();
    m_fileMissing = !QFileInfo(path).isFile();
    if (m_fileMissing) {
        // The fields stay empty and nothing can be written until another file is chosen.
        loadFromTag(TagNone, false);
        setFieldsEnabled(false);
        showErrorBox(this, QStringLiteral("File not found (") + path + QStringLiteral(")"));
        return false;
    }
    setFieldsEnabled(true);
    // A negative tag type means there is no tag to edit here; such a file skips this branch and
    // gets empty fields from loadFromTag() below.
    if (m_rules.tagType >= 0 && !holdsTag(m_present, m_rules.tagType)) {
        // The file does not hold the tag edited yet: the fields start as the file is read (as its
        // row shows it), and "&Update" writes them all into a new tag.
        TagFields f;
        const int source = readFieldsAsAdded(path, m_services.settings(), f);
        m_tagType->setText(loadedTagName(m_rules.tagType));
        // Passing false makes these values the snapshot, so the file counts as unmodified and
        // walking on asks nothing. Saving still writes them, as writeCurrent() does not ask
        // whether anything changed. The call also hides the note, so the note has to be shown
        // after it.
        showFields(f, false);
        m_note->setText(missingTagNote(m_rules.tagType, source));
        m_note->show();
        return true;
    }
    loadFromTag(m_rules.tagType, false);
    return true;
}

void TagEditorDialog::setFieldsEnabled(bool enabled)
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_title, m_artist, m_album, m_track, m_year, m_genre, m_comment, m_composer,
                                          m_copyright, m_encoder, m_language, m_link, m_importButton, m_removeButton})
        w->setEnabled(enabled);
    // Fields may be enabled while saving is not: without a tag type to write, the update button
    // stays off.
    m_update->setEnabled(enabled && m_rules.tagType >= 0);
}

// Must run after m_rules is set and before the fields are shown. Every state is set both ways,
// since the previous file of the walk may have had other rules.
void TagEditorDialog::applyRules()
{
    setEditReadOnly(m_year, m_rules.yearReadOnly);
    for (QLineEdit *e : {m_composer, m_link, m_language, m_encoder})
        setEditReadOnly(e, m_rules.id3v2OnlyReadOnly);
    setEditReadOnly(m_copyright, m_rules.copyrightReadOnly);
    // ID3v1 holds only the genre table's names: the box offers nothing else.
    m_genre->setEditable(!m_rules.genreFromListOnly);
    // With NoInsert a genre typed by the user is taken as text but not added to the list, which
    // would otherwise grow while walking through files.
    if (m_genre->isEditable())
        m_genre->setInsertPolicy(QComboBox::NoInsert);
}

// Two independent conditions apply: the rules for the file decide which entries appear at all, the
// tags found in it decide which of those can be chosen. Call it again whenever m_rules or
// m_present changes.
void TagEditorDialog::refreshMenus()
{
    m_importId3v1->setVisible(m_rules.importId3v1);
    m_importId3v2->setVisible(m_rules.importId3v2);
    m_importOgg->setVisible(m_rules.importOgg);
    m_importApe->setVisible(m_rules.importApe);
    m_removeId3v1->setVisible(m_rules.removeId3v1);
    m_removeId3v2->setVisible(m_rules.removeId3v2);
    m_removeApe->setVisible(m_rules.removeApe);
    m_importId3v1->setEnabled(m_present.id3v1);
    m_importId3v2->setEnabled(m_present.id3v2);
    m_importOgg->setEnabled(m_present.ogg);
    m_importApe->setEnabled(m_present.ape);
    m_removeId3v1->setEnabled(m_present.id3v1);
    m_removeId3v2->setEnabled(m_present.id3v2);
    m_removeApe->setEnabled(m_present.ape);
}

void TagEditorDialog::loadFromTag(int tagType, bool importing)
{
    TagFields f;
    // For a missing file or a negative type nothing is read, and the default-constructed fields
    // clear the edits.
    if (tagType >= 0 && !m_fileMissing)
        readTagFields(m_files.value(m_current).path, tagType, f); // a missing tag gives empty fields
    // The caption names the tag that will be written, so an import leaves it alone.
    if (!importing && tagType >= 0)
        m_tagType->setText(loadedTagName(tagType));
    showFields(f, importing);
}

// Fills the edits from f. A plain load also makes f the new reference for later comparisons; an
// import must not, or its values would look unchanged and collectFields() would write the old ones
// back.
void TagEditorDialog::showFields(const TagFields &f, bool importing)
{
    if (!importing)
        m_note->hide();
    m_title->setText(f.title);
    m_artist->setText(f.artist);
    m_album->setText(f.album);
    // A track of 70000 is shown as 65535. Both snapshots are kept, so while the box is untouched
    // collectFields() still returns 70000.
    m_track->setValue(std::clamp(f.track, 0, kMaxTrack));
    m_year->setText(f.year);
    // The text can be set only on an editable box, so a list-only box is set by index. A negative
    // index leaves it without a selection, which shownFields() reads back as an empty genre.
    if (m_rules.genreFromListOnly)
        m_genre->setCurrentIndex(tags::genreIndexOf(f.genre));
    else
        m_genre->setEditText(f.genre);
    m_comment->setPlainText(f.comment);
    m_composer->setText(f.composer);
    m_copyright->setText(f.copyright);
    m_encoder->setText(f.encoder);
    m_language->setText(f.language);
    m_link->setText(f.link);
    if (!importing) {
        m_read = f;
        // Read back from the widgets rather than copied from f, because they may alter a value: a
        // comment with CR LF line ends comes back with LF alone. Comparing the edits with f would
        // then report a change the user never made.
        m_loaded = shownFields();
    }
}

TagFields TagEditorDialog::collectFields() const
{
    // A field the user did not touch is written back exactly as it was read, whatever the edit
    // made of it (a memo's line ends, a genre outside the list, a track beyond the box).
    const TagFields shown = shownFields();
    TagFields f = shown;
    // Compares field by field what is shown now with what was shown after loading. If the title
    // went from "A" to "B" it is written as "B", while an untouched comment gets its original line
    // ends back from m_read.
    for (const tags::FieldInfo &field : tags::fieldTable()) {
        if (shown.value(field.field) == m_loaded.value(field.field))
            f.copyValue(field.field, m_read);
    }
    return f;
}

TagFields TagEditorDialog::shownFields() const
{
    TagFields f;
    f.title = m_title->text();
    f.artist = m_artist->text();
    f.album = m_album->text();
    f.comment = m_comment->toPlainText();
    f.composer = m_composer->text();
    f.copyright = m_copyright->text();
    f.encoder = m_encoder->text();
    f.language = m_language->text();
    f.link = m_link->text();
    f.year = m_year->text();
    f.track = m_track->value();
    // In both modes the genre is the visible text; a list-only box without a selection gives an
    // empty string.
    if (m_genre->isEditable())
        f.genre = m_genre->currentText();
    else
        f.genre = m_genre->currentIndex() >= 0 ? m_genre->currentText() : QString();
    return f;
}

bool TagEditorDialog::isModified() const
{
    // Compares with m_loaded, not m_read, so that changes made by the widgets themselves do not
    // count. A missing file is never modified, so leaving it asks no question.
    return !m_fileMissing && shownFields() != m_loaded;
}

// Saves without moving to another file, so both saveTag() and goTo() can build on it. On failure
// the edits and both snapshots stay as they were, and the user can correct the fields and try
// again.
bool TagEditorDialog::writeCurrent()
{
    if (m_fileMissing || m_rules.tagType < 0)
        return false;
    const QString path = m_files.value(m_current).path;
    const TagFields fields = collectFields();
    // A number the tag cannot hold is refused rather than wrapped (300 would become 44).
    const QString limit = trackLimitError(m_rules.tagType, fields.track);
    if (!limit.isEmpty()) {
        showErrorBox(this, limit);
        return false;
    }
    QString error;
    bool written = false;
    {
        // The inner scope ends before the error box opens, so the box appears with the normal
        // cursor.
        BusyCursor busy;
        written = journaled(m_services.connection, [&] {
            return writeTagFields(path, m_rules.tagType, fields, QStringList{}, ReadFirst::Yes, &error);
        });
    }
    if (!written) {
        showErrorBox(this, QStringLiteral("Couldn't write to file (maybe the file is in use or it is read only?)"),
                     error);
        return false;
    }
    m_savedTagType = m_rules.tagType;
    // The written values become the new reference, so the file counts as unmodified again and a
    // second save starts from what it now holds.
    m_read = fields;
    m_loaded = shownFields();
    m_note->hide(); // the file holds the tag now
    // Emitted while m_current still points to the saved file; the callers load the next one or
    // close only after this returns.
    emit tagSaved(m_current, m_rules.tagType);
    return true;
}

bool TagEditorDialog::saveTag()
{
    if (!writeCurrent())
        return false;
    // With three files, saving index 0 loads index 1, and saving index 2 finds 3 < 3 false and
    // closes the dialog with Accepted. If the next file is missing, loadFile() reports that, but
    // the result here is still true because the save itself succeeded.
    if (m_current + 1 < m_files.size())
        loadFile(m_current + 1); // walking through a selection: on to the next file
    else
        accept();
    return true;
}

// Also false for an index outside the list or the current one, so callers may pass m_current - 1
// or + 1 unchecked.
bool TagEditorDialog::goTo(int index)
{
    if (index < 0 || index >= m_files.size() || index == m_current)
        return false;
    if (isModified()) {
        const auto answer =
            QMessageBox::question(this, QStringLiteral("Kolvane"), QStringLiteral("Save the changes to this file?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Yes uses writeCurrent() and not saveTag(), which would itself move to the next file or
        // close the dialog. A failed write keeps the user on this file with the edits intact.
        // After No the edits are simply overwritten by the load below.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !writeCurrent()))
            return false;
    }
    loadFile(index);
    return true;
}

void TagEditorDialog::removeTag(int tagType)
{
    // An empty confirm function means the removal runs without asking.
    if (m_services.confirm && !m_services.confirm(confirmDeleteTag()))
        return;
    const QString path = m_files.value(m_current).path;
    {
        BusyCursor busy;
        // A removal that fails leaves the tag in place; the menus show what the file holds.
        journaled(m_services.connection, [&] { return removeTagFromFile(path, tagType); });
    }
    // Removing the edited tag reloads its fields, which also renews the snapshots and drops
    // unsaved edits; otherwise untouched fields would be written back from the values read before.
    // Removing another tag leaves the edits alone.
    if (tagType == m_rules.tagType)
        loadFromTag(tagType, false);
    // Detected anew from the file rather than by clearing one flag, so the menus are right whether
    // or not the removal worked.
    m_present = detectPresentTags(path);
    refreshMenus();
}

void TagEditorDialog::updateWalkButtons()
{
    // Needs m_files and m_current up to date, so it is called after each change of either. The
    // position counts from 1: index 0 of three files reads "File 1 of 3", with the previous button
    // disabled.
    const bool walking = m_files.size() > 1;
    m_previous->setVisible(walking);
    m_next->setVisible(walking);
    m_position->setVisible(walking);
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_files.size());
    m_position->setText(QStringLiteral("File %1 of %2").arg(m_current + 1).arg(m_files.size()));
}

} // namespace kolvane::gui
