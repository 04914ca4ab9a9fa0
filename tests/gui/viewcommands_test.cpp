// The main window's view commands: menus, enabling by the active window, the browse window
// opened once, start-up's browse window, re-colouring after a media change.
#include "archive/recordaccess.h"
#include "browse/tfbrowse.h"
#include "mainwindow/viewcommands.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mdiclientarea.h"
#include "shell/tfmain.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

class ViewCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.WriteRegString(reg::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.WriteRegInt(reg::BROWSE_WINDOW_STARTUP, browseAtStartup ? 1 : 0);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    std::unique_ptr<TFMain> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        auto w = std::make_unique<TFMain>(options);
        w->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});   // first run's welcome
        w->FormShow();
        return w;
    }

    QTemporaryDir dir;
    bool browseAtStartup = false;
};

QStringList menuTitles(TFMain &w)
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
    EXPECT_EQ(menuTitles(*w), QStringList({"&File", "&Edit", "&Archive", "Tools", "&Window", "&Help"}));
    ViewCommands *v = w->views();
    EXPECT_FALSE(v->viewFieldsAction()->isEnabled());
    EXPECT_FALSE(v->findAction()->isEnabled());
    for (QAction *a : v->laterActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(v->browseAction()->statusTip(), QStringLiteral("Browse the MP3 archive"));

    v->browseAction()->trigger();
    v->browseAction()->trigger();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);   // one browse window at most
    EXPECT_TRUE(v->viewFieldsAction()->isEnabled());
    EXPECT_TRUE(v->findAction()->isEnabled());
    w->closeAllChildWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(v->viewFieldsAction()->isEnabled());
    w->close();
}

TEST_F(ViewCommandsTest, StartUpOpensTheBrowseWindowWhenAskedAndMediaChangesRecolourIt)
{
    browseAtStartup = true;
    SetUp();
    // A row on a volume that is not mounted here.
    {
        QDir().mkpath(dir.filePath(QStringLiteral("archive")));
        auto w0 = start();   // creates the archive
        TMainDataRecComplete rec;
        rec.Artist = QStringLiteral("Artist");
        rec.Title = QStringLiteral("Song");
        rec.Path = QStringLiteral("/a.mp3");
        rec.DiskId = QStringLiteral("FEEDBEEF");
        AppendRow(w0->connection(), rec);
        w0->close();
    }
    auto w = start();
    const QList<QMdiSubWindow *> subs = w->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    auto *browse = qobject_cast<TFBrowse *>(subs[0]->widget());
    ASSERT_NE(browse, nullptr);
    ResultListModel *m = browse->resultList()->model();
    browse->topLevelCombo()->setCurrentIndex(3);
    ASSERT_EQ(m->rowCount(), 1);
    const int drive = SectionOfKind(m->columns(), KindDriveLetter);
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 215, 215));
    EXPECT_EQ(m->cellText(m->index(0, 0), drive), QStringLiteral("?"));
    // The volume arrives.
    w->views()->media().setVolumes({{QStringLiteral("FEEDBEEF"), {}, QStringLiteral("/media/stick")}});
    w->views()->RefreshTreesAfterDriveChange();
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(232, 255, 232));
    EXPECT_EQ(m->cellText(m->index(0, 0), drive), QStringLiteral("/media/stick"));
    w->close();
}
