#pragma once

#include "archive/columnwidths.h"
#include "archive/connection.h"
#include "search/picklists.h"
#include "search/searchhistory.h"
#include "settings/confirmation.h"
#include "settings/generalsettings.h"
#include "settings/settingsstore.h"
#include "volumes/presentvolumes.h"

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMdiSubWindow;
class QToolButton;

namespace kolvane {
class ArchiveUi;
}

namespace kolvane::gui {

class GuiArchiveUi;
class MdiClientArea;
class SystemMessageWindow;
class SearchIndexCatchUp;
class AboutDialog;
class StartupProgressWindow;
class TipsWindow;
class ConfirmDialog;
class WelcomeDialog;
class ViewCommands;
class WindowBar;

// Where the main window keeps its things; the tests point these at temporary folders.
struct MainWindowOptions {
    QString settingsFile = SettingsStore::defaultFilePath();
    QString temporaryFolder = QDir::tempPath(); // temporary playlists "~kolvane*.m3u"
    bool startOnShow = true;                    // run the start-up sequence when first shown
};

// The main window "Kolvane": the multiple-document frame that holds every list window, and the
// holder of the program's shared state for the whole run (general settings, file count, search
// history, collection ids). Creating it reads the settings; showing it the first time runs the
// start-up sequence; closing it closes the child windows and saves; destroying it deletes the
// temporary playlists.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- shared state
    SettingsStore &settingsStore() { return m_store; }
    GeneralSettings &generalSettings() { return m_settings; }
    // Reads the general settings again (after the preferences dialog).
    void reloadGeneralSettings();
    QString archiveFolder() const;
    // Where the temporary playlists handed to players are written.
    const QString &temporaryFolder() const { return m_options.temporaryFolder; }
    int fileCount() const { return m_fileCount; }
    // Stores the count and shows "Files in archive: " and the count in the panel.
    void setFileCount(int count);
    QString fileCountPanelText() const;
    // The search history: read at start-up, saved at close (only when it was read).
    SearchHistory &searchHistory() { return m_searchHistory; }
    const QList<int> &collectionIds() const { return m_collectionIds; }
    // The archive: its file, its connection (shared by every window), the user interface its
    // operations use, and the widths of its six resizable columns.
    QString archivePath() const;
    Connection &connection() { return m_connection; }
    ArchiveUi &archiveUi();
    const ColumnWidths &columnWidths() const { return m_columnWidths; }
    void setColumnWidths(const ColumnWidths &widths) { m_columnWidths = widths; }
    // Counts the archive's files and shows the count.
    void updateFileCount();
    // Lists the collections in the collections box, ordered by name, with their ids.
    void fillCollectionsCombo();
    // The search window's six cached pick lists; every change of the archive marks them stale.
    SearchPickLists &pickLists() { return m_pickLists; }
    // Whether the user asked at start-up to re-read every tag (after the file-date upgrade).
    bool rereadRequestedAtStartup() const { return m_rereadAtStartup; }

    // The volumes present now, learned at start-up.
    const PresentVolumes &driveList() const { return m_driveList; }
    void setDriveList(PresentVolumes drives) { m_driveList = std::move(drives); }
    // The network computers found reachable in this run (the media monitor's list: those that
    // answered a ping, have a readable mounted share, or files were added from).
    QStringList reachableComputers() const;

    // The confirmation pattern over the "Confirm" dialog: true when the operation may run.
    bool confirm(const ConfirmationRequest &request);

    // --- child windows
    MdiClientArea *mdiArea() const { return m_mdi; }
    // The commands over the archive views: browse and search windows, adding files, media changes.
    ViewCommands *views() const { return m_views; }
    WindowBar *windowBar() const { return m_windowBar; }
    // Puts a window into the frame as a child window with its window-bar button, and shows it,
    // at the size of its kind when last closed (WINDOW_WIDTH_ and WINDOW_HEIGHT_ with the window's
    // object name), or as large as the client area.
    QMdiSubWindow *addChildWindow(QWidget *content);
    QSize childWindowSize(const QWidget *content) const;
    static constexpr int kMinimumChildWidth = 200;
    static constexpr int kMinimumChildHeight = 120;
    void addWindowButton(QMdiSubWindow *window);
    void refreshWindowBarCaptions();
    // Closes every child window, the last one first; false when one refused to close.
    bool closeAllChildWindows();
    // Whether a child window has taken a close as the cancel of its run and will close itself.
    bool childClosePending() const;

    // --- the windows that live for the whole run
    ConfirmDialog *confirmDialog() const { return m_confirm; }
    TipsWindow *tipsWindow() const { return m_tips; }
    StartupProgressWindow *initWindow() const { return m_init; }
    WelcomeDialog *welcomeDialog() const { return m_welcome; }
    SystemMessageWindow *systemMessageWindow() const { return m_systemMessage; }

    // The start-up sequence (runs once; later calls do nothing).
    void runStartup();
    bool startupDone() const { return m_startupDone; }

signals:
    // The start-up sequence has ended (also when it stopped early).
    void startupFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void updateWindowCommands();
    bool restorePlacement();
    void savePlacement();
    enum class StartupOutcome { Continue, CloseProgram };
    StartupOutcome runStartupSteps();
    void firstTimeUsage();
    void openBrowseAtStartup();
    void openAddingSearchWindow(const QStringList &folders);
    void showReReadAtStartup();
    void loadSearchHistory();
    void saveSearchHistory();

    MainWindowOptions m_options;
    SettingsStore m_store;
    GeneralSettings m_settings;
    int m_fileCount = 0;
    SearchHistory m_searchHistory;
    bool m_searchHistoryLoaded = false;
    QList<int> m_collectionIds;
    Connection m_connection;
    bool m_closeWhenTasksEnd = false;             // quitting waits for the running operations to stop
    SearchIndexCatchUp *m_indexCatchUp = nullptr; // indexes queued rows for search while idle
    std::unique_ptr<GuiArchiveUi> m_archiveUi;
    ColumnWidths m_columnWidths;
    SearchPickLists m_pickLists;
    int m_pingTimeoutMs = 1000;
    bool m_rereadAtStartup = false;
    QStringList m_recoveryMessages; // tag writes that could not be undone at start-up
    PresentVolumes m_driveList;
    bool m_startRequested = false;
    bool m_startupDone = false;

    MdiClientArea *m_mdi;
    ViewCommands *m_views = nullptr;
    WindowBar *m_windowBar;
    QLabel *m_fileCountPanel = nullptr;
    QComboBox *m_collectionsCombo = nullptr;
    QToolButton *m_manageCollections = nullptr;

    AboutDialog *m_about;
    StartupProgressWindow *m_init;
    ConfirmDialog *m_confirm;
    WelcomeDialog *m_welcome;
    TipsWindow *m_tips;
    SystemMessageWindow *m_systemMessage;

    QAction *m_exit = nullptr;
    QAction *m_cascade = nullptr;
    QAction *m_tileHorizontally = nullptr;
    QAction *m_tileVertically = nullptr;
    QAction *m_minimizeAll = nullptr;
    QAction *m_arrangeAll = nullptr;
    QAction *m_closeWindow = nullptr;
    QAction *m_closeAll = nullptr;
    QAction *m_aboutAction = nullptr;
};

} // namespace kolvane::gui
