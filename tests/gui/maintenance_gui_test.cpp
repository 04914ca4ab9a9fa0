// The archive check dialog and the duplicates window over a main window with an archive of its own.
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"
#include "commands/viewcommands.h"
#include "common/backgroundtask.h"
#include "lists/mediastate.h"
#include "maintenance/checkarchivedialog.h"
#include "maintenance/checkprogresswindow.h"
#include "maintenance/duplicateswindow.h"
#include "modalanswerer.h"
#include "preferences/archivecommands.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "shell/systemmessagewindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

constexpr const char *kDisk = "C0FFEE01";   // mounted at "/" in these tests
constexpr const char *kAbsent = "FEEDBEEF"; // a removable medium never mounted

// Gives each test a temporary directory with its own settings file, archive, temp and music
// folders, and a shown main window that has been through its startup. Rows are written straight
// into the archive table and files into the music folder, so a test decides for each row whether
// its file exists.
class MaintenanceWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are written before the window is built, so that it starts on the temporary
        // archive folder with the delete confirmation and the trash switched off. A test that
        // wants another value writes it later through main->settingsStore().
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::CONFIRM_DELETE, 0);
        store.writeRegInt(QStringLiteral("DELETE_TO_TRASH"), 0);
        QDir().mkpath(dir.filePath(QStringLiteral("archive")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.filePath(QStringLiteral("tmp"));
        // Startup is left to the explicit runStartup() call below, so that the answerer for the
        // welcome dialog is in place before the dialog can open.
        options.startOnShow = false;
        main = std::make_unique<MainWindow>(options);
        main->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
        main->runStartup();
        // One volume is declared, mounted at the root. A row with another disk id therefore
        // belongs to a disk that is not there, whatever its path says. This comes after
        // runStartup(), which collects the local drives itself.
        main->views()->media().setVolumes({{QString::fromLatin1(kDisk), {}, QStringLiteral("/")}});
    }
    // Child windows go first, then the main window, and the object is destroyed here while the
    // temporary directory with its archive still exists. The quit tests arrive with the window
    // already closed, and the same steps run again.
    void TearDown() override
    {
        main->closeAllChildWindows();
        main->close();
        main.reset();
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    // A row; its file is written when `content` is given and the disk is the mounted one.
    qint32 addRow(const QString &name, const QString &artist, const QString &title, const QByteArray &content = {},
                  const char *disk = kDisk, int driveType = 3)
    {
        ArchiveRow rec;
        rec.artist = artist;
        rec.title = title;
        rec.format = 2;
        rec.fileSize = 100;
        rec.path = dir.filePath(QStringLiteral("music/") + name);
        rec.diskId = QString::fromLatin1(disk);
        rec.driveTypeNo = driveType;
        // Without content no file is created, and the row points at a path that does not exist;
        // the check tests build their missing files this way. The disk id is not looked at here,
        // so callers naming another disk pass empty content.
        if (!content.isEmpty()) {
            QFile f(rec.path);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
        return appendRow(main->connection(), rec);
    }

    // Asks the table itself by id, so the answer does not depend on what a window or list
    // currently shows.
    bool exists(qint32 id)
    {
        Statement q(main->connection(), QStringLiteral("SELECT 1 FROM maindata WHERE id = ?"));
        q.bind(1, id);
        return q.next();
    }

    QAction *action(const char *name) { return main->findChild<QAction *>(QLatin1String(name)); }

    // Looks through the open subwindows anew on each call. The result is null before the window
    // opens and after it has gone, and equal pointers from two calls mean that the same window was
    // reused.
    DuplicatesWindow *duplicatesWindow()
    {
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (auto *w = qobject_cast<DuplicatesWindow *>(sub->widget()))
                return w;
        return nullptr;
    }

    // Keeps the event loop turning until the condition holds or 30 seconds have passed. It does
    // not report which of the two happened, so callers test the condition again afterwards. A
    // condition that holds at the start returns without processing an event.
    void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Declared before the window because members are destroyed in reverse order: the directory
    // must outlive whatever still has files open in it.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;
};

} // namespace

TEST_F(MaintenanceWindowsTest, CheckAsksPerCheckAndNeverCallsAnAbsentMediumsFileMissing)
{
    // Each row stands for one outcome: a file that is there, one missing from the mounted disk,
    // one on an absent removable medium, one on an unknown disk with the fixed drive type, and one
    // whose path cannot be resolved.
    const qint32 here = addRow(QStringLiteral("here.mp3"), QStringLiteral("A"), QStringLiteral("Here"), "audio");
    const qint32 gone = addRow(QStringLiteral("gone.mp3"), QStringLiteral("A"), QStringLiteral("Gone"));
    const qint32 stick = addRow(QStringLiteral("stick.mp3"), QStringLiteral("A"), QStringLiteral("Stick"), {}, kAbsent,
                                2);
    const qint32 lost = addRow(QStringLiteral("lost.mp3"), QStringLiteral("A"), QStringLiteral("Lost"), {}, "0BADF00D",
                               3);
    // A file behind a link loop cannot be tested: not checked, never missing.
    const QString loop = dir.filePath(QStringLiteral("music/loop"));
    // The link names itself as its target, so resolving a path below it fails with a loop error
    // rather than "not found". The text of that error is expected in the results further down.
    ASSERT_TRUE(QFile::link(loop, loop));
    const qint32 behindLoop = addRow(QStringLiteral("loop/a.mp3"), QStringLiteral("A"), QStringLiteral("Loop"));
    main->settingsStore().writeRegInt(keys::CHECK_INDIVIDUAL_FILES, 1);

    QAction *check = action("CheckArchiveAction");
    ASSERT_TRUE(check);
    // Answers the dialog and its questions by what is up, whatever the progress window does
    // meanwhile: "&Check archive" once, No to the first question, Yes to the second, then close.
    QStringList questions;
    QString resultsText;
    bool checkPressed = false;
    QPointer<QMessageBox> lastBox;
    QTimer answerer;
    // trigger() below blocks while the dialog is open, so the answers have to come from a timer,
    // which the dialog's own event loop keeps firing.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The click is queued, so a later tick can meet the same box before it has closed.
            // Without this test its text would be recorded twice and the count that picks the
            // button would be wrong. The guarded pointer turns null when a box is destroyed, so a
            // new box at the same address is not mistaken for the old one.
            if (box == lastBox)
                return;
            lastBox = box;
            questions << box->text();
            // The text was appended just above, so a size of 1 means this is the first question,
            // which gets No. The second makes the size 2 and gets Yes.
            QAbstractButton *b = box->button(questions.size() == 1 ? QMessageBox::No : QMessageBox::Yes);
            // Queued so that this slot returns before the click is handled. A direct click would
            // run whatever it opens inside the timer's own slot.
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        // The variable holds the check button, not the dialog. A modal window without such a
        // child, or no modal window at all, is left alone until a later tick.
        auto *dialog = modal ? modal->findChild<QPushButton *>(QStringLiteral("CheckButton")) : nullptr;
        if (!dialog)
            return;
        if (!checkPressed) {
            checkPressed = true;
            QMetaObject::invokeMethod(dialog, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (questions.size() >= 2 && dialog->isEnabled()) {
            // Two questions answered and the button enabled again mean that the run is over. The
            // timer stops before the dialog is accepted, and the results are copied now because
            // they cannot be read once the dialog is gone.
            answerer.stop();
            if (auto *results = modal->findChild<QPlainTextEdit *>())
                resultsText = results->toPlainText();
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        }
    });
    answerer.start(10);
    // addRow() writes to the table behind the window's back, so the count has to be read again
    // before the check can be seen to lower it from 5 to 4.
    main->updateFileCount();
    ASSERT_EQ(main->fileCount(), 5);
    check->trigger();
    // The order matters for what follows: the first question, about the row on the unknown disk,
    // was declined, and the second, about the missing file, was accepted. Of the five rows one
    // goes.
    ASSERT_EQ(questions.size(), 2);
    // Each question names the files it is about.
    EXPECT_EQ(questions[0], QStringLiteral("Delete 1 invalid file reference in the database?\n\n")
                                + dir.filePath(QStringLiteral("music/lost.mp3")));
    EXPECT_EQ(questions[1],
              QStringLiteral("Delete 1 record in the database?\n\n") + dir.filePath(QStringLiteral("music/gone.mp3")));
    // "Files in archive" follows the row the check removed.
    EXPECT_EQ(main->fileCount(), 4);
    EXPECT_EQ(main->fileCountPanelText(), QStringLiteral("Files in archive: 4"));
    EXPECT_TRUE(exists(here));
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(stick)); // absent removable medium: unavailable, never missing
    EXPECT_TRUE(exists(lost));  // declined
    EXPECT_TRUE(exists(behindLoop));
    EXPECT_TRUE(resultsText.contains(loop + QStringLiteral("/a.mp3: not checked (Too many levels of symbolic links)")))
        << resultsText.toStdString();
    // The boxes are stored as they were left.
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_INDIVIDUAL_FILES), 1);
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_FIXED_DRIVES), 1);
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_NETWORK_COMPUTERS), 0);
}

TEST_F(MaintenanceWindowsTest, DuplicatesAreListedInColouredGroupsAndMarkedOnesDeleted)
{
    // Rows a and b differ in letter case but hold the same bytes; c and d differ in letter case
    // and in content. The tag search must therefore find two groups and the content search one.
    // The apostrophe, percent sign and brackets are characters with a meaning in SQL text or
    // patterns, and must be matched as plain characters.
    const qint32 a = addRow(QStringLiteral("a.mp3"), QStringLiteral("Beatles"), QStringLiteral("Yesterday"), "same");
    const qint32 b = addRow(QStringLiteral("b.mp3"), QStringLiteral("BEATLES"), QStringLiteral("YESTERDAY"), "same");
    const qint32 c = addRow(QStringLiteral("c.mp3"), QStringLiteral("Abba"), QStringLiteral("It's 100% [live]"),
                            "other");
    const qint32 d = addRow(QStringLiteral("d.mp3"), QStringLiteral("ABBA"), QStringLiteral("it's 100% [LIVE]"), "x");
    addRow(QStringLiteral("e.mp3"), QStringLiteral("Alone"), QStringLiteral("Alone"), "alone");
    main->settingsStore().writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, 2);

    {
        ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
        action("FindDuplicatesAction")->trigger();
        // isSearching() is false both before a search begins and after it ends, so hasSearched()
        // is needed to tell the two apart. The answerer must also have used its answer, or the
        // method dialog has not been dealt with yet.
        waitFor([&] {
            return answers.remaining() == 0 && duplicatesWindow() && duplicatesWindow()->hasSearched()
                   && !duplicatesWindow()->isSearching();
        });
    }
    DuplicatesWindow *w = duplicatesWindow();
    ASSERT_TRUE(w);
    ResultListModel *m = w->resultList()->model();
    ASSERT_EQ(m->rowCount(), 4);
    // Artist descending: Beatles, then Abba.
    QList<qint32> ids;
    QList<int> groups;
    for (const ListEntry &e : m->topLevelEntries()) {
        ids << e.rowId;
        groups << e.group;
    }
    EXPECT_EQ(ids, (QList<qint32>{a, b, c, d}));
    EXPECT_EQ(groups, (QList<int>{1, 1, 2, 2}));
    // Rows 0 and 2 are the first rows of groups 1 and 2, so these two lines compare the background
    // of one group with that of the next, in different columns.
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(m->data(m->index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(202, 228, 255));
    EXPECT_TRUE(w->captionLabel()->text().startsWith(QStringLiteral("2 groups of possible duplicates, 4 files")));

    // A second "Find duplicates" brings the same window; content groups only a and b.
    action("FindDuplicatesAction")->trigger();
    EXPECT_EQ(duplicatesWindow(), w);
    {
        ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
        // The setting decides which method the dialog starts with, so it is written before
        // newSearch() opens it. The answerer just presses the search button and changes nothing in
        // the dialog.
        main->settingsStore().writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, 0);
        w->newSearch();
        waitFor([&] { return !w->isSearching(); });
    }
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->topLevelEntries()[0].rowId, a);
    EXPECT_EQ(m->topLevelEntries()[1].rowId, b);
    EXPECT_TRUE(w->captionLabel()->text().startsWith(QStringLiteral("1 group of possible duplicates, 2 files")))
        << w->captionLabel()->text().toStdString();

    // Cancelling a later method dialog keeps the list.
    {
        ModalAnswerer answers({{QStringLiteral("&Cancel"), {}}});
        w->newSearch();
    }
    EXPECT_EQ(m->rowCount(), 2);

    // The popup has no tag editing, renaming or organizing.
    {
        // The caller owns the menu that is returned, and the smart pointer deletes it at the end
        // of the block.
        std::unique_ptr<QMenu> menu(w->resultList()->buildContextMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        // The labels are joined so that an unwanted entry is found even as part of a longer label.
        // The wanted entry is compared as a whole label instead.
        for (const char *absent : {"Modify tags", "Rename files", "File &organizer"})
            EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QLatin1String(absent))) << absent;
        EXPECT_TRUE(texts.contains(QStringLiteral("Delete file(s) from disk")));
    }

    // Tick b and delete the marked: b's file and row go, a stays. One question, naming the file,
    // also while the removal confirmation is switched on.
    main->settingsStore().writeRegInt(keys::CONFIRM_DELETE, 1);
    // The window works from settings it has already read, so a value written to the store takes
    // effect here after a reload.
    main->reloadGeneralSettings();
    // After the content search row 0 is a and row 1 is b, so ticking row 1 marks b.
    EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(w->markedRows(), QList<int>{1});
    {
        // Two answers are offered although one question is expected. A separate removal
        // confirmation would use up the "&Ok" and leave none; one remaining answer proves that it
        // was not asked.
        ModalAnswerer answers({{QStringLiteral("&Yes"), {}}, {QStringLiteral("&Ok"), {}}});
        w->deleteMarkedAction()->trigger();
        EXPECT_EQ(answers.remaining(), 1) << "asked twice";
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], QStringLiteral("Delete 1 file permanently from disk and archive? It is not "
                                                   "moved to the trash.\n\n")
                                        + dir.filePath(QStringLiteral("music/b.mp3")));
    }
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("music/b.mp3"))));
    // The list keeps a although its group now has a single member: deleting takes out the deleted
    // row and does not regroup the rest.
    EXPECT_EQ(m->rowCount(), 1);
}

TEST_F(MaintenanceWindowsTest, CancellingTheFirstMethodDialogClosesTheWindow)
{
    ModalAnswerer answers({{QStringLiteral("&Cancel"), {}}});
    action("FindDuplicatesAction")->trigger();
    // Waits for both the answered dialog and the vanished window, because the window may go some
    // events after the dialog has closed.
    waitFor([&] { return answers.remaining() == 0 && !duplicatesWindow(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(duplicatesWindow(), nullptr);
}

namespace {

// Holds a run on its thread at its `holdAt`-th cancel check until the run is cancelled: the run
// is then in its middle, whatever the machine's speed.
class HoldRun
{
public:
    explicit HoldRun(int holdAt)
    {
        ProgressRelay::stepHook() = [this, holdAt](BackgroundTask &task) {
            // With holdAt 3, calls 1 and 2 return at once and call 3 holds. Later calls also get
            // past this test, but by then the cancel has been requested and the loop below ends
            // immediately.
            if (++m_calls < holdAt)
                return;
            m_held = true;
            // Cancelling is the sole way out of this loop, so a test that holds a run must also
            // stop it.
            while (!task.isCancelRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~HoldRun() { ProgressRelay::stepHook() = {}; }
    bool held() const { return m_held.load(); }

private:
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_held{false};
};

// How a running operation is stopped: Esc on its progress window, closing its window, quitting.
enum class Stop { Esc, CloseWindow, Quit };

// The event is sent straight to the widget, so the result does not depend on keyboard focus, and
// its handler has finished when this returns.
void pressEscape(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Opens the file a second time, read-only, so the check does not go through the connection that
// the window is using. A query that yields no row counts as a failure.
bool integrityOk(const QString &path)
{
    Connection db;
    db.open(path, Connection::OpenMode::ReadOnly);
    Statement q(db, QStringLiteral("PRAGMA integrity_check"));
    return q.next() && q.toText(0) == QStringLiteral("ok");
}

struct StopCase {
    const char *name;
    bool content; // the "Bit pattern" method, else "Tag - Artist/Title"
    Stop stop;
};

class DuplicateSearchStops : public MaintenanceWindowsTest, public ::testing::WithParamInterface<StopCase>
{
};

} // namespace

// Esc on the progress window cancels the search (the rows found so far stay listed); closing the
// window or quitting cancels it and closes once it has stopped. The reported crash: Esc, then
// closing the window, aborted the program.
TEST_P(DuplicateSearchStops, MidRunWithoutCrashKeepingWhatWasFound)
{
    const StopCase c = GetParam();
    constexpr int kPairs = 400;
    {
        Transaction t(main->connection());
        // i / 2 puts neighbours in one group: rows 0 and 1 share "Artist 0", rows 798 and 799
        // share "Artist 399", which makes 400 pairs. For the content method the first four rows
        // get files, all with the same bytes; the other rows have none.
        for (int i = 0; i < kPairs * 2; ++i)
            addRow(QStringLiteral("f%1.mp3").arg(i), QStringLiteral("Artist %1").arg(i / 2), QStringLiteral("Title"),
                   c.content && i < 4 ? QByteArray(20000, 'x') : QByteArray());
        t.commit();
    }
    main->settingsStore().writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, c.content ? 0 : 2);
    // The tag walk checks every 256 rows: held at the third check, whole groups are listed.
    HoldRun hold(c.content ? 1 : 3);
    ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
    action("FindDuplicatesAction")->trigger();
    // The progress window has to be visible as well as the run held, because the Esc case sends
    // its key to that window.
    waitFor([&] { return hold.held() && duplicatesWindow() && duplicatesWindow()->progressWindow()->isVisible(); });
    // A guarded pointer, because the window is destroyed during the test; its turning null is how
    // the test sees that the window has closed.
    QPointer<DuplicatesWindow> w = duplicatesWindow();
    ASSERT_TRUE(w && hold.held());
    ASSERT_TRUE(w->isSearching());
    int listed = -1;
    QString caption;
    // The count and caption are taken at the moment the search reports its end, since the window
    // may be gone right afterwards. A count of -1 means that no such report has come yet, as 0
    // rows would be a valid result.
    QObject::connect(w, &DuplicatesWindow::searchFinished, w, [&] {
        listed = w->resultList()->model()->rowCount();
        caption = w->captionLabel()->text();
    });
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_TRUE(sub);
    switch (c.stop) {
    case Stop::Esc:
        pressEscape(w->progressWindow());
        EXPECT_TRUE(w->progressWindow()->isVisible()) << "the window stays until the search has stopped";
        sub->close(); // at once, while the search may still be unwinding
        break;
    case Stop::CloseWindow:
        // No events are processed between this call and the next line, so the window must have put
        // off its own destruction.
        sub->close();
        EXPECT_TRUE(w) << "closed only once the search has stopped";
        break;
    case Stop::Quit:
        main->close();
        break;
    }
    waitFor([&] { return listed >= 0 && !w; });
    EXPECT_FALSE(w);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Cancelled"))) << caption.toStdString();
    // The content run is held at its first cancel check, where nothing need have been found, so
    // just its caption is tested. The tag run is held later and must list something, fewer than
    // all 800 rows, and an even number because its groups are pairs.
    if (!c.content) {
        EXPECT_GT(listed, 0);
        EXPECT_LT(listed, kPairs * 2);
        EXPECT_EQ(listed % 2, 0) << "whole groups only";
    }
    if (c.stop == Stop::Quit) {
        waitFor([&] { return !main->isVisible(); });
        EXPECT_FALSE(main->isVisible());
    }
    EXPECT_FALSE(BackgroundTasks::instance().anyRunning());
    EXPECT_TRUE(integrityOk(main->archivePath()));
}

// Both methods are combined with the three ways of stopping. The last argument turns the case's
// name into the test's suffix, so the names must differ and hold nothing but letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, DuplicateSearchStops,
    ::testing::Values(StopCase{"TagsEsc", false, Stop::Esc}, StopCase{"TagsClose", false, Stop::CloseWindow},
                      StopCase{"TagsQuit", false, Stop::Quit}, StopCase{"ContentEsc", true, Stop::Esc},
                      StopCase{"ContentClose", true, Stop::CloseWindow}, StopCase{"ContentQuit", true, Stop::Quit}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return info.param.name; });

namespace {
class CheckStops : public MaintenanceWindowsTest, public ::testing::WithParamInterface<Stop>
{
};
} // namespace

// The file-by-file check stopped in its middle deletes nothing and asks nothing; Esc on its
// progress window leaves the dialog open, closing the dialog or quitting closes it.
TEST_P(CheckStops, MidRunDeletesNothing)
{
    const Stop stop = GetParam();
    constexpr int kRows = 300;
    {
        Transaction t(main->connection());
        // These rows lie on the mounted disk and have no files, so a completed check would offer
        // to delete them. An unchanged table and no question show that the stopped run dropped
        // what it had found so far.
        for (int i = 0; i < kRows; ++i)
            addRow(QStringLiteral("missing%1.mp3").arg(i), QStringLiteral("A"), QStringLiteral("T"));
        t.commit();
    }
    main->settingsStore().writeRegInt(keys::CHECK_INDIVIDUAL_FILES, 1);
    HoldRun hold(100);
    QStringList boxes;
    bool stopped = false;
    bool dialogOpenAfterEsc = false;
    QTimer driver;
    // Each tick takes at most one step, chosen from what is on the screen: dismiss a box, start
    // the check, stop it once it is held, or close the dialog. An unexpected box is recorded and
    // rejected, so that the test fails at the end instead of hanging.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->reject();
            return;
        }
        auto *dialog = main->findChild<CheckArchiveDialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        if (!dialog->checkTask()) {
            dialog->runChecks();
            return;
        }
        // The flag makes sure that the stop is sent once; the ticks after it find the run still
        // winding down.
        if (!stopped && hold.held()) {
            stopped = true;
            switch (stop) {
            case Stop::Esc:
                pressEscape(dialog->progressWindow());
                break;
            case Stop::CloseWindow:
                pressEscape(dialog);
                break;
            case Stop::Quit:
                main->close();
                break;
            }
            return;
        }
        // After Esc the dialog stays open, so the test has to close it or trigger() would not
        // return. The button is read first, as its being enabled shows that another check could be
        // started. The other two ways close the dialog themselves.
        if (stopped && stop == Stop::Esc && !dialog->isChecking()) {
            dialogOpenAfterEsc = dialog->checkButton()->isEnabled();
            dialog->accept();
        }
    });
    driver.start(5);
    action("CheckArchiveAction")->trigger(); // returns when the dialog has closed
    driver.stop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    if (stop == Stop::Esc)
        EXPECT_TRUE(dialogOpenAfterEsc);
    if (stop == Stop::Quit) {
        waitFor([&] { return !main->isVisible(); });
        EXPECT_FALSE(main->isVisible());
    }
    EXPECT_FALSE(BackgroundTasks::instance().anyRunning());
    Statement count(main->connection(), QStringLiteral("SELECT count(*) FROM maindata"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.toInt(0), kRows);
    EXPECT_TRUE(integrityOk(main->archivePath()));
}

INSTANTIATE_TEST_SUITE_P(Ways, CheckStops, ::testing::Values(Stop::Esc, Stop::CloseWindow, Stop::Quit),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return std::string(info.param == Stop::Esc           ? "Esc"
                                                : info.param == Stop::CloseWindow ? "CloseDialog"
                                                                                  : "Quit");
                         });

namespace {
// The name becomes the suffix of the test; the flag chooses between packDatabase() and
// emptyDatabase().
struct ArchiveRunCase {
    const char *name;
    bool pack; // else empty
    Stop stop;
};
class ArchiveRunStops : public MaintenanceWindowsTest, public ::testing::WithParamInterface<ArchiveRunCase>
{
};
} // namespace

// Packing and emptying stopped in their middle (Esc or closing the message window, quitting)
// change nothing; the archive is whole and the program reads it again.
TEST_P(ArchiveRunStops, MidRunChangeNothing)
{
    const ArchiveRunCase c = GetParam();
    constexpr int kRows = 400;
    {
        Transaction t(main->connection());
        for (int i = 0; i < kRows + 100; ++i)
            addRow(QStringLiteral("r%1.mp3").arg(i), QStringLiteral("A"), QStringLiteral("T"));
        t.commit();
    }
    // 500 rows were added to a fresh archive, so this removes ids 401 to 500. The pages they
    // filled stay in the file as free pages, which gives packing something to do and the test
    // something to measure.
    main->connection().exec(QStringLiteral("DELETE FROM maindata WHERE id > %1").arg(kRows));
    const auto freePages = [this] {
        Statement q(main->connection(), QStringLiteral("PRAGMA freelist_count"));
        return q.next() ? q.toInt(0) : -1;
    };
    const int freeBefore = freePages();
    // With no free pages at the start, an equal number at the end would not show that packing had
    // been undone.
    ASSERT_GT(freeBefore, 0);

    std::atomic<bool> held{false};
    // Holds the work at its first call until it is cancelled. The hook is static and refers to the
    // local flag, so it is cleared below before the flag goes out of scope.
    ArchiveCommands::workHook() = [&held](BackgroundTask &task) {
        held = true;
        while (!task.isCancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ArchiveCommands *commands = main->views()->archiveCommands();
    QStringList asked;
    bool started = false;
    {
        // Both questions are answered Yes. The texts are copied out of the block so that the
        // assertion can show what was asked if the command did not start.
        ModalAnswerer answers({{QStringLiteral("&Yes"), {}}, {QStringLiteral("&Yes"), {}}});
        started = c.pack ? commands->packDatabase() : commands->emptyDatabase();
        asked = answers.texts;
    }
    ASSERT_TRUE(started) << asked.join(QLatin1Char('\n')).toStdString();
    waitFor([&] { return held.load(); });
    ASSERT_TRUE(held.load());
    SystemMessageWindow *message = main->systemMessageWindow();
    EXPECT_TRUE(message->isVisible());
    switch (c.stop) {
    case Stop::Esc:
        pressEscape(message);
        break;
    case Stop::CloseWindow:
        message->close();
        break;
    case Stop::Quit:
        main->close();
        break;
    }
    // Two things are awaited: the command reporting its end and the message window closing, which
    // need not happen in the same event.
    waitFor([&] { return !commands->isRunning() && !message->isVisible(); });
    ArchiveCommands::workHook() = {};
    EXPECT_FALSE(commands->isRunning());
    EXPECT_FALSE(message->isVisible());
    if (c.stop == Stop::Quit) {
        waitFor([&] { return !main->isVisible(); });
        EXPECT_FALSE(main->isVisible());
    }
    // The window's connection reads the archive again, every row is there, nothing was packed.
    ASSERT_TRUE(main->connection().isOpen());
    Statement count(main->connection(), QStringLiteral("SELECT count(*) FROM maindata"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.toInt(0), kRows);
    // An equal count of free pages rules out a finished pack, and the 400 rows above rule out a
    // finished emptying.
    EXPECT_EQ(freePages(), freeBefore);
    EXPECT_TRUE(integrityOk(main->archivePath()));
}

INSTANTIATE_TEST_SUITE_P(Ways, ArchiveRunStops,
                         ::testing::Values(ArchiveRunCase{"PackEsc", true, Stop::Esc},
                                           ArchiveRunCase{"PackClose", true, Stop::CloseWindow},
                                           ArchiveRunCase{"PackQuit", true, Stop::Quit},
                                           ArchiveRunCase{"EmptyEsc", false, Stop::Esc},
                                           ArchiveRunCase{"EmptyClose", false, Stop::CloseWindow},
                                           ArchiveRunCase{"EmptyQuit", false, Stop::Quit}),
                         [](const ::testing::TestParamInfo<ArchiveRunCase> &info) { return info.param.name; });

TEST(CheckProgressWindowTest, TimeLeftIsEstimatedWhileComparingOnceWorkIsDone)
{
    // Turns "00:03:19" into 0 * 3600 + 3 * 60 + 19 = 199. Text that does not have three parts
    // gives -1, which fails the lower bound below.
    const auto shownSeconds = [](const QLabel *value) {
        const QStringList parts = value->text().split(QLatin1Char(':'));
        return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() : -1;
    };
    CheckProgressWindow window;
    // Started before begin() and read after advance(), so it measures at least as long as the
    // window's own clock and can serve as the upper bound.
    QElapsedTimer whole;
    whole.start();
    window.begin(MaintenanceProgress::Stage::ComparingFiles, 1000);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    window.advance(0, 0);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden()) << "no estimate before any work is done";
    EXPECT_TRUE(window.timeLeft()->text().isEmpty());
    QThread::msleep(200);
    window.advance(1, 0); // a thousandth done: 999 times the time so far is left
    const qint64 elapsedMs = whole.elapsed();
    EXPECT_FALSE(window.timeLeftLabel()->isHidden());
    EXPECT_FALSE(window.timeLeft()->isHidden());
    EXPECT_EQ(window.timeLeftLabel()->text(), QStringLiteral("Estimated time left:"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(window.timeLeft()->text()).hasMatch())
        << window.timeLeft()->text().toStdString();
    // At least 200 ms for one of 1000 units leaves 999 * 0.2 s = 199.8 s, so 199 is the smallest
    // value after rounding down. The upper bound uses the longer outer time: for 200 ms it is 199
    // + 1 = 200, the extra second allowing for rounding up.
    EXPECT_GE(shownSeconds(window.timeLeft()), 199);
    EXPECT_LE(shownSeconds(window.timeLeft()), elapsedMs * 999 / 1000 + 1);

    // Showing the window again hides the estimate; collecting data never shows one.
    window.begin(MaintenanceProgress::Stage::CollectingData, 10);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    EXPECT_TRUE(window.timeLeft()->isHidden());
    // Time passes and half of the work is reported, which would be enough for an estimate while
    // comparing. The label staying hidden is therefore due to the stage.
    QThread::msleep(40);
    window.advance(5, 0);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    window.end();
}
