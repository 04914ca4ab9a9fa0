#pragma once

#include "media/mediarecords.h"
#include "tagedit/tageditorrules.h"
#include "tagedit/tageditservices.h"

#include <QDialog>
#include <QList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kolvane::gui {

// One file the tag editor is opened on: its full path now and its archive row (0: none).
struct TagEditorFile {
    QString path;
    qint32 rowId = 0;
};

// The modal dialog "Tag properties": edits the primary tag of one file (chosen by the settings),
// imports the fields of another tag of the file, removes the file's other tags, and writes the
// fields with "&Update". Opened on several files, "&Previous" and "&Next" walk through them and
// "&Update" goes on to the next file after saving. The dialog never changes the archive: each
// save is reported by tagSaved, and the caller updates the row.
class TagEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TagEditorDialog(TagEditServices services, QWidget *parent = nullptr);

    // The files to walk through and the one shown first.
    void setFiles(const QList<TagEditorFile> &files, int current = 0);
    void setFileName(const QString &path) { setFiles({{path, 0}}); }

    // Loads the file shown first and runs the dialog modally. A single file that does not exist
    // is reported ("File not found (...)") and the dialog does not open (Rejected).
    int run();
    // What run does before the dialog is shown: loads the file shown first. False when the
    // dialog must not open (a single file that does not exist, reported).
    bool prepare();

    // The tag type written by the last successful "&Update", -1 when nothing was written.
    int savedTagType() const { return m_savedTagType; }
    int currentIndex() const { return m_current; }
    const TagEditorRules &rules() const { return m_rules; }
    const PresentTags &presentTags() const { return m_present; }

    // The fields as "&Update" would write them: what the edits show, and for each field the user
    // did not change, the value as read from the file.
    TagFields collectFields() const;

    // The menus of the two tool buttons (for the tests).
    QAction *importAction(int tagType) const;
    QAction *removeAction(int tagType) const;

    // "&Update": writes the fields into the primary tag. False when the write failed (reported).
    bool saveTag();
    // Moves to another file of the selection; unsaved changes are offered for saving first.
    // False when the user stayed.
    bool goTo(int index);

signals:
    // A tag was written: the file at `index` of the list now holds tag `tagType`.
    void tagSaved(int index, int tagType);

private:
    void buildControls();
    // Loads a file of the list: its rules, its present tags and its primary tag's fields.
    // False when the file does not exist (reported).
    bool loadFile(int index);
    void applyRules();
    void refreshMenus();
    void loadFromTag(int tagType, bool importing);
    void showFields(const TagFields &fields, bool importing);
    // What the edits show now.
    TagFields shownFields() const;
    void removeTag(int tagType);
    // Writes the fields into the current file's primary tag; false when that failed (reported).
    bool writeCurrent();
    void updateWalkButtons();
    bool isModified() const;
    void setFieldsEnabled(bool enabled);

    TagEditServices m_services;
    QList<TagEditorFile> m_files;
    int m_current = 0;
    int m_savedTagType = -1;
    bool m_fileMissing = false;
    TagEditorRules m_rules;
    PresentTags m_present;
    TagFields m_read;   // the fields as read from the file (or last written)
    TagFields m_loaded; // what the edits showed after the last load from the file

    QLineEdit *m_fileName = nullptr;
    QLineEdit *m_tagType = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_album = nullptr;
    QSpinBox *m_track = nullptr;
    QLineEdit *m_year = nullptr;
    QComboBox *m_genre = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QLineEdit *m_composer = nullptr;
    QLineEdit *m_copyright = nullptr;
    QLineEdit *m_encoder = nullptr;
    QLineEdit *m_language = nullptr;
    QLineEdit *m_link = nullptr;
    QToolButton *m_importButton = nullptr;
    QToolButton *m_removeButton = nullptr;
    QAction *m_importId3v1 = nullptr;
    QAction *m_importId3v2 = nullptr;
    QAction *m_importOgg = nullptr;
    QAction *m_importApe = nullptr;
    QAction *m_removeId3v1 = nullptr;
    QAction *m_removeId3v2 = nullptr;
    QAction *m_removeApe = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_note = nullptr; // where the fields come from when the file lacks the tag edited
};

} // namespace kolvane::gui
