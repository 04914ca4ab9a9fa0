#pragma once

#include "archive/columnwidths.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

class FieldSizeDialog;

// What the preferences change beside the settings file.
struct PreferencesServices {
    SettingsStore *store = nullptr;
    // The main window's widths of the six resizable columns.
    std::function<ColumnWidths()> widths;
    // Why a column cannot be resized now (empty: it can).
    std::function<QString()> resizeRefusal;
    // Resizes a column of the archive and keeps the new width in the main window; false when it
    // was not changed (the reason has been shown).
    std::function<bool(const QString &column, int width)> resizeColumn;
};

// The dialog "Preferences": a tree of page names on the left, the chosen page on the right,
// "&Ok", "&Cancel" and "&Help" below. The pages are filled from the settings at every showing
// and written only by "&Ok"; a column width is changed at once, behind its own question.
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PreferencesDialog(PreferencesServices services, QWidget *parent = nullptr);

    // Fills the pages, shows "General" and runs the dialog; true when closed with "&Ok".
    bool run();

    // The page names of the tree, in order.
    QStringList pageNames() const;
    QString currentPageName() const;

    // "change..." of a field-size row, by its caption ("Artist", "Album", ...).
    void changeFieldSize(const QString &caption);
    QString shownWidth(const QString &caption) const;
    FieldSizeDialog *fieldSizeDialog() const { return m_fieldSize; }

    static constexpr int kHelpContext = 23;

protected:
    void accept() override;

private:
    QWidget *buildGeneralPage();
    QWidget *buildConfirmationsPage();
    QWidget *buildFormatPage(const QStringList &items, const QString &note, QComboBox *&combo);
    QWidget *buildScanFormatsPage();
    QWidget *buildOrganizerPage();
    QWidget *buildPlayerPage();
    QWidget *buildFieldSizePage();
    void addPage(const QString &name, QWidget *page, QTreeWidgetItem *parentItem = nullptr);
    void fillFromSettings();
    void updateEnabling();
    void treeSelectionChanged();

    PreferencesServices m_services;
    bool m_ok = false;
    QTreeWidget *m_tree;
    QStackedWidget *m_pages;
    QWidget *m_emptyPage;
    QMap<QString, QWidget *> m_pageByName;
    FieldSizeDialog *m_fieldSize;

    QCheckBox *m_refreshPickLists = nullptr;
    QCheckBox *m_browseAtStartup = nullptr;
    QCheckBox *m_confirmDelete = nullptr;
    QCheckBox *m_confirmDeleteInCollections = nullptr;
    QCheckBox *m_confirmModifyTags = nullptr;
    QCheckBox *m_confirmRename = nullptr;
    QCheckBox *m_confirmOrganize = nullptr;
    QComboBox *m_mp3Tag = nullptr;
    QComboBox *m_oggTag = nullptr;
    QComboBox *m_macTag = nullptr;
    QCheckBox *m_repairNames = nullptr;
    QRadioButton *m_replace = nullptr;
    QRadioButton *m_delete = nullptr;
    QComboBox *m_replaceWith = nullptr;
    QLineEdit *m_enqueueCommand = nullptr;
    QList<QCheckBox *> m_scanFormats;      // MP3, Ogg Vorbis, Monkey's Audio, WAV
    QList<bool> m_scanFormatsShown;        // as filled from the settings
    QMap<QString, QLabel *> m_widthLabels; // by caption
};

} // namespace kolvane::gui
