// The search window's adding modes over a small archive, with the adding operations faked in the
// test: the run reports through the progress interface, the rows added are listed, closing the
// window cancels the run and keeps what was added, dropped files list their failures.
#include "addfiles/addingprogressdialog.h"
#include "archive/recordaccess.h"
#include "lists/mediastate.h"
#include "search/searchwindow.h"
#include "settings/settingsstore.h"
#include "testarchive.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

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
        // Adds `files` rows, one per report, while the progress runs.
        context.addFolder = [this](const QString &folder, bool, const QStringList &masks, AddProgress &progress,
                                   QString *) {
            seenFolder = folder;
            seenMasks = masks;
            AddMediumText medium{QStringLiteral("Fixed"), QStringLiteral("/"), QStringLiteral("ROOT"),
                                 QStringLiteral("AAAA0001")};
            AddCounts counts;
            counts.found = files;
            showAddProgress(progress, counts, &medium);
            for (int i = 0; i < files && progress.isRunning(); ++i) {
                TestRow r;
                r.artist = QStringLiteral("New");
                r.title = QStringLiteral("Song %1").arg(i);
                r.path = QStringLiteral("/new/%1.mp3").arg(i);
                r.diskId = QStringLiteral("AAAA0001");
                archive.add(r);
                ++counts.added;
                showAddProgress(progress, counts);
                if (onFile)
                    onFile(i);
            }
            progress.addMessage(QStringLiteral("Invalid File /new/broken.mp3"));
            return true;
        };
    }

    TestArchive archive;
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    ViewContext context;
    int files = 5;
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
    w.runAdding();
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
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());                      // closed once the run unwound
    EXPECT_EQ(getMaxId(archive.connection()), 1 + 3); // the three rows added before the cancel stay
}

TEST_F(SearchAddingTest, DroppedFilesListTheirFailuresAndTheRowsAdded)
{
    context.addFiles = [this](const QStringList &paths) {
        QStringList failures;
        for (const QString &p : paths) {
            if (p.endsWith(QLatin1String(".mp3"))) {
                TestRow r;
                r.artist = QStringLiteral("Dropped");
                r.path = p;
                r.diskId = QStringLiteral("AAAA0001");
                archive.add(r);
            } else {
                failures << QStringLiteral("Invalid file extension \"%1\"").arg(p);
            }
        }
        return failures;
    };
    AddRequest request;
    request.droppedFiles = {QStringLiteral("/d/a.mp3"), QStringLiteral("/d/b.txt"), QStringLiteral("/d/c.mp3")};
    SearchWindow w(context, SearchWindow::DroppedMode, request);
    w.show();
    w.runAdding();
    EXPECT_EQ(w.listedIds().size(), 2);
    EXPECT_EQ(w.messagesPanel()->text(), QStringLiteral("Invalid file extension \"/d/b.txt\""));
    EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("AddFilesPanel"))->isVisible());
    // Hundreds of files dropped on the window itself.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("/many/%1.mp3").arg(i);
    w.addDroppedFiles(many);
    EXPECT_EQ(w.listedIds().size(), 2 + 300);
}
