// The main window's tag commands: "&Re-read tags" opens the re-read dialog over the program's
// archive, and adding files and re-reading never run at the same time.
#include "app/runregistry.h"
#include "commands/viewcommands.h"
#include "import/addprogress.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "tagedit/reread.h"
#include "tagedit/rereaddialog.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// Each test gets its own temporary folder with the archive, the settings file and the program's
// temporary files in it, so tests share nothing. SetUp() writes the settings first; start() then
// opens a main window that reads them.
class TagCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        ASSERT_TRUE(store.writeRegInt(keys::FIRST_TIME_USAGE, 0));
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        // With startOnShow off, startup is run by the explicit runStartup() call below, so it is
        // done before start() hands the window back.
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        w->runStartup();
        return w;
    }

    // Being a fixture member, the folder outlives the window, which is a local of the test body.
    QTemporaryDir dir;
};

TEST_F(TagCommandsTest, RereadCommandOpensTheDialogAndAddingWaitsForARunningReread)
{
    auto w = start();
    ViewCommands *v = w->views();
    ASSERT_NE(v->rereadAction(), nullptr);
    EXPECT_TRUE(v->rereadAction()->isEnabled());
    EXPECT_FALSE(v->laterActions().contains(v->rereadAction()));
    {
        // trigger() stays inside the modal dialog until that closes, so the answerer that presses
        // the button has to be in place first.
        ModalAnswerer answerer({{QStringLiteral("&Close"), QString()}});
        v->rereadAction()->trigger();
        EXPECT_EQ(answerer.captions, QStringList({QStringLiteral("Re-read tags")}));
    }
    EXPECT_FALSE(v->rereadDialog()->startupMode());

    // While a re-read holds the archive, every way of adding says so and adds nothing.
    const RunRegistry::Claim reread(RunKind::Rereading);
    ASSERT_TRUE(reread.acquired());
    const QString busy = QStringLiteral("Tags are being re-read; add files when that has finished.");
    // Refused at once: no task runs.
    QObject owner;
    QStringList refusals;
    // Notes only outcomes marked as refused. The three calls below are checked without waiting, so
    // three entries mean that each call reported its refusal before it returned, along with the
    // null task.
    const AddFinished refused = [&](const AddOutcome &o) {
        if (o.refused)
            refusals << o.error;
    };
    EXPECT_EQ(v->context().addFiles(&owner, {dir.filePath(QStringLiteral("a.mp3"))}, refused), nullptr);
    EXPECT_EQ(v->context().addFolder(&owner, {dir.path()}, Subfolders::Yes, {QStringLiteral("MP3")}, nullptr, refused),
              nullptr);
    EXPECT_EQ(v->context().addAllDrives(&owner, {QStringLiteral("MP3")}, nullptr, refused), nullptr);
    EXPECT_EQ(refusals, QStringList(3, busy));
    w->close();
}

} // namespace
