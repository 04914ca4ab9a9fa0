// "Preview songs" over a browse window: a file line goes to the mini player with its full path,
// a group node or a file whose medium is absent stops playback, next and previous move through the
// files of the list, passing over group nodes.
#include "browse/browsewindow.h"
#include "lists/mediastate.h"
#include "player/miniplayer.h"
#include "player/songpreview.h"
#include "settings/settingsstore.h"
#include "testarchive.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

class SongPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto add = [this](const char *artist, const char *title, const char *path, const char *disk) {
            TestRow r;
            r.artist = QString::fromUtf8(artist);
            r.title = QString::fromUtf8(title);
            r.path = QString::fromUtf8(path);
            r.diskId = QString::fromUtf8(disk);
            archive.add(r);
        };
        add("ABBA", "Waterloo", "/m/abba1.mp3", "AAAA0001");
        add("ABBA", "Dancing Queen", "/m/abba2.mp3", "AAAA0001");
        add("AC/DC", "Thunderstruck", "/m/acdc.mp3", "BBBB0002"); // medium absent
        media.setVolumes({{QStringLiteral("AAAA0001"), {}, QStringLiteral("/media/usb")}});
        settings.writeRegInt(QStringLiteral("LAST_BROWSE_TOP_LEVEL"), 0);
        context.settings = &settings;
        context.rows = &rows;
        context.media = &media;
    }

    TestArchive archive;
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    ViewContext context;
};

TEST_F(SongPreviewTest, BrowseSelectionPreviewsFilesAndStopsOnGroupNodes)
{
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto *browse = new BrowseWindow(context);
    QMdiSubWindow *sub = area.addSubWindow(browse);
    sub->show();
    area.setActiveSubWindow(sub);
    QAction toggle(QStringLiteral("Preview songs"));
    SongPreview preview(&toggle, &area, nullptr);
    MiniPlayer *player = preview.player();

    ResultList *list = browse->resultList();
    ResultListModel *m = list->model();
    QTreeView *view = list->view();
    QModelIndex abba;
    QModelIndex acdc;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->groupCaption(m->index(r, 0)) == QStringLiteral("Abba"))
            abba = m->index(r, 0);
        if (m->groupCaption(m->index(r, 0)) == QStringLiteral("Ac/Dc"))
            acdc = m->index(r, 0);
    }
    ASSERT_TRUE(abba.isValid());
    ASSERT_TRUE(acdc.isValid());
    view->expand(abba);
    view->expand(acdc);
    m->loadChildren(abba);
    m->loadChildren(acdc);
    ASSERT_EQ(m->rowCount(abba), 2);

    // Up: selecting plays nothing.
    view->setCurrentIndex(m->index(0, 0, abba));
    EXPECT_FALSE(player->isVisible());

    toggle.setChecked(true);
    EXPECT_TRUE(player->isVisible());
    // "Dancing Queen" comes first under its artist; the file is not on this machine.
    EXPECT_EQ(player->currentFile(), QStringLiteral("/media/usb/m/abba2.mp3"));
    EXPECT_EQ(player->message(), QStringLiteral("File not found (/media/usb/m/abba2.mp3)"));

    ASSERT_TRUE(player->nextButton()->isEnabled());
    player->nextButton()->click();
    EXPECT_EQ(player->currentFile(), QStringLiteral("/media/usb/m/abba1.mp3"));
    // Next passes over the "Ac/Dc" node to its file, whose medium is absent: playback stops.
    player->nextButton()->click();
    EXPECT_EQ(view->currentIndex().sibling(view->currentIndex().row(), 0), m->index(0, 0, acdc));
    EXPECT_EQ(player->currentFile(), QStringLiteral("/media/usb/m/abba1.mp3"));
    EXPECT_EQ(player->mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    player->previousButton()->click();
    EXPECT_EQ(player->currentFile(), QStringLiteral("/media/usb/m/abba1.mp3"));
    EXPECT_EQ(view->currentIndex().sibling(view->currentIndex().row(), 0), m->index(1, 0, abba));

    // A group node stops playback and keeps the window.
    view->setCurrentIndex(abba);
    EXPECT_EQ(player->mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(player->isVisible());

    toggle.setChecked(false);
    EXPECT_FALSE(player->isVisible());
}

} // namespace
