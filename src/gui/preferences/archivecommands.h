#pragma once

#include <QObject>

#include <functional>

class QAction;

namespace kolvane::gui {

class BackgroundTask;
class MainWindow;
class PreferencesDialog;

// The main window's commands "Preferences..." (the preferences dialog; after "&Ok" the general
// settings are read again, so they apply at once), "&Pack database" and "&Empty database".
//
// Packing and emptying run on a task of their own while the system message window (modal then)
// says so; Esc or closing that window cancels them, and so does quitting. A cancelled run changes
// nothing: the engine rolls the statement back.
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
    // "&Pack database" and "&Empty database": true when the run started (the questions were
    // answered "Yes" and, for packing, every window closed); packFinished() and emptyFinished()
    // follow when it has ended.
    bool packDatabase();
    bool emptyDatabase();
    bool isRunning() const;
    BackgroundTask *task() const { return m_task; }

    // For tests: called on the run's thread while the engine works, so that a test can hold a
    // run in its middle until it cancels the task.
    static std::function<void(BackgroundTask &task)> &workHook();

signals:
    void packFinished(bool packed);
    void emptyFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRunMessage(const QString &text);
    void hideRunMessage();
    BackgroundTask *newTask();

    MainWindow &m_main;
    PreferencesDialog *m_dialog = nullptr;
    QAction *m_preferences;
    QAction *m_pack;
    QAction *m_empty;
    BackgroundTask *m_task = nullptr;
};

} // namespace kolvane::gui
