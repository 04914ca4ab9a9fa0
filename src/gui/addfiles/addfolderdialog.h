#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// AddFolderDialog, "Search for and add MP3 files to the archive": where to look and which formats.
class AddFolderDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Cancelled = 0, FlatOrAllDrives = 1, FolderWithSubfolders = 2 };

    explicit AddFolderDialog(SettingsStore &settings, QWidget *parent = nullptr);

    // Shows the dialog modally; the mode chosen (0 when cancelled).
    int run();

    int mode() const { return m_mode; }
    bool allDrives() const;
    QString folder() const { return m_folder; }
    bool subfolders() const;
    // The extensions of the chosen formats, without the dot, in scanning order.
    QStringList masks() const;
    // Stores the choices (program exit); silent when they cannot be written.
    void storeChoices();

    // Controls, for the tests.
    QRadioButton *allDrivesButton() const { return m_all; }
    QRadioButton *folderButton() const { return m_folderRadio; }
    QLineEdit *folderEdit() const { return m_edit; }
    QPushButton *browseButton() const { return m_browse; }
    QCheckBox *subfoldersBox() const { return m_sub; }
    QCheckBox *formatBox(int index) const { return m_formats.value(index); } // 0 all, 1 mp3, 2 ogg, 3 monkey, 4 wav
    QPushButton *searchButton() const { return m_search; }
    // The folder chooser (replaceable by the tests).
    std::function<QString(QWidget *, const QString &)> chooseFolder;

private:
    void restoreChoices();
    void restoreFormats();
    void updateEnabling();
    void searchClicked();

    SettingsStore &m_settings;
    QRadioButton *m_all;
    QRadioButton *m_folderRadio;
    QLineEdit *m_edit;
    QPushButton *m_browse;
    QCheckBox *m_sub;
    QList<QCheckBox *> m_formats;
    QPushButton *m_search;
    int m_mode = Cancelled;
    QString m_folder;
};

} // namespace kolvane::gui
