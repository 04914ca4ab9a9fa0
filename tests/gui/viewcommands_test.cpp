// The main window's view commands: menus, enabling by the active window, the browse window
// opened once, start-up's browse window, re-colouring after a media change.
#include "../media/mediatools.h"
#include "addingwait.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "browse/browsewindow.h"
#include "commands/mediamonitor.h"
#include "commands/viewcommands.h"
#include "common/backgroundtask.h"
#include "import/addprogress.h"
#include "import/scanfolder.h"
#include "modalanswerer.h"
#include "playlists/playlistwindow.h"
#include "search/searchformswidget.h"
#include "search/searchwindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "testsupport.h"
#include "volumes/volumefileswindow.h"
#include "volumes/volumeswindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <utility>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// The tests build a real main window over an archive in a temporary folder, drive it through its
// command objects and read back child windows, list models or database rows. SetUp writes the
// settings first, since start() hands that file's path to the window, answers the first-run prompt
// and runs start-up by hand. Rows come either straight through the window's connection or from an
// adding run. Where a result depends on posted events or deferred deletion, the test runs them
// itself, because no event loop is executing around it.
class ViewCommandsTest : public ::testing::Test
{
protected:
    // gtest calls this before the test body, while browseAtStartup still has its default of false.
    // A test that wants the other value sets the member and calls SetUp() again before start(),
    // which writes both settings anew.
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::BROWSE_WINDOW_STARTUP, browseAtStartup ? 1 : 0);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        // Start-up is run by hand below, after the answerer exists. A modal dialog shown before
        // that would block with nobody to answer it.
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        // The answerer lasts until start() returns, so a dialog that a test provokes later needs
        // an answerer of its own.
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    // gtest makes a new fixture for each test, so no test sees another's archive. The folder is
    // removed with the fixture, after the windows local to the test body are gone.
    QTemporaryDir dir;
    bool browseAtStartup = false;
};

// The texts keep their ampersands and come in menu bar order, so comparing the list checks the
// mnemonics and the order as well as the names.
QStringList menuTitles(MainWindow &w)
{
    QStringList out;
    for (QAction *a : w.menuBar()->actions())
        out << a->text();
    return out;
}

} // namespace

TEST_F(ViewCommandsTest, MenusAndEnablingFollowTheActiveWindow)
{
    auto w = start();
    EXPECT_EQ(menuTitles(*w), QStringList({"&File", "&Edit", "&Archive", "&Tools", "&Window", "&Help"}));
    ViewCommands *v = w->views();
    // With browseAtStartup false no child window is open yet, so the commands that act on an
    // active list have nothing to work on.
    EXPECT_FALSE(v->viewFieldsAction()->isEnabled());
    EXPECT_FALSE(v->findAction()->isEnabled());
    for (QAction *a : v->laterActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(v->browseAction()->statusTip(), QStringLiteral("Browse the MP3 archive"));

    v->browseAction()->trigger();
    v->browseAction()->trigger();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1); // one browse window at most
    EXPECT_TRUE(v->viewFieldsAction()->isEnabled());
    EXPECT_TRUE(v->findAction()->isEnabled());
    w->closeAllChildWindows();
    // Objects released with deleteLater() go away when their DeferredDelete events are delivered.
    // No event loop runs here to do that, so the events are sent by hand before the disabled state
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(v->viewFieldsAction()->isEnabled());
    w->close();
}

TEST_F(ViewCommandsTest, StartUpOpensTheBrowseWindowWhenAskedAndMediaChangesRecolourIt)
{
    browseAtStartup = true;
    // The fixture has already written the setting as 0 by now; this second call replaces it with 1
    // before a window is started.
    SetUp();
    // A row on a volume that is not mounted here.
    {
        // The first window lives in this block alone: it takes the row, is closed and is destroyed
        // before the second start. The row seen further down has therefore been read back from the
        // archive on disk.
        QDir().mkpath(dir.filePath(QStringLiteral("archive")));
        auto w0 = start(); // creates the archive
        ArchiveRow rec;
        rec.artist = QStringLiteral("Artist");
        rec.title = QStringLiteral("Song");
        rec.path = QStringLiteral("/a.mp3");
        rec.diskId = QStringLiteral("FEEDBEEF");
        appendRow(w0->connection(), rec);
        w0->close();
    }
    auto w = start();
    const QList<QMdiSubWindow *> subs = w->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    auto *browse = qobject_cast<BrowseWindow *>(subs[0]->widget());
    ASSERT_NE(browse, nullptr);
    // Placed over the client area in its normal state, so a later window does not open maximized.
    EXPECT_FALSE(subs[0]->isMaximized());
    const QSize area = w->mdiArea()->viewport()->size();
    // The window is 4 pixels short of the client area each way: an area of 800 by 600 gives a
    // window of 796 by 596 at the top left corner.
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width() - 4, area.height() - 4));
    SearchWindow *later = w->views()->openSearchWindow();
    for (QMdiSubWindow *sub : w->mdiArea()->subWindowList())
        if (sub->widget() == later)
            EXPECT_FALSE(sub->isMaximized());
    // Opening the search window moved the activation away, so the browse window is made active
    // again before its list is used.
    w->mdiArea()->setActiveSubWindow(subs[0]);
    ResultListModel *m = browse->resultList()->model();
    browse->topLevelCombo()->setCurrentIndex(3);
    ASSERT_EQ(m->rowCount(), 1);
    // The column is looked up by its kind, so the check holds wherever the drive column stands in
    // the list.
    const int drive = sectionOfKind(m->columns(), KindDriveLetter);
    // Pale red marks a row whose volume is absent. The same cell is expected to turn pale green
    // below, once the row's disk ID is among the mounted volumes.
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 215, 215));
    EXPECT_EQ(m->cellText(m->index(0, 0), drive), QStringLiteral("?"));
    // The volume arrives.
    w->views()->media().setVolumes({{QStringLiteral("FEEDBEEF"), {}, QStringLiteral("/media/stick")}});
    // Setting the volumes is followed by an explicit refresh, which has to re-colour the open list
    // without a new query from the test. The volume's ID equals the row's diskId, so the unknown
    // drive "?" becomes the mount point.
    w->views()->refreshTreesAfterDriveChange();
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(232, 255, 232));
    EXPECT_EQ(m->cellText(m->index(0, 0), drive), QStringLiteral("/media/stick"));
    w->close();
}

namespace {
// A short MP3 made by sox and lame, tagged with an artist.
bool makeMp3(const QString &path, const QString &artist)
{
    const QString wav = path + QStringLiteral(".wav");
    // With -n sox reads no input and synthesises the sound: one second of a 440 Hz sine, in stereo
    // at 44100 Hz. If that fails, lame is not started.
    if (kolvane::test::runProgram(QStringLiteral("sox"),
                                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                   QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                   QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")})
            .exitCode
        != 0)
        return false;
    const bool ok = kolvane::test::runProgram(QStringLiteral("lame"),
                                              {QStringLiteral("--quiet"), QStringLiteral("--ta"), artist,
                                               QStringLiteral("--tt"), QStringLiteral("Sine"), wav, path})
                        .exitCode
                    == 0;
    // The WAV lies beside the MP3, inside the folder that the tests scan, so it is removed whether
    // or not the encoding worked.
    QFile::remove(wav);
    return ok;
}
} // namespace

TEST_F(ViewCommandsTest, AddingAFolderAndDroppingFilesGoThroughTheRealArchive)
{
    if (!kolvane::test::haveProgram(QStringLiteral("sox")) || !kolvane::test::haveProgram(QStringLiteral("lame")))
        GTEST_SKIP() << "sox and lame are needed";
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music + QStringLiteral("/sub"));
    ASSERT_TRUE(makeMp3(music + QStringLiteral("/one.mp3"), QStringLiteral("First Artist")));
    ASSERT_TRUE(makeMp3(music + QStringLiteral("/sub/two.mp3"), QStringLiteral("Second Artist")));
    // Neither of these two files matches the MP3 mask of the folder run, so they must not show up
    // in its counts. They are used again for the drop further down.
    kolvane::test::writeFile(music + QStringLiteral("/notes.txt"), "not audio");
    kolvane::test::writeFile(music + QStringLiteral("/list.m3u"), "one.mp3\n");

    auto w = start();
    AddRequest request;
    request.folder = music;
    request.subfolders = Subfolders::Yes;
    request.masks = {QStringLiteral("MP3")};
    SearchWindow *adding = w->views()->openAddingWindow(SearchWindow::FolderMode, request);
    ASSERT_TRUE(kolvane::test::runAddingAndWait(adding));
    // The window's list, its panel and the archive's own count have to agree on 2: one.mp3 and,
    // because subfolders are included, sub/two.mp3.
    EXPECT_EQ(adding->listedIds().size(), 2);
    EXPECT_EQ(adding->addPanelText(QStringLiteral("Files added")), QStringLiteral("2"));
    EXPECT_EQ(w->fileCount(), 2);

    // The same folder again: nothing new.
    SearchWindow *again = w->views()->openAddingWindow(SearchWindow::FolderMode, request);
    ASSERT_TRUE(kolvane::test::runAddingAndWait(again));
    EXPECT_EQ(again->listedIds().size(), 0);
    EXPECT_EQ(again->addPanelText(QStringLiteral("Files already in archive:")), QStringLiteral("2"));

    // Dropped on the frame: a new file, one already archived, a text file and a playlist.
    ASSERT_TRUE(makeMp3(music + QStringLiteral("/three.mp3"), QStringLiteral("Third Artist")));
    // Each file takes a different path: three.mp3 is added, one.mp3 is reported as already there,
    // notes.txt is refused for its extension and list.m3u opens as a playlist. That makes one
    // listed row, and 2 + 1 = 3 files in the archive.
    w->views()->filesDroppedOnMain({music + QStringLiteral("/three.mp3"), music + QStringLiteral("/one.mp3"),
                                    music + QStringLiteral("/notes.txt"), music + QStringLiteral("/list.m3u")});
    // Events are run before the windows are searched, so that anything the drop has posted is done
    // by then.
    QCoreApplication::processEvents();
    SearchWindow *dropped = nullptr;
    // The two folder-mode windows from before are still open, so the mode tells the dropped one
    // apart. In creation order the last match wins, which is the newest window.
    for (QMdiSubWindow *sub : w->mdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (auto *s = qobject_cast<SearchWindow *>(sub->widget()); s && s->mode() == SearchWindow::DroppedMode)
            dropped = s;
    ASSERT_NE(dropped, nullptr);
    ASSERT_TRUE(kolvane::test::runAddingAndWait(dropped));
    EXPECT_EQ(dropped->listedIds().size(), 1);
    const QString messages = dropped->messagesPanel()->text();
    EXPECT_TRUE(messages.contains(QStringLiteral("File already exists in database"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Invalid file extension"))) << messages.toStdString();
    // The playlist opened in a playlist window instead of going to the adding run.
    EXPECT_FALSE(messages.contains(QStringLiteral("list.m3u"))) << messages.toStdString();
    bool playlistOpen = false;
    for (QMdiSubWindow *sub : w->mdiArea()->subWindowList()) {
        // The result is accumulated with "or", so another playlist window later in the list cannot
        // undo a match.
        if (auto *p = qobject_cast<PlaylistWindow *>(sub->widget()))
            playlistOpen = playlistOpen || p->path() == music + QStringLiteral("/list.m3u");
    }
    EXPECT_TRUE(playlistOpen);
    EXPECT_EQ(w->fileCount(), 3);
    w->close();
}

TEST_F(ViewCommandsTest, ClosingTheProgramDuringAnAddingRunCancelsTheRunAndThenCloses)
{
    auto w = start();
    // This is a local copy, so replacing addFolder in it affects the window built from it below
    // and leaves the main window's own context as it was.
    ViewContext context = w->views()->context();
    // The count is raised on the task's thread and read on the test's thread, hence the atomic.
    std::atomic<int> reported = 0;
    // The folder run is replaced by a task that adds nothing and counts its steps, which makes the
    // moment of the close exact. The task is returned to the caller as a real run would be.
    context.addFolder = [&](QObject *owner, const QStringList &, Subfolders, const QStringList &, AddProgress *,
                            AddFinished done) {
        auto *task = new BackgroundTask(owner);
        // The connection is made before the task starts, so its end cannot be missed. The handler
        // captures task and done by value because it runs after addFolder has returned, and
        // deleteLater() keeps the task alive until the handler is over.
        QObject::connect(task, &BackgroundTask::finished, task, [task, done] {
            task->deleteLater();
            done({});
        });
        task->start([&](BackgroundTask &t) {
            // A cancelled run is noticed at the checkpoint before each step. Steps 0, 1 and 2
            // raise the count to 3, the close is requested in step 2, and the next checkpoint ends
            // the loop. Without a cancel the count would reach 20.
            for (int i = 0; i < 20 && t.checkpoint(); ++i) {
                ++reported;
                // Closing touches widgets, which belong to the window thread, so the worker hands
                // the call over instead of making it itself.
                if (i == 2) // the user closes the program while files are added
                    t.callOnWindowThread([&] { return w->close(); }, false);
            }
        });
        return task;
    };
    AddRequest request;
    request.folder = dir.path();
    request.masks = {QStringLiteral("MP3")};
    // The window is built by hand so that it gets the changed context. Adding it as a child window
    // puts it among those that closing the main window has to deal with.
    auto *adding = new SearchWindow(context, SearchWindow::FolderMode, request);
    w->addChildWindow(adding);
    adding->runAdding();
    // The adding window closes once its run has ended, and the program after it.
    EXPECT_TRUE(kolvane::test::waitUntil([&] { return !w->isVisible(); }));
    EXPECT_EQ(reported, 3); // the close cancelled the run
}

// The add-files command is disabled while a run adds, whatever window is activated meanwhile,
// and enabled again when the run ends.
TEST_F(ViewCommandsTest, AddFilesCommandIsReenabledWhenTheRunEnds)
{
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music);
    // The content is not audio, but the extension passes the mask, so the run has a file to
    // process and counts to report.
    kolvane::test::writeFile(music + QStringLiteral("/junk.mp3"), "not audio");
    auto w = start();
    // The browse window is opened first and the search window second, so activating the browse
    // window during the run is a real change of window.
    BrowseWindow *browse = w->views()->openBrowseWindow();
    w->views()->openSearchWindow();
    QAction *addFiles = w->views()->addFilesAction();
    ASSERT_TRUE(addFiles->isEnabled());

    struct SwitchingProgress : AddProgress {
        std::function<void()> onCounts;
        void showCounts(const AddCounts &) override
        {
            // The callback is taken out before it is called. Later reports therefore do nothing,
            // and a report that arrives while the callback is still working cannot start it again.
            if (onCounts)
                std::exchange(onCounts, nullptr)();
        }
    } progress;
    bool switched = false;
    // Both flags start at the value that fails the test, so a callback that is never called cannot
    // pass for a disabled command.
    bool enabledDuringRun = true;
    progress.onCounts = [&] {
        for (QMdiSubWindow *sub : w->mdiArea()->subWindowList())
            if (sub->widget() == browse)
                w->mdiArea()->setActiveSubWindow(sub);
        switched = true;
        // The state is read after the switch, because a change of active window is what could
        // wrongly enable the command again while the run is going on.
        enabledDuringRun = addFiles->isEnabled();
    };
    const AddOutcome outcome = kolvane::test::addFolderAndWait(w->views()->context(), music, Subfolders::Yes,
                                                               {QStringLiteral("MP3")}, &progress);
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(switched);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(addFiles->isEnabled());
    w->close();
}

// Into a new archive, the search index of a folder's files is built while they are added: none
// waits to be indexed when the run ends.
TEST_F(ViewCommandsTest, AFolderAddedToANewArchiveNeedsNoIndexingAfterwards)
{
    if (!kolvane::test::haveMediaTools())
        GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
    // The canonical path has any symbolic links in the temporary folder resolved, so the script
    // and the scan work with the same plain path.
    const QString library = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/library");
    const int files = int(textindex::kRowsIndexedAtCommit) + 100; // more than a commit indexes itself
    const auto made = kolvane::test::runProgram(QStringLiteral("/usr/bin/python3"),
                                                {QDir::cleanPath(kolvane::test::dataPath(
                                                     QStringLiteral("../../bench/make_library.py"))),
                                                 QStringLiteral("--count"), QString::number(files), library});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    auto w = start();
    const AddOutcome outcome = kolvane::test::addFolderAndWait(w->views()->context(), library, Subfolders::Yes,
                                                               masksOfFormats(int(AddFormat::All)));
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.addedIds.size(), files);
    // count(*) gives one row even for an empty table, so next() must succeed, and a value of 0
    // means that no added row was left in the queue.
    Statement queued(w->connection(), QStringLiteral("SELECT count(*) FROM maindata_text_pending"));
    ASSERT_TRUE(queued.next());
    EXPECT_EQ(queued.toInt(0), 0);
    w->close();
}

// A new window fills the client area, or takes the size its kind had when last closed.
TEST_F(ViewCommandsTest, NewWindowsTakeAUsefulSizeAndRememberTheirLast)
{
    auto w = start();
    w->resize(1400, 900);
    // The new size reaches the client area through the layout, so events are run before its
    // viewport serves as the measure.
    QCoreApplication::processEvents();
    auto subOf = [&](QWidget *content) -> QMdiSubWindow * {
        for (QMdiSubWindow *sub : w->mdiArea()->subWindowList())
            if (sub->widget() == content)
                return sub;
        return nullptr;
    };
    QMdiSubWindow *sub = subOf(w->views()->openBrowseWindow());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->size(), w->mdiArea()->viewport()->size());
    // Equal sizes alone would also hold for a tiny client area. With a main window 1400 wide, this
    // shows that the area really grew.
    EXPECT_GT(sub->width(), 1000);
    sub->resize(700, 500);
    sub->close();
    // The closed window has to be gone before the next open, since openBrowseWindow() reuses a
    // browse window that still exists and the remembered size would not be tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sub = subOf(w->views()->openBrowseWindow());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->size(), QSize(700, 500));

    // The search window too keeps the size it was given, before and after searching.
    sub = subOf(w->views()->openSearchWindow());
    ASSERT_NE(sub, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(sub->size(), w->mdiArea()->viewport()->size());
    // This size differs from the browse window's 700 by 500, so a size stored for the wrong kind
    // of window would be noticed.
    sub->resize(720, 520);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *search = w->views()->openSearchWindow();
    sub = subOf(search);
    ASSERT_NE(sub, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(sub->size(), QSize(720, 520));
    // Searching changes the content of the list, which can make layouts ask for a different size;
    // the window has to keep the one it had.
    search->runSearch();
    QCoreApplication::processEvents();
    EXPECT_EQ(sub->size(), QSize(720, 520));
    w->close();
}

namespace {

// The widgets a window shows directly lie side by side inside it, each at least as large as it
// needs to show itself whole.
void expectLaidOut(QWidget *parent)
{
    // Hidden children have no place in the layout, and children that are windows of their own are
    // positioned on the screen, so both are left out. Deeper levels need a call of their own.
    QList<QWidget *> shown;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow())
            shown << w;
    for (int i = 0; i < shown.size(); ++i) {
        // A child's geometry is in its parent's coordinates, so it can be compared directly with
        // the parent's rect(), which starts at 0,0.
        const QRect r = shown[i]->geometry();
        const QString name = shown[i]->metaObject()->className() + (QLatin1Char(' ') + shown[i]->objectName());
        EXPECT_TRUE(parent->rect().contains(r)) << name.toStdString() << " in " << parent->width();
        // A widget without a minimum size hint reports -1, which any width or height satisfies.
        EXPECT_GE(r.width(), shown[i]->minimumSizeHint().width()) << name.toStdString() << " in " << parent->width();
        EXPECT_GE(r.height(), shown[i]->minimumSizeHint().height()) << name.toStdString();
        // Starting at i + 1 compares each pair once. Neighbours may touch: a widget at x 0 with
        // width 100 covers 0 to 99, so one starting at x 100 does not intersect it.
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(r.intersects(shown[j]->geometry()))
                << name.toStdString() << " and " << shown[j]->objectName().toStdString() << " in " << parent->width();
    }
}

} // namespace

// The search window opens showing its forms and a list of useful height, with either form and
// with messages shown, and lays out without overlap at 680 pixels and at its narrowest.
TEST_F(ViewCommandsTest, SearchWindowShowsItsContentAndLaysOutWithoutOverlapDownToItsMinimum)
{
    constexpr int kUsefulRows = 5;
    auto w = start();
    w->resize(1400, 900);
    QCoreApplication::processEvents();
    SearchWindow *search = w->views()->openSearchWindow();
    // QMdiSubWindow becomes the parent of the widget it holds, so the frame to resize is found
    // through the content.
    auto *sub = qobject_cast<QMdiSubWindow *>(search->parentWidget());
    ASSERT_NE(sub, nullptr);
    QCoreApplication::processEvents();
    // Layouts that change post their requests while the events run.
    auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    auto rowsShown = [&] {
        const QTreeView *view = search->resultList()->view();
        if (!view->isVisible())
            return 0;
        // An empty list has no row to measure, so the height is estimated from the font. The
        // division drops a partly visible row: a viewport of 119 pixels with rows of 20 counts as
        // 5. A hidden list counts as 0 and so fails the checks.
        const int row = view->model()->rowCount() > 0 ? view->sizeHintForRow(0) : view->fontMetrics().height() + 4;
        return view->viewport()->height() / row;
    };
    EXPECT_GE(rowsShown(), kUsefulRows);
    SearchFormsWidget *forms = search->forms();
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced form" : "simple form");
        forms->setAdvanced(advanced);
        sub->resize(1000, 400);
        QCoreApplication::processEvents();
        EXPECT_GE(rowsShown(), kUsefulRows);
        // A width of 0 cannot be reached: the resize stops at the window's minimum, which is how
        // the narrowest layout is obtained. That width depends on fonts and style, so the exact
        // comparison below is made for 680 alone.
        for (int width : {680, 0}) {
            sub->resize(width, sub->height());
            settle();
            if (width > 0) {
                EXPECT_EQ(sub->width(), width);
            }
            // expectLaidOut() looks at direct children, so the form in use is checked on its own
            // and then the window around it.
            expectLaidOut(advanced ? forms->advancedForm() : forms->simpleForm());
            expectLaidOut(search);
            EXPECT_GE(rowsShown(), kUsefulRows);
        }
    }
    // Messages leave the list its rows, also in a window as low as it goes.
    for (int i = 0; i < 8; ++i)
        search->messagesPanel()->addMessage(QStringLiteral("Couldn't read /music/%1.mp3").arg(i));
    QCoreApplication::processEvents();
    EXPECT_GE(rowsShown(), kUsefulRows);
    // As with the width, asking for a height of 0 gives the lowest the window allows, now with the
    // messages taking up part of it.
    sub->resize(sub->width(), 0);
    QCoreApplication::processEvents();
    EXPECT_GE(rowsShown(), kUsefulRows);
    expectLaidOut(search);
    w->close();
}

// The other list windows lay out without overlap at their narrowest and lowest too.
TEST_F(ViewCommandsTest, ListWindowsLayOutWithoutOverlapAtTheirMinimum)
{
    auto w = start();
    w->resize(1400, 900);
    QCoreApplication::processEvents();
    // The windows are opened one at a time inside the loop, and each is closed before the next, so
    // every one is checked alone.
    const std::function<QWidget *()> opens[] = {
        [&] { return static_cast<QWidget *>(w->views()->openBrowseWindow()); },
        [&] { return static_cast<QWidget *>(w->views()->openVolumesWindow()); },
    };
    for (const auto &open : opens) {
        QWidget *content = open();
        auto *sub = qobject_cast<QMdiSubWindow *>(content->parentWidget());
        ASSERT_NE(sub, nullptr);
        SCOPED_TRACE(content->objectName().toStdString());
        sub->resize(0, 0);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // This confirms that the minimum took effect; in a window of no width the layout check
        // would tell little.
        EXPECT_GT(sub->width(), 0);
        expectLaidOut(content);
        sub->close();
    }
    w->close();
}

// A failed write of the error log while adding is reported, once per run.
TEST_F(ViewCommandsTest, AFailedErrorLogWriteIsReportedOnce)
{
    auto w = start();
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music);
    kolvane::test::writeFile(music + QStringLiteral("/a.mp3"), "not audio");
    kolvane::test::writeFile(music + QStringLiteral("/b.mp3"), "not audio");
    // The archive fails each file (its table is gone for a moment) and the log cannot be written.
    QDir().mkpath(dir.filePath(QStringLiteral("archive/errorlog.txt")));
    // A folder now bears the log's file name, so opening it for writing fails even for root, where
    // file permissions would not stop it. Renaming the table makes the archive's statements on it
    // fail while the connection itself stays usable.
    w->connection().exec(QStringLiteral("ALTER TABLE maindata RENAME TO maindata_away"));
    const AddOutcome outcome =
        kolvane::test::addFilesAndWait(w->views()->context(),
                                       {music + QStringLiteral("/a.mp3"), music + QStringLiteral("/b.mp3")});
    const QStringList failures = outcome.messages;
    // The table gets its name back before anything is checked, so the window closes over a
    // complete archive whatever the expectations say.
    w->connection().exec(QStringLiteral("ALTER TABLE maindata_away RENAME TO maindata"));
    EXPECT_TRUE(outcome.addedIds.isEmpty());
    // Each of the two files brings one message and the log brings one for the whole run, 2 + 1 =
    // 3. Reporting the log for each file would give 4.
    EXPECT_EQ(failures.size(), 3) << failures.join(u'\n').toStdString(); // two files, one log failure
    EXPECT_EQ(failures.filter(QStringLiteral("Cannot update \"errorlog.txt\"")).size(), 1)
        << failures.join(u'\n').toStdString();
    w->close();
}

// Pinging the archive's computers does not hold the window: the check runs in the background
// and the lists re-colour when it ends.
TEST_F(ViewCommandsTest, PingingRunsInTheBackgroundAndTheListsRecolourAfterIt)
{
    auto w = start();
    ArchiveRow rec;
    rec.artist = QStringLiteral("Shared");
    rec.path = QStringLiteral("//NAS/music/a.mp3");
    rec.diskId = QStringLiteral("//NAS");
    appendRow(w->connection(), rec);
    w->views()->media().setVolumes(
        {{QStringLiteral("//NAS"), QStringLiteral("//NAS/music"), QStringLiteral("/mnt/nas")}});
    BrowseWindow *browse = w->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(3);
    ResultListModel *m = browse->resultList()->model();
    ASSERT_EQ(m->rowCount(), 1);
    // The share is listed as mounted at /mnt/nas, yet its row is still pale red: for a network
    // volume the computer must also have been found reachable.
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 215, 215));

    std::promise<void> release;
    // The future is shared because the callback holding it goes into pingComputers by value and
    // must stay copyable, which a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldTheWindow{false};
    // The check waits until the test releases it. If it ran on the window thread, the release
    // below would not be reached and the wait would time out, which sets the flag. The limit of
    // five seconds turns what would be a deadlock into a failed expectation.
    w->views()->mediaMonitor()->pingComputers = [released, &heldTheWindow](const QStringList &ids, int) {
        if (released.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
            heldTheWindow = true; // the caller waited for the check
        return ids.contains(QStringLiteral("//NAS")) ? QStringList{QStringLiteral("NAS")} : QStringList{};
    };
    // The call has to return while its check is still waiting; the release comes after it for that
    // reason.
    w->views()->pingArchivedComputers(1000);
    release.set_value();
    QElapsedTimer waited;
    waited.start();
    // The end of the check reaches the window thread through events, so they are run while
    // waiting. The limit of ten seconds is longer than the five of the check, so a blocked check
    // still gets to its end.
    while (w->views()->pingRunning() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(heldTheWindow);
    EXPECT_EQ(w->reachableComputers(), QStringList{QStringLiteral("NAS")});
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(232, 255, 232));
    w->close();
}

// The volumes window over the real archive: the volume of archived rows is listed, its files open
// in a result list, acting on a file of the absent volume names the medium to insert, and
// forgetting removes its rows.
TEST_F(ViewCommandsTest, VolumesWindowListsOpensAndForgetsTheArchivesVolumes)
{
    auto w = start();
    for (int i = 0; i < 2; ++i) {
        ArchiveRow rec;
        rec.artist = QStringLiteral("Artist");
        rec.path = QStringLiteral("/Music/%1.mp3").arg(i);
        rec.diskId = QStringLiteral("FEEDBEEF");
        rec.driveLabel = QStringLiteral("STICK");
        rec.fileSize = 100;
        appendRow(w->connection(), rec);
    }
    // The rows were appended straight through the connection, so the table of known volumes is
    // brought up to date before the volumes window reads it.
    knownvolumes::ensureTable(w->connection()); // as at the next opening
    VolumesWindow *volumes = w->views()->openVolumesWindow();
    ASSERT_NE(volumes, nullptr);
    const int row = volumes->rowOf(QStringLiteral("FEEDBEEF"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(volumes->entries().at(row).presence, VolumePresence::Absent);
    EXPECT_EQ(volumes->entries().at(row).volume.fileCount, 2);
    // The row's size is in units of 1024 bytes and the total is in bytes: 2 files of 100 make 200
    // * 1024 = 204800.
    EXPECT_EQ(volumes->entries().at(row).volume.totalBytes, 200 * 1024);

    volumes->table()->selectRow(row);
    volumes->openFilesAction()->trigger();
    auto *files = qobject_cast<VolumeFilesWindow *>(w->mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(files, nullptr);
    ResultList *list = files->resultList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // exploreFocused() works on the current row, so one is set first.
    list->view()->setCurrentIndex(list->model()->index(0, 0));
    {
        // The answerer must exist before the call, since the message box blocks until it is
        // answered. The block ends its life, so the next question meets its own answerer.
        ModalAnswerer answerer({{QStringLiteral("OK"), {}}});
        EXPECT_FALSE(list->exploreFocused());
        EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("Insert volume STICK (FEEDBEEF) to use this file")});
    }

    // Opening the files window took the activation, so the volumes window is made active again
    // before its command is used.
    for (QMdiSubWindow *sub : w->mdiArea()->subWindowList())
        if (sub->widget() == volumes)
            w->mdiArea()->setActiveSubWindow(sub);
    volumes->table()->selectRow(volumes->rowOf(QStringLiteral("FEEDBEEF")));
    {
        ModalAnswerer answerer({{QStringLiteral("Yes"), {}}});
        volumes->forgetAction()->trigger();
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts.at(0).contains(QStringLiteral("Its 2 archived files")));
    }
    // rowOf() gives -1 for a volume that is not listed, which is why the row number was checked to
    // be at least 0 before its use above.
    EXPECT_EQ(volumes->rowOf(QStringLiteral("FEEDBEEF")), -1);
    EXPECT_EQ(w->fileCount(), 0);
    EXPECT_EQ(list->model()->rowCount(), 0); // the open list was refreshed
    w->close();
}

// An archive on a filesystem that fills while a folder is added: the adding window's counts and
// rows are those committed, the messages say that the failed transaction's rows were not kept, and
// once there is room a second run adds the rest.
TEST_F(ViewCommandsTest, AFullArchiveCountsOnlyTheRowsKeptAndASecondRunAddsTheRest)
{
    if (!kolvane::test::haveProgram(QStringLiteral("sox")) || !kolvane::test::haveProgram(QStringLiteral("lame")))
        GTEST_SKIP() << "sox and lame are needed";
    // In a private namespace the mounts below stay invisible to the rest of the system. This comes
    // before the first mount, and without the rights for it the test is skipped.
    if (!kolvane::test::enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount a small filesystem in a private mount namespace";
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music);
    ASSERT_TRUE(makeMp3(music + QStringLiteral("/seed.mp3"), QStringLiteral("Artist")));
    constexpr int kFiles = 300;
    // One encoded file is copied instead of encoding 300. The seed counts as the first, so the
    // loop starts at 1 and makes 299 copies. Division by 50 spreads them over "folder 0" to
    // "folder 5": number 49 goes to 0, number 50 to 1 and number 299 to 5.
    for (int i = 1; i < kFiles; ++i) {
        const QString folder = music + QStringLiteral("/folder %1").arg(i / 50);
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(music + QStringLiteral("/seed.mp3"),
                                folder + QStringLiteral("/a rather long file name, number %1.mp3").arg(i)));
    }
    const QByteArray archiveFolder = QFile::encodeName(dir.filePath(QStringLiteral("archive")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("archive"))));
    // The small filesystem is mounted before the window starts, so the archive is created on it.
    // The music stays outside, and the limit touches the archive folder alone.
    ASSERT_EQ(::mount("tmpfs", archiveFolder.constData(), "tmpfs", 0, "size=16m"), 0);
    auto w = start();
    auto scalar = [&](const QString &sql) {
        Statement s(w->connection(), sql);
        return s.next() ? s.toInt(0) : -1;
    };
    // Room for a few pages more than the new archive holds.
    struct statvfs fs {
    };
    ASSERT_EQ(::statvfs(archiveFolder.constData(), &fs), 0);
    // Used space is the blocks that are not free times the fragment size. The new limit adds 12 *
    // 4096 = 49152 bytes: with 819200 bytes in use it becomes 868352, enough to begin adding but
    // not for 300 rows.
    const quint64 used = quint64(fs.f_blocks - fs.f_bfree) * fs.f_frsize;
    const QByteArray size = "size=" + QByteArray::number(used + 12 * 4096);
    // A remount changes the limit and keeps the content, so the archive can stay open.
    ASSERT_EQ(::mount(nullptr, archiveFolder.constData(), nullptr, MS_REMOUNT, size.constData()), 0);

    // Each report of counts replaces the one before, so after a run "last" holds the final
    // figures, while the messages are all kept.
    struct RecordingProgress : AddProgress {
        AddCounts last;
        QStringList messages;
        void showCounts(const AddCounts &counts) override { last = counts; }
        void addMessage(const QString &text) override { messages << text; }
    } progress;
    const AddOutcome full = kolvane::test::addFolderAndWait(w->views()->context(), music, Subfolders::Yes,
                                                            {QStringLiteral("MP3")}, &progress);
    EXPECT_FALSE(full.failure.isEmpty());
    // The table itself says how many rows were committed, and the outcome and the last reported
    // counts are measured against it. Rows counted before the failed transaction was undone would
    // make them too high.
    const int kept = scalar(QStringLiteral("SELECT count(*) FROM maindata"));
    EXPECT_LT(kept, kFiles);
    EXPECT_EQ(full.addedIds.size(), kept);
    EXPECT_EQ(progress.last.added, kept);
    EXPECT_EQ(progress.messages.filter(QStringLiteral("added in the failed transaction were not kept")).size(), 1)
        << progress.messages.join(u'\n').toStdString();

    ASSERT_EQ(::mount(nullptr, archiveFolder.constData(), nullptr, MS_REMOUNT, "size=16m"), 0);
    RecordingProgress second;
    const AddOutcome rest = kolvane::test::addFolderAndWait(w->views()->context(), music, Subfolders::Yes,
                                                            {QStringLiteral("MP3")}, &second);
    EXPECT_TRUE(rest.failure.isEmpty()) << rest.failure.toStdString();
    // The files kept by the first run are recognised and not added twice: if 100 were kept, 200
    // are added now. The total of 300 below would show a duplicate or a gap.
    EXPECT_EQ(rest.addedIds.size(), kFiles - kept);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM maindata")), kFiles);
    w->close();
    // The window is destroyed before the unmount, so that its connection no longer holds files on
    // that filesystem.
    w.reset();
    ::umount2(archiveFolder.constData(), MNT_DETACH);
}
