// The search window's adding modes over a small archive, with the adding operations faked in the
// test: the run reports through the progress interface, the rows added are listed, closing the
// window cancels the run and keeps what was added, dropped files list their failures.
#include "addfiles/addingprogressdialog.h"
#include "addfiles/taskaddprogress.h"
#include "addingwait.h"
#include "archive/recordaccess.h"
#include "common/backgroundtask.h"
#include "lists/mediastate.h"
#include "search/searchwindow.h"
#include "settings/settingsstore.h"
#include "testarchive.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

class SearchAddingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRow old;
        old.artist = QStringLiteral("Old");
        old.path = QStringLiteral("/old.mp3");
        old.diskId = QStringLiteral("AAAA0001");
        archive.add(old);
        context.settings = &settings;
        context.rows = &rows;
        context.media = &media;
        context.maxId = [this] { return getMaxId(archive.connection()); };
        // Adds `files` rows, one per report, on a task of its own while it is not cancelled; the
        // rows go into the archive on the window thread (the test's archive has one connection).
        context.addFolder = [this](QObject *owner, const QStringList &folders, Subfolders, const QStringList &masks,
                                   AddProgress *progress, AddFinished done) {
            seenFolder = folders.value(0);
            seenMasks = masks;
            auto *task = new BackgroundTask(owner);
            auto outcome = std::make_shared<AddOutcome>();
            QObject::connect(task, &BackgroundTask::finished, task, [task, outcome, done] {
                task->deleteLater();
                done(*outcome);
            });
            task->start([this, progress, outcome](BackgroundTask &t) {
                TaskAddProgress relay(t, progress);
                AddMediumText medium{QStringLiteral("Fixed"), QStringLiteral("/"), QStringLiteral("ROOT"),
                                     QStringLiteral("AAAA0001")};
                AddCounts counts;
                counts.found = files;
                showAddProgress(relay, counts, &medium);
                for (int i = 0; i < files && relay.isRunning(); ++i) {
                    const int id = t.callOnWindowThread([&] {
                        TestRow r;
                        r.artist = QStringLiteral("New");
                        r.title = QStringLiteral("Song %1").arg(i);
                        r.path = QStringLiteral("/new/%1.mp3").arg(nextFile++);
                        r.diskId = QStringLiteral("AAAA0001");
                        return archive.add(r);
                    });
                    outcome->addedIds.append(id);
                    ++counts.added;
                    showAddProgress(relay, counts);
                    relay.flush();
                    if (onFile)
                        t.callOnWindowThread([&] {
                            onFile(i);
                            return true;
                        });
                }
                relay.addMessage(QStringLiteral("Invalid File /new/broken.mp3"));
            });
            return task;
        };
        // Adds the dropped files with the extension ".mp3", one row each, on a task of its own.
        context.addFiles = [this](QObject *owner, const QStringList &paths, AddFinished done) {
            auto *task = new BackgroundTask(owner);
            auto outcome = std::make_shared<AddOutcome>();
            QObject::connect(task, &BackgroundTask::finished, task, [task, outcome, done] {
                task->deleteLater();
                done(*outcome);
            });
            task->start([this, paths, outcome](BackgroundTask &t) {
                for (const QString &p : paths) {
                    if (!t.checkpoint())
                        break;
                    if (!p.endsWith(QLatin1String(".mp3"))) {
                        outcome->messages << QStringLiteral("Invalid file extension \"%1\"").arg(p);
                        continue;
                    }
                    outcome->addedIds.append(t.callOnWindowThread([&] {
                        TestRow r;
                        r.artist = QStringLiteral("Dropped");
                        r.path = p;
                        r.diskId = QStringLiteral("AAAA0001");
                        const int id = archive.add(r);
                        if (onFile)
                            onFile(int(outcome->addedIds.size()));
                        return id;
                    }));
                }
            });
            return task;
        };
    }

    // The order of these members matters: settings needs the path of settingsDir and rows needs
    // the connection of archive, so each is declared after what it uses.
    TestArchive archive;
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    ViewContext context;
    int files = 5;
    int nextFile = 0;
    QString seenFolder;
    QStringList seenMasks;
    std::function<void(int)> onFile;
};

} // namespace

TEST_F(SearchAddingTest, FolderRunReportsAndListsTheRowsAdded)
{
    AddRequest request;
    request.folder = QStringLiteral("/music");
    request.masks = {QStringLiteral("MP3")};
    SearchWindow w(context, SearchWindow::FolderMode, request);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Files added"));
    EXPECT_EQ(w.headerText(), QStringLiteral("Add to archive"));
    EXPECT_FALSE(w.formArea()->isVisible());
    bool progressSeen = false;
    onFile = [&](int) { progressSeen = progressSeen || (w.progressWindow() && w.progressWindow()->isVisible()); };
    int changed = 0;
    QObject::connect(&w, &SearchWindow::archiveChanged, [&] { ++changed; });
    ASSERT_TRUE(test::runAddingAndWait(&w));
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(seenFolder, QStringLiteral("/music"));
    EXPECT_EQ(seenMasks, QStringList({"MP3"}));
    EXPECT_EQ(w.listedIds().size(), 5); // the old row is not listed
    EXPECT_EQ(w.addPanelText(QStringLiteral("Files added")), QStringLiteral("5"));
    EXPECT_EQ(w.addPanelText(QStringLiteral("Serial no:")), QStringLiteral("AAAA0001"));
    EXPECT_TRUE(w.messagesPanel()->text().contains(QStringLiteral("Invalid File /new/broken.mp3")));
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(w.isRunning());
    w.runAdding(); // an adding mode runs once
    EXPECT_EQ(w.listedIds().size(), 5);
}

// Every run ends with a refresh of the open windows: each adding window lists exactly the rows of
// its own runs, never those a later run added.
TEST_F(SearchAddingTest, EachWindowListsOnlyTheRowsItsOwnRunsAdded)
{
    AddRequest request;
    request.folder = QStringLiteral("/music");
    SearchWindow first(context, SearchWindow::FolderMode, request);
    first.show();
    ASSERT_TRUE(test::runAddingAndWait(&first));
    const QList<qint32> firstIds = first.listedIds();
    ASSERT_EQ(firstIds.size(), 5);
    files = 3;
    SearchWindow second(context, SearchWindow::FolderMode, request);
    second.show();
    ASSERT_TRUE(test::runAddingAndWait(&second));
    first.refreshRows();
    second.refreshRows();
    EXPECT_EQ(first.listedIds(), firstIds);
    EXPECT_EQ(second.listedIds().size(), 3);
    for (qint32 id : second.listedIds())
        EXPECT_FALSE(firstIds.contains(id));
    // A row deleted meanwhile is no longer listed.
    archive.connection().exec(QStringLiteral("DELETE FROM maindata WHERE id = %1").arg(firstIds.first()));
    first.refreshRows();
    EXPECT_EQ(first.listedIds(), firstIds.mid(1));
}

TEST_F(SearchAddingTest, ClosingTheWindowDuringTheRunCancelsItAndKeepsTheRows)
{
    files = 50;
    QMdiArea area;
    area.show();
    AddRequest request;
    request.folder = QStringLiteral("/music");
    auto *w = new SearchWindow(context, SearchWindow::FolderMode, request);
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    QPointer<QMdiSubWindow> guard(sub);
    onFile = [&](int i) {
        if (i == 2)
            sub->close(); // the user closes the window while it adds
    };
    w->runAdding();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));                                              // closed once the run ended
    EXPECT_EQ(getMaxId(archive.connection()), 1 + 3); // the three rows added before the cancel stay
}

TEST_F(SearchAddingTest, DroppedFilesListTheirFailuresAndTheRowsAdded)
{
    AddRequest request;
    request.droppedFiles = {QStringLiteral("/d/a.mp3"), QStringLiteral("/d/b.txt"), QStringLiteral("/d/c.mp3")};
    SearchWindow w(context, SearchWindow::DroppedMode, request);
    w.show();
    ASSERT_TRUE(test::runAddingAndWait(&w));
    EXPECT_EQ(w.listedIds().size(), 2);
    EXPECT_EQ(w.messagesPanel()->text(), QStringLiteral("Invalid file extension \"/d/b.txt\""));
    EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("AddFilesPanel"))->isVisible());
    // Hundreds of files dropped on the window itself.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("/many/%1.mp3").arg(i);
    w.addDroppedFiles(many);
    EXPECT_TRUE(w.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !w.isRunning(); }));
    EXPECT_EQ(w.listedIds().size(), 2 + 300);
}

// Closing the window while dropped files are added cancels the run; the rows added so far stay.
TEST_F(SearchAddingTest, ClosingTheWindowWhileDroppedFilesAreAddedCancelsAndKeepsTheRows)
{
    QMdiArea area;
    area.show();
    AddRequest request;
    for (int i = 0; i < 300; ++i)
        request.droppedFiles << QStringLiteral("/many/%1.mp3").arg(i);
    auto *w = new SearchWindow(context, SearchWindow::DroppedMode, request);
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    QPointer<QMdiSubWindow> guard(sub);
    onFile = [&](int i) {
        if (i == 4)
            EXPECT_FALSE(sub->close()); // the user closes the window while it adds
    };
    w->runAdding();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));                                              // closed once the run ended
    EXPECT_EQ(getMaxId(archive.connection()), 1 + 5); // the five rows added before the cancel stay
}
