// Adding runs over a few thousand real files through the main window: the run works on a thread of
// its own; Esc on its progress window is Cancel with its question ("No" goes on, "Yes" stops),
// closing the adding window or the program cancels it and closes once it has ended; the rows
// added so far stay and the archive passes its check. While the number of files is unknown the
// progress bar shows no fraction.
#include "../media/mediatools.h"
#include "addfiles/addingprogressdialog.h"
#include "addfiles/taskaddprogress.h"
#include "addingwait.h"
#include "archive/statement.h"
#include "commands/viewcommands.h"
#include "modalanswerer.h"
#include "search/searchwindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;
using kolvane::test::waitUntil;

namespace {

constexpr int kFiles = 3000;
constexpr int kHoldAt = 500; // rows added when the run is held for the test to cancel it

class AddingRunTest : public ::testing::Test
{
protected:
    // One library of small real MP3 files (copies of one clip) for every test.
    static void SetUpTestSuite()
    {
        sharedLibrary = std::make_unique<QTemporaryDir>();
        const QString seed = sharedLibrary->filePath(QStringLiteral("seed.mp3.tmp"));
        libraryMade = kolvane::test::haveProgram(QStringLiteral("sox"))
                      && kolvane::test::haveProgram(QStringLiteral("lame")) && kolvane::test::makeMp3(seed);
        for (int i = 0; libraryMade && i < kFiles; ++i) {
            const QString folder =
                sharedLibrary->filePath(QStringLiteral("music/album %1").arg(i / 100, 2, 10, QLatin1Char('0')));
            QDir().mkpath(folder);
            libraryMade = QFile::copy(seed, folder + QStringLiteral("/track %1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        }
    }
    static void TearDownTestSuite() { sharedLibrary.reset(); }

    void SetUp() override
    {
        if (!libraryMade)
            GTEST_SKIP() << "sox and lame are needed";
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::FIRST_TIME_USAGE, 0);
    }
    void TearDown() override
    {
        release();
        TaskAddProgress::countsHook = nullptr;
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }
    static QString music() { return sharedLibrary->filePath(QStringLiteral("music")); }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        w->runStartup();
        return w;
    }

    // Holds the run on its thread once it has added kHoldAt rows, until release().
    void holdTheRun()
    {
        TaskAddProgress::countsHook = [this](const AddCounts &counts) {
            if (counts.added < kHoldAt || released.load())
                return;
            held.store(true);
            while (!released.load())
                std::this_thread::yield();
        };
    }
    bool waitUntilHeld()
    {
        return waitUntil([this] { return held.load(); });
    }
    void release() { released.store(true); }

    // Opens an adding window on the library and starts its run.
    SearchWindow *startAdding(MainWindow &w)
    {
        AddRequest request;
        request.folder = music();
        request.masks = {QStringLiteral("MP3")};
        SearchWindow *adding = w.views()->openAddingWindow(SearchWindow::FolderMode, request);
        adding->runAdding();
        return adding;
    }

    static int rows(MainWindow &w)
    {
        Statement q(w.connection(), QStringLiteral("SELECT count(*) FROM maindata"));
        return q.next() ? q.toInt(0) : -1;
    }
    static QString integrity(MainWindow &w)
    {
        Statement q(w.connection(), QStringLiteral("PRAGMA integrity_check"));
        return q.next() ? q.toText(0) : QString();
    }

    QTemporaryDir dir;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    static inline std::unique_ptr<QTemporaryDir> sharedLibrary;
    static inline bool libraryMade = false;
};

} // namespace

// Esc and the close button of the progress window ask; "No" goes on to the end, "Yes" stops with
// the rows added so far.
TEST_F(AddingRunTest, EscAndTheCloseButtonAskAndYesStopsWithTheRowsAddedSoFar)
{
    const struct {
        const char *answer;
        bool closeButton; // else Esc
        bool stops;
    } cases[] = {{"&No", false, false}, {"&Yes", false, true}, {"&Yes", true, true}};
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.closeButton ? " close button" : " Esc"));
        held.store(false);
        released.store(false);
        // An archive of its own for each answer.
        SettingsStore(settingsFile())
            .writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive %1").arg(++run)));
        auto w = start();
        holdTheRun();
        SearchWindow *adding = startAdding(*w);
        ASSERT_TRUE(adding->isRunning());
        ASSERT_TRUE(waitUntilHeld());
        QPointer<AddingProgressDialog> progress = adding->progressWindow();
        ASSERT_TRUE(progress && progress->isVisible());
        {
            ModalAnswerer answerer({{QString::fromLatin1(c.answer), QString()}});
            if (c.closeButton) {
                EXPECT_FALSE(progress->close()); // the window goes when the run has ended
            } else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(progress, &esc);
            }
            EXPECT_EQ(answerer.texts, QStringList{AddProgress::cancelQuestion()});
        }
        release();
        ASSERT_TRUE(waitUntil([&] { return !adding->isRunning(); }));
        const int kept = rows(*w);
        if (c.stops) {
            EXPECT_GE(kept, kHoldAt);
            EXPECT_LT(kept, kFiles);
        } else {
            EXPECT_EQ(kept, kFiles);
        }
        EXPECT_EQ(adding->listedIds().size(), kept); // the window lists the rows that stay
        EXPECT_EQ(adding->addPanelText(QStringLiteral("Files added")), QString::number(kept));
        EXPECT_TRUE(waitUntil([&] { return progress.isNull(); })); // the progress window went
        EXPECT_TRUE(adding->isVisible());                          // the adding window stays
        EXPECT_EQ(integrity(*w), QStringLiteral("ok"));
        EXPECT_EQ(w->fileCount(), kept);
        TaskAddProgress::countsHook = nullptr;
        w->close();
    }
}

// Closing the adding window while it adds cancels the run; the window closes once it has ended.
TEST_F(AddingRunTest, ClosingTheAddingWindowCancelsAndClosesWhenTheRunHasEnded)
{
    auto w = start();
    holdTheRun();
    SearchWindow *adding = startAdding(*w);
    ASSERT_TRUE(waitUntilHeld());
    QMdiSubWindow *sub = nullptr;
    for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
        if (s->widget() == adding)
            sub = s;
    ASSERT_NE(sub, nullptr);
    QPointer<QMdiSubWindow> frame(sub);
    EXPECT_FALSE(sub->close()); // refused while the run ends
    EXPECT_TRUE(adding->closePending());
    release();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }));
    const int kept = rows(*w);
    EXPECT_GE(kept, kHoldAt);
    EXPECT_LT(kept, kFiles);
    EXPECT_EQ(integrity(*w), QStringLiteral("ok"));
    w->close();
}

// Quitting while files are added cancels the run; the program closes once it has ended.
TEST_F(AddingRunTest, QuittingCancelsTheRunAndClosesWhenItHasEnded)
{
    auto w = start();
    holdTheRun();
    startAdding(*w);
    ASSERT_TRUE(waitUntilHeld());
    EXPECT_FALSE(w->close()); // waits for the run
    EXPECT_TRUE(w->isVisible());
    release();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    const int kept = rows(*w);
    EXPECT_GE(kept, kHoldAt);
    EXPECT_LT(kept, kFiles);
    EXPECT_EQ(integrity(*w), QStringLiteral("ok"));
}

// While the folders are walked the number of files is unknown: the bar runs without a fraction
// (a range of 0 to 0), never standing at a share of the top folder's subfolders.
TEST_F(AddingRunTest, TheBarShowsNoFractionWhileTheNumberOfFilesIsUnknown)
{
    auto w = start();
    AddRequest request;
    request.folder = music();
    request.masks = {QStringLiteral("MP3")};
    SearchWindow *adding = w->views()->openAddingWindow(SearchWindow::FolderMode, request);
    QList<QPair<int, int>> ranges; // the bar's range at every report of the counters
    QTimer::singleShot(0, adding, [&] {
        // The progress window exists once the run has started.
        if (AddingProgressDialog *progress = adding->progressWindow()) {
            QProgressBar *bar = progress->progressBar();
            progress->countsShown = [&, bar](const AddCounts &) { ranges.append({bar->minimum(), bar->maximum()}); };
        }
    });
    adding->runAdding();
    ASSERT_TRUE(waitUntil([&] { return !adding->isRunning(); }));
    EXPECT_EQ(rows(*w), kFiles);
    ASSERT_FALSE(ranges.isEmpty());
    for (const auto &range : ranges)
        ASSERT_EQ(range, qMakePair(0, 0));
    w->close();
}
