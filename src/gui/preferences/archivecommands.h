#pragma once

#include <QObject>

class QAction;

namespace kolvane::gui {

class MainWindow;
class PreferencesDialog;

// The main window's commands "Preferences..." (the preferences dialog; after "&Ok" the general
// settings are read again, so they apply at once), "&Pack database" and "&Empty database".
class ArchiveCommands : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveCommands(MainWindow &main);

    QAction *preferencesAction() const { return m_preferences; }
    QAction *packAction() const { return m_pack; }
    QAction *emptyAction() const { return m_empty; }

    // "Preferences...": true when closed with "&Ok".
    bool openPreferences();
    PreferencesDialog *preferencesDialog();
    // Resizes a column from the preferences: refused while a run holds the archive; an engine
    // error is shown and leaves the old width. True when the width changed.
    bool resizeColumnFromPreferences(const QString &column, int width);
    // "&Pack database" and "&Empty database".
    bool packDatabase();
    void emptyDatabase();

private:
    MainWindow &m_main;
    PreferencesDialog *m_dialog = nullptr;
    QAction *m_preferences;
    QAction *m_pack;
    QAction *m_empty;
};

} // namespace kolvane::gui
