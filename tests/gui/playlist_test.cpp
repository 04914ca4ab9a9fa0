// The playlist window over real files: reading and rewriting the file, the adding rules, find,
// moving and shuffling, a failing write, playing through the player hand-off; the main window's
// playlist commands, its recent playlists and playlists dropped on it.
#include "addingwait.h"
#include "commands/viewcommands.h"
#include "modalanswerer.h"
#include "player/playerlauncher.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "playlists/recentplaylists.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

QStringList fileLines(const QString &path)
{
    QString text = QString::fromUtf8(test::readFile(path));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList pathsOf(const QList<PlaylistEntry> &entries)
{
    QStringList out;
    for (const PlaylistEntry &e : entries)
        out << e.path;
    return out;
}

class PlaylistWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("Kolvane.conf")));
        store->writeRegInt(keys::HINT_HIDE_PLAYLIST, 1);
        launcher = std::make_unique<PlayerLauncher>(*store, dir.path());
        launcher->openUrl = [this](const QUrl &url) {
            opened << (url.isLocalFile() ? url.toLocalFile() : url.toString());
            return true;
        };
        launcher->startProgram = [this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args).join(QLatin1Char(' '));
            return true;
        };
        services.settings = store.get();
        services.player = launcher.get();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    std::unique_ptr<PlaylistWindow> open(const QString &file, PlaylistWindow::Mode mode = PlaylistWindow::Mode::Open)
    {
        auto w = std::make_unique<PlaylistWindow>(services, file, mode);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }

    // A short tagged MP3 (lame), an Ogg Vorbis file (oggenc) and a WAV file (sox).
    bool makeAudio()
    {
        if (!test::haveProgram(QStringLiteral("sox")) || !test::haveProgram(QStringLiteral("lame"))
            || !test::haveProgram(QStringLiteral("oggenc")))
            return false;
        const QString wav = path(QStringLiteral("tone.wav"));
        if (test::runProgram(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                              QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                              QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                              QStringLiteral("440")})
                .exitCode
            != 0)
            return false;
        if (test::runProgram(QStringLiteral("lame"),
                             {QStringLiteral("--quiet"), QStringLiteral("--ta"), QStringLiteral("ABBA"),
                              QStringLiteral("--tt"), QStringLiteral("Waterloo"), wav,
                              path(QStringLiteral("tone.mp3"))})
                .exitCode
            != 0)
            return false;
        return test::runProgram(QStringLiteral("oggenc"),
                                {QStringLiteral("-Q"), wav, QStringLiteral("-o"), path(QStringLiteral("tone.ogg"))})
                   .exitCode
               == 0;
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<PlayerLauncher> launcher;
    PlaylistServices services;
    QStringList opened;
    QStringList started;
};

// Reading keeps paths as written (relative ones too), attaches only the last of several info
// lines, trims blanks, skips empty lines; a change rewrites the whole file in the same order.
TEST_F(PlaylistWindowTest, ReadsTheFileAndRewritesItAfterAChange)
{
    const QString file = path(QStringLiteral("list.m3u"));
    test::writeFile(file, "#EXTM3U\r\n#EXTINF:100,A - B\r\n/music/x.mp3\r\n\r\n/music/y.mp3\r\n  /music/z.mp3  \r\n"
                          "#EXTINF:1,first\r\n#EXTINF:2,second\r\nsub/rel.ogg\r\n#EXTINF:3,dangling\r\n");
    auto w = open(file);
    ASSERT_TRUE(w->isUsable());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Playlist \"") + file + QLatin1Char('"'));
    EXPECT_EQ(w->view()->headerItem()->text(0), QStringLiteral("Filename"));
    const QList<PlaylistEntry> expected{{QStringLiteral("/music/x.mp3"), QStringLiteral("#EXTINF:100,A - B")},
                                        {QStringLiteral("/music/y.mp3"), QString()},
                                        {QStringLiteral("/music/z.mp3"), QString()},
                                        {QStringLiteral("sub/rel.ogg"), QStringLiteral("#EXTINF:2,second")}};
    EXPECT_EQ(w->entries(), expected);
    ASSERT_EQ(w->view()->topLevelItemCount(), 4);
    EXPECT_EQ(w->view()->topLevelItem(3)->text(0), QStringLiteral("sub/rel.ogg"));

    // Showing wrote nothing; removing an entry rewrites the file.
    w->view()->topLevelItem(1)->setSelected(true);
    w->deleteSelectedAction()->trigger();
    EXPECT_EQ(fileLines(file), (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:100,A - B"),
                                            QStringLiteral("/music/x.mp3"), QStringLiteral("/music/z.mp3"),
                                            QStringLiteral("#EXTINF:2,second"), QStringLiteral("sub/rel.ogg")}));
    // The relative entry plays as the file beside the playlist.
    w->view()->clearSelection();
    w->view()->topLevelItem(2)->setSelected(true);
    w->playSelectedAction()->trigger();
    EXPECT_EQ(opened, QStringList{path(QStringLiteral("sub/rel.ogg"))});
}

// Unicode paths survive the round trip and another reader (Python) sees the same entries.
TEST_F(PlaylistWindowTest, UnicodePathsReadBackByPython)
{
    if (!test::haveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is needed";
    const QString file = path(QStringLiteral("Ünïcode ♫.m3u8"));
    auto w = open(file, PlaylistWindow::Mode::New);
    ASSERT_TRUE(w->isUsable());
    const QStringList names{QStringLiteral("Björk – Jóga.wav"), QStringLiteral("日本語の歌.mp2"),
                            QStringLiteral("Ελληνικά & \"quotes\".wav")};
    QStringList files;
    for (const QString &n : names) {
        test::writeFile(path(n), "x");
        files << path(n);
    }
    w->addFiles(files);
    const test::RunResult py =
        test::runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sys\n"
                                         "lines = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
                                         "assert lines[0] == '#EXTM3U', lines\n"
                                         "print('\\n'.join(l for l in lines[1:] if not l.startswith('#')))\n"),
                          file});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    EXPECT_EQ(QString::fromUtf8(py.out).trimmed().split(QLatin1Char('\n')), files);

    // A second window on the file reads the same entries.
    auto again = open(file);
    EXPECT_EQ(again->entries(), w->entries());
}

// The adding rules: MP3, Ogg and Monkey's Audio with their info line, the other formats of the
// filter without, everything else (an unknown extension, a near-miss, no extension) left out.
TEST_F(PlaylistWindowTest, AddingRulesByExtension)
{
    if (!makeAudio())
        GTEST_SKIP() << "sox, lame and oggenc are needed";
    for (const char *name : {"notes.txt", "a.MID", "b.mp", "noextension", "c.wma"})
        test::writeFile(path(QString::fromLatin1(name)), "x");
    const QString file = path(QStringLiteral("add.m3u"));
    auto w = open(file, PlaylistWindow::Mode::New);
    w->addFiles({path(QStringLiteral("tone.mp3")), path(QStringLiteral("tone.ogg")), path(QStringLiteral("tone.wav")),
                 path(QStringLiteral("notes.txt")), path(QStringLiteral("a.MID")), path(QStringLiteral("b.mp")),
                 path(QStringLiteral("noextension")), path(QStringLiteral("c.wma"))});
    EXPECT_EQ(pathsOf(w->entries()), (QStringList{path(QStringLiteral("tone.mp3")), path(QStringLiteral("tone.ogg")),
                                                  path(QStringLiteral("tone.wav")), path(QStringLiteral("a.MID")),
                                                  path(QStringLiteral("c.wma"))}));
    ASSERT_EQ(w->entries().size(), 5);
    // lame's 3 seconds and its tag.
    EXPECT_TRUE(w->entries().at(0).info.startsWith(QStringLiteral("#EXTINF:")));
    EXPECT_TRUE(w->entries().at(0).info.endsWith(QStringLiteral(",ABBA - Waterloo")))
        << w->entries().at(0).info.toStdString();
    // Ogg Vorbis has its info line too (length, no tag here); WAV has none.
    EXPECT_TRUE(w->entries().at(1).info.startsWith(QStringLiteral("#EXTINF:3,")))
        << w->entries().at(1).info.toStdString();
    EXPECT_TRUE(w->entries().at(2).info.isEmpty());
    EXPECT_TRUE(w->entries().at(3).info.isEmpty());
    const QStringList lines = fileLines(file);
    EXPECT_EQ(lines.first(), QStringLiteral("#EXTM3U"));
    EXPECT_EQ(lines.count(path(QStringLiteral("tone.wav"))), 1);
    EXPECT_FALSE(lines.contains(path(QStringLiteral("notes.txt"))));
}

// A dropped playlist: "No" adds the playlist itself as one entry; "Yes" extracts its entries,
// relative ones resolved against its own folder.
TEST_F(PlaylistWindowTest, DroppedPlaylistAsksWhetherToExtract)
{
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    const QString inner = path(QStringLiteral("other/inner.m3u"));
    test::writeFile(inner, "#EXTM3U\n#EXTINF:9,X - Y\nsong.wav\n/abs/two.ogg\n");
    auto w = open(path(QStringLiteral("outer.m3u")), PlaylistWindow::Mode::New);
    {
        ModalAnswerer no({{QStringLiteral("No"), QString()}});
        w->addFiles({inner});
        ASSERT_EQ(no.texts.size(), 1);
        EXPECT_EQ(no.texts.first(), QStringLiteral("Extract files in \"") + inner + QStringLiteral("\" ?"));
    }
    EXPECT_EQ(pathsOf(w->entries()), QStringList{inner});
    EXPECT_TRUE(w->entries().first().info.isEmpty());
    {
        ModalAnswerer yes({{QStringLiteral("Yes"), QString()}});
        w->addFiles({inner});
    }
    EXPECT_EQ(pathsOf(w->entries()),
              (QStringList{inner, path(QStringLiteral("other/song.wav")), QStringLiteral("/abs/two.ogg")}));
    // The info lines are computed anew (none for files that are not there).
    EXPECT_TRUE(w->entries().at(1).info.isEmpty());
    EXPECT_EQ(fileLines(w->path()).size(), 4);

    // A playlist that cannot be read (here a FIFO) adds nothing and says so.
    const QString fifo = path(QStringLiteral("fifo.m3u"));
    ASSERT_EQ(test::runProgram(QStringLiteral("mkfifo"), {fifo}).exitCode, 0);
    {
        ModalAnswerer yes({{QStringLiteral("Yes"), QString()}, {QStringLiteral("OK"), QString()}});
        w->addFiles({fifo});
        ASSERT_EQ(yes.texts.size(), 2);
        EXPECT_EQ(yes.texts.at(1), QStringLiteral("Couldn't open file (") + fifo + QLatin1Char(')'));
    }
    EXPECT_EQ(w->entries().size(), 3);
}

TEST_F(PlaylistWindowTest, NewPlaylistIsWrittenAtOnce)
{
    const QString file = path(QStringLiteral("fresh.m3u"));
    auto w = open(file, PlaylistWindow::Mode::New);
    ASSERT_TRUE(w->isUsable());
    EXPECT_EQ(fileLines(file), QStringList{QStringLiteral("#EXTM3U")});
    EXPECT_EQ(w->view()->topLevelItemCount(), 0);
    // Without a selection the commands on selected entries are disabled.
    EXPECT_FALSE(w->playSelectedAction()->isEnabled());
    EXPECT_FALSE(w->deleteSelectedAction()->isEnabled());
    // A playlist that cannot be created: the message, and no window.
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
    PlaylistWindow bad(services, path(QStringLiteral("missing-folder/x.m3u")), PlaylistWindow::Mode::New);
    EXPECT_FALSE(bad.isUsable());
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_EQ(ok.texts.first(), QStringLiteral("There was a problem writing to the file (")
                                    + path(QStringLiteral("missing-folder/x.m3u")) + QStringLiteral(") "));
}

// Find starts after the last found entry, compares without case, does not wrap; Find Next
// before any find does nothing.
TEST_F(PlaylistWindowTest, FindAndFindNext)
{
    const QString file = path(QStringLiteral("find.m3u"));
    test::writeFile(file, "/m/Queen/one.mp3\n/m/ABBA/Waterloo.mp3\n/m/x.mp3\n/m/abba/SOS.mp3\n/m/y.mp3\n");
    auto w = open(file);
    w->findNextInList();
    EXPECT_TRUE(w->view()->selectedItems().isEmpty());
    EXPECT_TRUE(w->findText(QStringLiteral("abba")));
    ASSERT_EQ(w->view()->selectedItems().size(), 1);
    EXPECT_EQ(w->view()->selectedItems().first()->text(0), QStringLiteral("/m/ABBA/Waterloo.mp3"));
    w->findNextInList();
    EXPECT_EQ(w->lastFound(), 3);
    EXPECT_EQ(w->view()->selectedItems().first()->text(0), QStringLiteral("/m/abba/SOS.mp3"));
    // After the last match nothing changes.
    w->findNextInList();
    EXPECT_EQ(w->lastFound(), 3);
    ASSERT_EQ(w->view()->selectedItems().size(), 1);
    EXPECT_EQ(w->view()->selectedItems().first()->text(0), QStringLiteral("/m/abba/SOS.mp3"));
    // A new find with no match keeps the selection.
    EXPECT_FALSE(w->findText(QStringLiteral("zappa")));
    EXPECT_EQ(w->view()->selectedItems().first()->text(0), QStringLiteral("/m/abba/SOS.mp3"));
    w->selectAll();
    EXPECT_EQ(w->view()->selectedItems().size(), 5);
}

// Moving entries keeps their order and puts them at the index of the entry dropped on; shuffling
// keeps the same entries; both rewrite the file.
TEST_F(PlaylistWindowTest, MoveAndRandomizeRewriteTheFile)
{
    const QString file = path(QStringLiteral("order.m3u"));
    test::writeFile(file, "#EXTM3U\n/a.mp3\n#EXTINF:5,B - b\n/b.mp3\n/c.mp3\n/d.mp3\n/e.mp3\n");
    auto w = open(file);
    w->view()->topLevelItem(1)->setSelected(true);
    w->view()->topLevelItem(3)->setSelected(true);
    w->moveSelected(4); // dropped on "/e.mp3"
    const QStringList moved{QStringLiteral("/a.mp3"), QStringLiteral("/c.mp3"), QStringLiteral("/e.mp3"),
                            QStringLiteral("/b.mp3"), QStringLiteral("/d.mp3")};
    EXPECT_EQ(pathsOf(w->entries()), moved);
    EXPECT_EQ(fileLines(file),
              (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("/a.mp3"), QStringLiteral("/c.mp3"),
                           QStringLiteral("/e.mp3"), QStringLiteral("#EXTINF:5,B - b"), QStringLiteral("/b.mp3"),
                           QStringLiteral("/d.mp3")}));
    // Entries of another playlist window are copied with their info lines.
    w->insertEntries(0, {{QStringLiteral("/z.mp3"), QStringLiteral("#EXTINF:7,Z - z")}});
    EXPECT_EQ(w->entries().first(), (PlaylistEntry{QStringLiteral("/z.mp3"), QStringLiteral("#EXTINF:7,Z - z")}));

    const QList<PlaylistEntry> before = w->entries();
    bool changed = false;
    for (int i = 0; i < 20 && !changed; ++i) {
        w->randomizeAction()->trigger();
        QList<PlaylistEntry> now = w->entries();
        changed = now != before;
        auto byPath = [](const PlaylistEntry &a, const PlaylistEntry &b) { return a.path < b.path; };
        QList<PlaylistEntry> sortedNow = now, sortedBefore = before;
        std::sort(sortedNow.begin(), sortedNow.end(), byPath);
        std::sort(sortedBefore.begin(), sortedBefore.end(), byPath);
        ASSERT_EQ(sortedNow, sortedBefore);
        QList<PlaylistEntry> reread;
        ASSERT_TRUE(readM3uFile(file, reread));
        ASSERT_EQ(reread, now);
    }
    EXPECT_TRUE(changed);
}

// Entries dragged from one playlist window to another name the same files there: a relative
// entry of a playlist in another folder becomes the absolute path of its file; absolute entries,
// stream URLs and info lines come over as they are.
TEST_F(PlaylistWindowTest, CopiedEntriesNameTheSameFilesInTheOtherPlaylist)
{
    QDir(dir.path()).mkpath(QStringLiteral("a/sub"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    const QString from = path(QStringLiteral("a/from.m3u"));
    test::writeFile(from, "#EXTM3U\n#EXTINF:9,A - a\nsub/a.mp3\n../up.mp3\n/m/abs.mp3\nhttp://radio.example/live\n");
    auto source = open(from);
    auto target = open(path(QStringLiteral("b/to.m3u")), PlaylistWindow::Mode::New);
    source->selectAll();
    std::unique_ptr<QMimeData> dragged(source->view()->selectionMimeData());
    ASSERT_NE(dragged, nullptr);
    target->insertEntries(0, PlaylistView::entriesOf(dragged.get()));

    struct Case {
        QString file; // the file the entry names in the source playlist
        QString info;
    };
    const QList<Case> cases{{path(QStringLiteral("a/sub/a.mp3")), QStringLiteral("#EXTINF:9,A - a")},
                            {path(QStringLiteral("up.mp3")), QString()},
                            {QStringLiteral("/m/abs.mp3"), QString()},
                            {QStringLiteral("http://radio.example/live"), QString()}};
    ASSERT_EQ(target->entries().size(), cases.size());
    QList<PlaylistEntry> reread;
    ASSERT_TRUE(readM3uFile(target->path(), reread));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(resolveEntryPath(from, source->entries().at(i).path), cases[i].file) << i;
        EXPECT_EQ(resolveEntryPath(target->path(), target->entries().at(i).path), cases[i].file) << i;
        EXPECT_EQ(resolveEntryPath(target->path(), reread.at(i).path), cases[i].file) << i;
        EXPECT_EQ(target->entries().at(i).info, cases[i].info) << i;
    }
    EXPECT_EQ(target->entries().at(2).path, QStringLiteral("/m/abs.mp3")); // written as it stood
}

// Files dropped from another program are added at the end by the adding rules.
TEST_F(PlaylistWindowTest, DropOfFilesFromOutside)
{
    test::writeFile(path(QStringLiteral("x.wav")), "x");
    test::writeFile(path(QStringLiteral("x.txt")), "x");
    auto w = open(path(QStringLiteral("drop.m3u")), PlaylistWindow::Mode::New);
    auto *mime = new QMimeData;
    mime->setUrls(
        {QUrl::fromLocalFile(path(QStringLiteral("x.wav"))), QUrl::fromLocalFile(path(QStringLiteral("x.txt")))});
    const QPoint at = w->view()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->view()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->view()->viewport(), &drop);
    delete mime;
    EXPECT_EQ(pathsOf(w->entries()), QStringList{path(QStringLiteral("x.wav"))});
    EXPECT_EQ(fileLines(w->path()).size(), 2);
}

// A failed rewrite shows the message and keeps the entries; the next change tries again.
TEST_F(PlaylistWindowTest, WriteFailureKeepsTheList)
{
    QDir(dir.path()).mkpath(QStringLiteral("lists"));
    const QString file = path(QStringLiteral("lists/w.m3u"));
    test::writeFile(file, "/one.mp3\n");
    test::writeFile(path(QStringLiteral("two.wav")), "x");
    test::writeFile(path(QStringLiteral("three.wav")), "x");
    auto w = open(file);
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("lists"), QStringLiteral("gone")));
    {
        ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
        w->addFiles({path(QStringLiteral("two.wav"))});
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_EQ(ok.texts.first(),
                  QStringLiteral("There was a problem writing to the file (") + file + QStringLiteral(") "));
    }
    EXPECT_EQ(pathsOf(w->entries()), (QStringList{QStringLiteral("/one.mp3"), path(QStringLiteral("two.wav"))}));
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("gone"), QStringLiteral("lists")));
    w->addFiles({path(QStringLiteral("three.wav"))});
    EXPECT_EQ(fileLines(file), (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("/one.mp3"),
                                            path(QStringLiteral("two.wav")), path(QStringLiteral("three.wav"))}));
}

// Play, enqueue, double click and "Play playlist" go through the player hand-off.
TEST_F(PlaylistWindowTest, PlayCommandsHandFilesToThePlayer)
{
    const QString file = path(QStringLiteral("play.m3u"));
    test::writeFile(file, "/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n");
    store->writeRegString(keys::PLAYER_ENQUEUE_COMMAND, QStringLiteral("myplayer --enqueue %f"));
    auto w = open(file);
    w->view()->topLevelItem(0)->setSelected(true);
    w->view()->topLevelItem(2)->setSelected(true);
    QMenu *menu = w->buildContextMenu();
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Add files..."), QStringLiteral("&Play selected files\tCtrl+O"),
                                  QStringLiteral("Enqueue selected files\tCtrl+Q"), QStringLiteral("Play &playlist"),
                                  QStringLiteral("&Delete selected"), QStringLiteral("&Randomize list")}));
    EXPECT_TRUE(w->playSelectedAction()->isEnabled());
    delete menu;

    w->enqueueSelectedAction()->trigger();
    ASSERT_EQ(started.size(), 1); // two files: one temporary playlist
    EXPECT_TRUE(started.first().startsWith(QStringLiteral("myplayer --enqueue ")));
    EXPECT_TRUE(opened.isEmpty());

    w->playEntry(1); // a double click
    EXPECT_EQ(opened, QStringList{QStringLiteral("/m/b.mp3")});
    w->playPlaylistAction()->trigger();
    EXPECT_EQ(opened.last(), file);
}

// A device, a FIFO or an oversized file is no playlist: a message, and the window stays shut
// (nothing is read, nothing rewritten).
TEST_F(PlaylistWindowTest, ADeviceAFifoOrAnOversizedFileIsRefused)
{
    const QString fifo = path(QStringLiteral("fifo.m3u"));
    ASSERT_EQ(test::runProgram(QStringLiteral("mkfifo"), {fifo}).exitCode, 0);
    const QString huge = path(QStringLiteral("huge.m3u"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxPlaylistBytes + 1));
    }
    for (const QString &file : {QStringLiteral("/dev/zero"), fifo, huge}) {
        ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
        auto w = open(file);
        EXPECT_FALSE(w->isUsable()) << file.toStdString();
        ASSERT_EQ(ok.texts.size(), 1) << file.toStdString();
        EXPECT_EQ(ok.texts.first(), QStringLiteral("Couldn't open file (") + file + QLatin1Char(')'));
        EXPECT_TRUE(w->entries().isEmpty());
    }
    EXPECT_EQ(QFileInfo(huge).size(), kMaxPlaylistBytes + 1);
}

// A file name with a line break stays one entry, read back as the same file; a stream URL is
// handed over as a URL, not as a file beside the playlist.
TEST_F(PlaylistWindowTest, LineBreaksInNamesAndStreamUrls)
{
    const QString odd = path(QStringLiteral("two\nlines.wav"));
    test::writeFile(odd, "x");
    test::writeFile(path(QStringLiteral("lines.wav")), "x");
    const QString file = path(QStringLiteral("odd.m3u"));
    {
        auto w = open(file, PlaylistWindow::Mode::New);
        w->addFiles({odd});
    }
    EXPECT_EQ(fileLines(file).size(), 2);
    test::writeFile(file, test::readFile(file) + "http://radio.example/live.mp3\n");
    auto w = open(file);
    ASSERT_EQ(w->entries().size(), 2);
    w->playEntry(0);
    w->playEntry(1);
    EXPECT_EQ(opened, (QStringList{odd, QStringLiteral("http://radio.example/live.mp3")}));
}

// The filter of the "Add to playlist" dialog as the file dialog takes it.
TEST(PlaylistFilterTest, NameFilters)
{
    const QStringList filters = PlaylistWindow::addFilesNameFilters();
    ASSERT_EQ(filters.size(), 8);
    EXPECT_EQ(filters.first(), QStringLiteral("All supported formats (*.mp3 *.mp2 *.mp1 *.ogg *.mid *.wav *.wma *.ape "
                                              "*.mac *.mpc)"));
    EXPECT_EQ(filters.at(6), QStringLiteral("Monkey Audio (*.mac *.ape)"));
    EXPECT_EQ(filters.last(), QStringLiteral("MPEG Plus (*.mpc)"));
}

// --- the main window's commands

class PlaylistCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::HINT_HIDE_PLAYLIST, 1);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }
    QString path(const QString &name) const { return dir.filePath(name); }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
        w->runStartup();
        return w;
    }

    static QList<PlaylistWindow *> playlistWindows(MainWindow &w)
    {
        QList<PlaylistWindow *> out;
        for (QMdiSubWindow *sub : w.mdiArea()->subWindowList()) {
            if (auto *p = qobject_cast<PlaylistWindow *>(sub->widget()))
                out << p;
        }
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(PlaylistCommandsTest, NewAndOpenFromTheMenuAndFindThroughTheMainWindow)
{
    auto w = start();
    PlaylistCommands *commands = w->views()->playlists();
    EXPECT_TRUE(commands->newPlaylistAction()->isEnabled());
    const QString fresh = path(QStringLiteral("MyPlayList.m3u"));
    commands->askNewPlaylistPath = [&] { return fresh; };
    commands->newPlaylistAction()->trigger();
    ASSERT_EQ(playlistWindows(*w).size(), 1);
    EXPECT_EQ(fileLines(fresh), QStringList{QStringLiteral("#EXTM3U")});

    const QString existing = path(QStringLiteral("old.m3u"));
    test::writeFile(existing, "/x/Dancing Queen - ABBA.mp3\n/x/other.mp3\n");
    commands->askPlaylistToOpen = [&] { return existing; };
    commands->openPlaylistAction()->trigger();
    ASSERT_EQ(playlistWindows(*w).size(), 2);
    PlaylistWindow *active = w->views()->activePlaylistWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->path(), existing);
    EXPECT_EQ(commands->recent().paths(), (QStringList{existing, fresh}));

    // Select all and the main window's find act on the active playlist window.
    w->views()->selectAllAction()->trigger();
    EXPECT_EQ(active->view()->selectedItems().size(), 2);
    ModalAnswerer find({{QStringLiteral("&Find"), QString()}});
    QTimer::singleShot(0, [] {
        if (auto *edit = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->findChild<QLineEdit *>()
                                                           : nullptr)
            edit->setText(QStringLiteral("abba"));
    });
    w->views()->findAction()->trigger();
    ASSERT_EQ(active->view()->selectedItems().size(), 1);
    EXPECT_EQ(active->lastFound(), 0);
}

// At most ten recent playlists, each once, most recent first, kept in the settings; a missing one
// shows the message and stays in the list.
TEST_F(PlaylistCommandsTest, RecentPlaylists)
{
    {
        auto w = start();
        PlaylistCommands *commands = w->views()->playlists();
        for (int i = 0; i < 12; ++i) {
            const QString file = path(QStringLiteral("p%1.m3u").arg(i));
            test::writeFile(file, "#EXTM3U\n");
            ASSERT_NE(commands->openPlaylistWindow(file, PlaylistWindow::Mode::Open), nullptr);
        }
        commands->openPlaylistWindow(path(QStringLiteral("p5.m3u")), PlaylistWindow::Mode::Open);
        QStringList expected{path(QStringLiteral("p5.m3u"))};
        for (int i = 11; i >= 2; --i) {
            if (i != 5)
                expected << path(QStringLiteral("p%1.m3u").arg(i));
        }
        EXPECT_EQ(commands->recent().paths(), expected);
    }
    auto w = start();
    PlaylistCommands *commands = w->views()->playlists();
    ASSERT_EQ(commands->recent().paths().size(), RecentPlaylists::kMaximum);
    EXPECT_EQ(commands->recent().paths().first(), path(QStringLiteral("p5.m3u")));
    // The menu lists them after the two commands.
    QMenu *menu = commands->newPlaylistAction()->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu *>(commands->newPlaylistAction()->associatedObjects().first());
    ASSERT_NE(menu, nullptr);
    QStringList recentTexts;
    for (QAction *a : menu->actions()) {
        if (a->objectName() == QStringLiteral("RecentPlaylistAction"))
            recentTexts << a->data().toString();
    }
    EXPECT_EQ(recentTexts, commands->recent().paths());

    const QString missing = path(QStringLiteral("p5.m3u"));
    QFile::remove(missing);
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
    commands->openRecent(missing);
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_EQ(ok.texts.first(), QStringLiteral("Couldn't open file (") + missing + QLatin1Char(')'));
    EXPECT_TRUE(playlistWindows(*w).isEmpty());
    EXPECT_EQ(commands->recent().paths().first(), missing);
}

// A playlist dropped on the main window opens in a playlist window (not added to the archive).
TEST_F(PlaylistCommandsTest, PlaylistDroppedOnTheMainWindowOpens)
{
    auto w = start();
    const QString file = path(QStringLiteral("dropped.M3U8"));
    test::writeFile(file, "#EXTM3U\n/a/b.mp3\n");
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    QWidget *target = w->mdiArea()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete mime;
    const QList<PlaylistWindow *> windows = playlistWindows(*w);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->path(), file);
    EXPECT_EQ(pathsOf(windows.first()->entries()), QStringList{QStringLiteral("/a/b.mp3")});
    EXPECT_EQ(w->views()->playlists()->recent().paths(), QStringList{file});

    // Given to the adding of files (a drop on a search or browse window): opened, and listed.
    const QString other = path(QStringLiteral("other.m3u"));
    test::writeFile(other, "#EXTM3U\n");
    const QStringList messages = test::addFilesAndWait(w->views()->context(), {other}).messages;
    EXPECT_EQ(messages, QStringList{QStringLiteral("Playlist \"") + other + QStringLiteral("\" opened")});
    EXPECT_EQ(playlistWindows(*w).size(), 2);
}

// Several entries go to the player as a temporary playlist with a name of its own in the
// temporary folder; the main window removes such playlists when it ends.
TEST_F(PlaylistCommandsTest, TemporaryPlaylistsAreUniqueAndRemovedAtExit)
{
    QStringList handed;
    {
        auto w = start();
        const QString file = path(QStringLiteral("two.m3u"));
        test::writeFile(file, "/m/a.mp3\n/m/b.mp3\n");
        PlaylistWindow *window = w->views()->playlists()->openPlaylistWindow(file, PlaylistWindow::Mode::Open);
        ASSERT_NE(window, nullptr);
        w->views()->playerLauncher()->openUrl = [&handed](const QUrl &url) {
            handed << url.toLocalFile();
            return true;
        };
        window->selectAll();
        window->playSelectedAction()->trigger();
        // The frame's Ctrl+O acts on the active playlist window (the window has no Ctrl+O of its
        // own, so the key is never ambiguous).
        EXPECT_EQ(w->views()->activePlaylistWindow(), window);
        auto *openInPlayer = w->findChild<QAction *>(QStringLiteral("OpenInPlayerAction"));
        ASSERT_NE(openInPlayer, nullptr);
        EXPECT_EQ(openInPlayer->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        EXPECT_TRUE(window->playSelectedAction()->shortcut().isEmpty());
        openInPlayer->trigger();
        ASSERT_EQ(handed.size(), 2);
        EXPECT_NE(handed.at(0), handed.at(1));
        for (const QString &list : handed) {
            EXPECT_TRUE(QFileInfo(list).fileName().startsWith(QStringLiteral("~kolvane")));
            EXPECT_EQ(QFileInfo(list).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            QList<PlaylistEntry> entries;
            ASSERT_TRUE(readM3uFile(list, entries));
            EXPECT_EQ(pathsOf(entries), (QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")}));
        }
    }
    for (const QString &list : handed)
        EXPECT_FALSE(QFileInfo::exists(list)) << list.toStdString();
}

} // namespace
