/*
 * Follows the main window from its first start to its destruction: startup steps, welcome and
 * confirm dialogs, child windows, quitting during a background task, and the frame's place on the
 * screen. The tests get their windows from makeWindow() and call runStartup() themselves where
 * they need it. Settings written before the window is built shape its start, and what it stored is
 * read back through a fresh SettingsStore or a second window. A ModalAnswerer has to exist before
 * the call that opens a dialog. Several tests depend on the difference between closing a window
 * and destroying it.
 */
#include "addingwait.h"
#include "common/backgroundtask.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "settings/confirmation.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "shell/startupprogresswindow.h"
#include "shell/windowbar.h"
#include "testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

using MainWindowTest = kolvane::test::MainWindowFixture;

TEST_F(MainWindowTest, FrameShowsTheFileCountPanel)
{
    auto w = makeWindow();
    EXPECT_EQ(w->windowTitle(), QString()); // the desktop shows the program's name
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 0"));
    w->setFileCount(1234);
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 1234"));
    EXPECT_EQ(w->fileCount(), 1234);
    EXPECT_EQ(w->archiveFolder(), archiveFolder());
    w->close();
}

TEST_F(MainWindowTest, FirstRunShowsTheWelcomeOnceEvenWhenCancelled)
{
    {
        auto w = makeWindow();
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        w->runStartup();
        EXPECT_TRUE(w->startupDone());
        EXPECT_EQ(answerer.captions, QStringList{QStringLiteral("Welcome to Kolvane")});
        // Cancelling the welcome still uses up the first run: the flag is cleared in memory here
        // and, as the check after the block shows, in the settings file too.
        EXPECT_FALSE(w->generalSettings().firstTimeUsage);
        EXPECT_FALSE(w->initWindow()->isVisible());
        // The startup must not leave a busy cursor behind, as an override cursor applies to the
        // whole application until it is restored.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        w->close();
    }
    EXPECT_EQ(SettingsStore(settingsFile()).readRegInt(keys::FIRST_TIME_USAGE), 0);
    {
        auto w = makeWindow();
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        w->runStartup();
        EXPECT_TRUE(answerer.captions.isEmpty()); // no welcome the second time
        w->close();
    }
}

// "Search" in the first run's welcome adds the user's music folder, not the whole machine.
TEST_F(MainWindowTest, FirstRunSearchAddsTheMusicFolderNotTheWholeMachine)
{
    const QString tunes = dir.filePath(QStringLiteral("home/Tunes"));
    ASSERT_TRUE(QDir().mkpath(tunes + QStringLiteral("/album")));
    kolvane::test::writeFile(tunes + QStringLiteral("/album/not really.mp3"), "not audio");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("xdg"))));
    // QStandardPaths reads this file from the configuration folder to learn where the desktop
    // keeps the user's music. It points at the prepared folder with its one file.
    kolvane::test::writeFile(dir.filePath(QStringLiteral("xdg/user-dirs.dirs")),
                             "XDG_MUSIC_DIR=\"" + QFile::encodeName(tunes) + "\"\n");
    // The user's folders as the desktop names them (the tests' own folders are off meanwhile).
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // In test mode QStandardPaths uses folders of its own and ignores XDG_CONFIG_HOME, so the mode
    // has to be off while the startup asks for the music folder.
    QStandardPaths::setTestModeEnabled(false);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
    auto w = makeWindow();
    {
        ModalAnswerer answerer({{QStringLiteral("Search"), QString()}});
        w->runStartup();
        EXPECT_EQ(answerer.captions, QStringList{QStringLiteral("Welcome to Kolvane")});
    }
    // The environment and the test mode are put back as soon as the startup has returned, before
    // the adding itself is awaited.
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QStandardPaths::setTestModeEnabled(true);
    SearchWindow *adding = nullptr;
    // The window is picked by isAdding() and not by its type alone, and the pointer stays null
    // until such a window turns up, which is what ends the wait.
    ASSERT_TRUE(kolvane::test::waitUntil([&] {
        for (QMdiSubWindow *sub : w->mdiArea()->subWindowList())
            if (auto *s = qobject_cast<SearchWindow *>(sub->widget()); s && s->isAdding())
                adding = s;
        return adding != nullptr;
    }));
    ASSERT_EQ(adding->mode(), SearchWindow::FolderMode);
    bool finished = false; // the run starts once the window is on the screen
    QObject::connect(adding, &SearchWindow::addingFinished, [&] { finished = true; });
    ASSERT_TRUE(kolvane::test::waitUntil([&] { return finished; }));
    // The music folder's one file was found (and is no audio file); nothing else was looked at.
    EXPECT_EQ(adding->addPanelText(QStringLiteral("Files found:")), QStringLiteral("1"));
    EXPECT_EQ(adding->addPanelText(QStringLiteral("Invalid files:")), QStringLiteral("1"));
    w->close();
}

TEST_F(MainWindowTest, StartupStepsInTheirOrder)
{
    // With the first run marked as done no welcome appears, so runStartup() needs no answerer
    // here.
    SettingsStore(settingsFile()).writeRegInt(keys::FIRST_TIME_USAGE, 0);
    auto w = makeWindow();
    w->runStartup();
    EXPECT_EQ(steps,
              QStringList({QStringLiteral("Collecting info about local drives"),
                           QStringLiteral("Checking network connections"), QStringLiteral("Connecting to database")}));
    EXPECT_FALSE(w->initWindow()->isVisible());
    w->runStartup(); // runs once
    EXPECT_EQ(steps.size(), 3);
}

TEST_F(MainWindowTest, ConfirmationThroughTheConfirmDialog)
{
    auto w = makeWindow();
    {
        // An answer pairs the button to press with the check box to tick first; an empty second
        // string, as used further down, ticks nothing.
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QStringLiteral("Don't show this message anymore")}});
        EXPECT_FALSE(w->confirm(confirmDeleteTag()));
        EXPECT_EQ(answerer.captions, QStringList{QStringLiteral("Confirm")});
    }
    EXPECT_TRUE(w->generalSettings().confirmDeleteTag); // box checked, then Cancel: nothing stored
    {
        ModalAnswerer answerer({{QStringLiteral("&Ok"), QStringLiteral("Don't show this message anymore")}});
        EXPECT_TRUE(w->confirm(confirmDeleteTag()));
        EXPECT_EQ(answerer.texts.value(0), QStringLiteral("Remove tag?"));
    }
    EXPECT_FALSE(w->generalSettings().confirmDeleteTag);
    EXPECT_EQ(SettingsStore(settingsFile()).readRegInt(keys::CONFIRM_DELETE_TAG), 0);
    {
        // This answer is a trap: if the dialog still opened, it would be cancelled and confirm()
        // would return false. A result of true with no caption recorded shows that no dialog came
        // up.
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        EXPECT_TRUE(w->confirm(confirmDeleteTag())); // no longer asks
        EXPECT_TRUE(answerer.captions.isEmpty());
    }
    w->close();
}

TEST_F(MainWindowTest, ExitDeletesOnlyTheTemporaryPlaylists)
{
    const QStringList ours = {QStringLiteral("~kolvane1.m3u"), QStringLiteral("~kolvane20417.m3u")};
    // Each of these misses the pattern in one respect: the first lacks the "~kolvane" prefix, the
    // second has the prefix but another extension.
    const QStringList others = {QStringLiteral("mine.m3u"), QStringLiteral("~kolvane1.txt")};
    for (const QString &name : ours + others)
        test::writeFile(QDir(tempFolder()).filePath(name), "#EXTM3U\n");
    {
        auto w = makeWindow();
        w->close();
        for (const QString &name : ours) // deleted when the window goes, not when it closes
            EXPECT_TRUE(QFile::exists(QDir(tempFolder()).filePath(name)));
    }
    for (const QString &name : ours)
        EXPECT_FALSE(QFile::exists(QDir(tempFolder()).filePath(name))) << name.toStdString();
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(QDir(tempFolder()).filePath(name))) << name.toStdString();
}

TEST_F(MainWindowTest, ClosingClosesChildWindowsLastFirstAndSavesTheSearchHistory)
{
    SettingsStore(settingsFile()).writeRegInt(keys::FIRST_TIME_USAGE, 0);
    auto w = makeWindow();
    w->runStartup(); // reads the (empty) history
    QStringList closed;
    for (const char *title : {"first", "second", "third"}) {
        auto *label = new QLabel(QString::fromLatin1(title));
        QMdiSubWindow *sub = w->addChildWindow(label);
        sub->setWindowTitle(QString::fromLatin1(title));
        // The title is captured by value because the loop variable is gone by the time the window
        // is destroyed; the list is captured by reference and collects the titles in the order of
        // destruction.
        QObject::connect(sub, &QObject::destroyed, [&closed, t = QString::fromLatin1(title)] { closed << t; });
    }
    EXPECT_EQ(w->windowBar()->buttonCount(), 3);
    w->searchHistory().add(
        makeSimpleHistoryEntry(QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("Abba")));
    EXPECT_TRUE(w->close());
    // Closing the child windows leaves their deletion to posted events. Delivering them here makes
    // the destroyed signals arrive before the order is compared.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, QStringList({QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("first")}));
    const std::optional<QByteArray> stored = SettingsStore(settingsFile()).readBinary(keys::SEARCH_HISTORY);
    ASSERT_TRUE(stored);
    // The stored bytes must decode to a history equal to the one in memory, which tests both
    // writing and reading.
    EXPECT_EQ(SearchHistory::fromBytes(*stored), w->searchHistory());
    EXPECT_TRUE(w->searchHistory().isUsed(4));
}

TEST_F(MainWindowTest, QuittingCancelsARunningOperationAndClosesWhenItHasStopped)
{
    SettingsStore(settingsFile()).writeRegInt(keys::FIRST_TIME_USAGE, 0);
    auto w = makeWindow();
    w->runStartup();
    BackgroundTask task;
    std::atomic<bool> stopped{false};
    // The task opens its own connection to the archive and keeps it until it ends, so the quit
    // meets an operation with the archive in use. checkpoint() returns false once the cancel has
    // been requested, which ends the loop.
    task.start([&](BackgroundTask &self) {
        auto own = self.openConnectionLike(w->connection());
        while (self.checkpoint())
            QThread::msleep(5);
        stopped = true;
    });
    // close() is refused while the task runs but requests its cancellation, as the next two checks
    // show. The window then closes by itself, without a second call.
    EXPECT_FALSE(w->close()) << "the close waits for the operation";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(task.isCancelRequested());
    QDeadlineTimer deadline(10000);
    // Events have to be processed here, or the window could not learn that the task has ended. The
    // deadline of 10 seconds turns a close that does not come into a failure instead of a hang.
    while (w->isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(w->isVisible()) << "closed once the operation stopped";
}

TEST_F(MainWindowTest, ChildWindowsGoBeforeTheArchiveConnection)
{
    // A child window that uses the archive when it is destroyed, as list windows do with their
    // statements.
    SettingsStore(settingsFile()).writeRegInt(keys::FIRST_TIME_USAGE, 0);
    auto w = makeWindow();
    w->runStartup();
    ASSERT_TRUE(w->connection().isOpen());
    // Starts as false, so the test also fails if the child is not destroyed at all.
    bool connectionOpenAtChildDestruction = false;
    auto *child = new QLabel(QStringLiteral("list"));
    // The address is taken in advance because reset() empties the smart pointer before it deletes
    // the window, so w could not be used inside the slot.
    Connection *connection = &w->connection();
    QObject::connect(child, &QObject::destroyed, [&] { connectionOpenAtChildDestruction = connection->isOpen(); });
    w->addChildWindow(child);
    w.reset(); // destroyed without closing first
    EXPECT_TRUE(connectionOpenAtChildDestruction);
}

// Nine child windows with long captions leave the frame inside the screen, and a frame saved
// larger than the screen comes back inside it.
TEST_F(MainWindowTest, ManyChildWindowsAndALargerSavedSizeKeepTheFrameOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto insideTheScreen = [&](const QWidget &w) {
        EXPECT_LE(w.frameGeometry().width(), screen.width());
        EXPECT_LE(w.frameGeometry().height(), screen.height());
        EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y();
        // A layout whose minimum is wider than the screen would push the frame out again at the
        // next resize, so the hint is checked besides the present size.
        EXPECT_LE(w.minimumSizeHint().width(), screen.width());
    };
    {
        auto w = makeWindow();
        // Captions such as "found 8000 rows" are long enough that nine of them side by side would
        // ask for a very wide bar if it grew with its buttons.
        for (int i = 0; i < 9; ++i) {
            QMdiSubWindow *sub = w->addChildWindow(new QLabel(QStringLiteral("list")));
            sub->setWindowTitle(QStringLiteral("\"Artist Contains beatles\" - found %1 rows").arg(i * 1000));
        }
        QApplication::processEvents();
        insideTheScreen(*w);
        EXPECT_GE(w->windowBar()->width(), w->width() / 2); // the bar spans the frame
        // A size larger than the screen, as another screen or an older version may have saved it.
        w->resize(screen.width() + 600, screen.height() + 400);
        QApplication::processEvents();
        EXPECT_TRUE(w->close());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    auto w = makeWindow();
    QApplication::processEvents();
    insideTheScreen(*w);
    w->close();
}

} // namespace
