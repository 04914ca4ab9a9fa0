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
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        w->runStartup();
        return w;
    }

    QTemporaryDir dir;
};

// A progress that records its messages.
class RecordingProgress : public AddProgress
{
public:
    void addMessage(const QString &text) override { messages << text; }
    QStringList messages;
};

TEST_F(TagCommandsTest, RereadCommandOpensTheDialogAndAddingWaitsForARunningReread)
{
    auto w = start();
    ViewCommands *v = w->views();
    ASSERT_NE(v->rereadAction(), nullptr);
    EXPECT_TRUE(v->rereadAction()->isEnabled());
    EXPECT_FALSE(v->laterActions().contains(v->rereadAction()));
    {
        ModalAnswerer answerer({{QStringLiteral("&Close"), QString()}});
        v->rereadAction()->trigger();
        EXPECT_EQ(answerer.captions, QStringList({QStringLiteral("Re-read tags")}));
    }
    EXPECT_FALSE(v->rereadDialog()->startupMode());

    // While a re-read holds the archive, every way of adding says so and adds nothing.
    const RunRegistry::Claim reread(RunKind::Rereading);
    ASSERT_TRUE(reread.acquired());
    const QString busy = QStringLiteral("Tags are being re-read; add files when that has finished.");
    EXPECT_EQ(v->context().addFiles({dir.filePath(QStringLiteral("a.mp3"))}, nullptr), QStringList({busy}));
    QString error;
    RecordingProgress progress;
    EXPECT_FALSE(
        v->context().addFolder(dir.path(), Subfolders::Yes, {QStringLiteral("*.mp3")}, progress, &error, nullptr));
    EXPECT_EQ(error, busy);
    v->context().addAllDrives({QStringLiteral("*.mp3")}, progress, nullptr);
    EXPECT_EQ(progress.messages, QStringList({busy}));
    w->close();
}

} // namespace
