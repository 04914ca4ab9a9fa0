// The mini player on real files made by lame, oggenc and sox, through the machine's sound server
// or a null sink started for the test; the main window's "Preview songs" toggle over a playlist.
#include "commands/viewcommands.h"
#include "modalanswerer.h"
#include "nullaudiosink.h"
#include "player/miniplayer.h"
#include "player/songpreview.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// The sound server is there before the first test opens an audio device.
class SoundServerEnvironment : public ::testing::Environment
{
public:
    // googletest runs this once, ahead of the first test. A failed start is not asserted here: the
    // outcome goes into the static members, and each player test then skips itself with the
    // reason.
    void SetUp() override
    {
        available = sink.start(&reason);
        if (available && sink.ownServer())
            fprintf(stderr, "[ note ] no sound server answered: the player tests use a null sink started for them\n");
    }
    void TearDown() override {}

    // Static because the fixture has no pointer to the environment object. The value starts as
    // false, so without a successful start every MiniPlayerTest skips instead of failing on a
    // missing device.
    static inline bool available = false;
    static inline QString reason;
    // A member rather than a local of SetUp(), so that the sink lives as long as the environment
    // object and not just until SetUp() returns.
    test::NullAudioSink sink;
};

// The variable exists so that its initialiser registers the environment during static
// initialisation, before the tests are run. googletest takes ownership of the object, so it must
// not be deleted here.
[[maybe_unused]] const ::testing::Environment *const gSoundServer =
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);

// Pumps events until the condition holds or `ms` milliseconds have passed. The loop has to process
// events rather than sleep, because the player's signals and timers are delivered through this
// thread's event loop. The condition is evaluated once more at the end, so one that becomes true
// in the last round still counts.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class MiniPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the tests need no check of
        // their own for the sound server.
        if (!SoundServerEnvironment::available)
            GTEST_SKIP() << "no sound server and none could be started: "
                         << SoundServerEnvironment::reason.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A three-second tone as WAV (sox), MP3 (lame) and Ogg Vorbis (oggenc).
    bool makeAudio()
    {
        // False stands for a missing program as well as for a failed conversion below; callers
        // skip the test in both cases.
        if (!test::haveProgram(QStringLiteral("sox")) || !test::haveProgram(QStringLiteral("lame"))
            || !test::haveProgram(QStringLiteral("oggenc")))
            return false;
        const QString wav = path(QStringLiteral("tone.wav"));
        // The order matters: lame and oggenc read the WAV that sox writes, and && stops at the
        // first program with a non-zero exit code.
        return test::runProgram(QStringLiteral("sox"),
                                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                 QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                                 wav, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                                 QStringLiteral("440")})
                       .exitCode
                   == 0
               && test::runProgram(QStringLiteral("lame"),
                                   {QStringLiteral("--quiet"), wav, path(QStringLiteral("tone.mp3"))})
                          .exitCode
                      == 0
               && test::runProgram(QStringLiteral("oggenc"),
                                   {QStringLiteral("-Q"), wav, QStringLiteral("-o"), path(QStringLiteral("tone.ogg"))})
                          .exitCode
                      == 0;
    }

    // googletest builds a new fixture object for each test, so each gets an empty folder, removed
    // with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

// Each format plays: the position and the slider advance.
TEST_F(MiniPlayerTest, PlaysMp3OggAndWav)
{
    if (!makeAudio())
        GTEST_SKIP() << "sox, lame and oggenc are needed";
    // One player serves all three files. The wait below ends at about 900 ms of a 3000 ms tone, so
    // the next previewFile() has to replace a file that is still playing.
    MiniPlayer player;
    for (const char *name : {"tone.mp3", "tone.ogg", "tone.wav"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        ASSERT_TRUE(player.previewFile(file)) << player.message().toStdString();
        EXPECT_TRUE(player.isVisible());
        EXPECT_EQ(player.windowTitle(), QStringLiteral("Miniplayer"));
        EXPECT_TRUE(player.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(player.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(player.currentFile(), file);
        // The slider counts milliseconds, so three seconds give 3000; the tolerance leaves room
        // for padding added by the encoders. No events are pumped in between, so the range must be
        // set by the time previewFile() returns.
        EXPECT_NEAR(player.positionSlider()->maximum(), 3000, 150);
        EXPECT_TRUE(waitFor([&] { return player.positionSlider()->value() >= 900; }, 4000))
            << "position " << player.mediaPlayer()->position();
        EXPECT_TRUE(player.message().isEmpty());
    }
}

// Stop goes back to the start; moving the slider while stopped does not start playback; pause
// toggles; the volume slider's 0 to 65535 is the output's 0.0 to 1.0.
TEST_F(MiniPlayerTest, StopPauseSeekAndVolume)
{
    if (!makeAudio())
        GTEST_SKIP() << "sox, lame and oggenc are needed";
    MiniPlayer player;
    ASSERT_TRUE(player.previewFile(path(QStringLiteral("tone.wav")))) << player.message().toStdString();
    player.togglePause();
    EXPECT_TRUE(waitFor([&] { return player.mediaPlayer()->playbackState() == QMediaPlayer::PausedState; }, 2000));
    // A seek while paused.
    player.positionSlider()->setValue(2000);
    // Playback was paused shortly after the start, so the position gets this far through the seek
    // and not by playing on. The 100 ms below the target allow for a seek that lands slightly
    // early.
    EXPECT_TRUE(waitFor([&] { return player.mediaPlayer()->position() >= 1900; }, 2000))
        << player.mediaPlayer()->position();
    player.togglePause();
    EXPECT_TRUE(waitFor([&] { return player.mediaPlayer()->playbackState() == QMediaPlayer::PlayingState; }, 2000));

    player.stop();
    // Checked without waiting: stop() must have reset both the state and the slider when it
    // returns.
    EXPECT_EQ(player.mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(player.positionSlider()->value(), 0);
    player.positionSlider()->setValue(1500);
    // The condition never holds, so this simply pumps events for half a second, giving a playback
    // start wrongly triggered by the slider time to show up.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(player.mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    player.play();
    EXPECT_TRUE(waitFor([&] { return player.mediaPlayer()->playbackState() == QMediaPlayer::PlayingState; }, 2000));

    player.volumeSlider()->setValue(65535);
    EXPECT_FLOAT_EQ(player.audioOutput()->volume(), 1.0f);
    player.volumeSlider()->setValue(16384);
    // 16384 / 65535 is about 0.250004, hence a tolerance here, while the two ends of the range are
    // compared as exact floats.
    EXPECT_NEAR(player.audioOutput()->volume(), 0.25f, 0.001f);
    player.volumeSlider()->setValue(0);
    EXPECT_FLOAT_EQ(player.audioOutput()->volume(), 0.0f);
}

// A Monkey's Audio file without a decoder, a file that is not audio and a missing file: no
// playback, and the window says why.
TEST_F(MiniPlayerTest, FilesThatCannotBePlayedSayWhy)
{
    MiniPlayer player;
    // A Monkey's Audio header (version 3.99) over frames no decoder takes.
    QByteArray ape("MAC ");
    // Low byte first: 3990 is 0x0F96 and is appended as 96 0F.
    auto le16 = [&ape](quint16 v) { ape.append(char(v & 0xff)).append(char(v >> 8)); };
    // Low half first, so 73728, which is 0x00012000, becomes 00 20 01 00.
    auto le32 = [&](quint32 v) {
        le16(quint16(v & 0xffff));
        le16(quint16(v >> 16));
    };
    // The calls from here on lay out the header byte by byte; adding, dropping or reordering one
    // shifts everything after it.
    le16(3990);
    le16(0);
    for (quint32 v : {52u, 24u, 0u, 0u, 0u, 0u, 0u, 0u})
        le32(v);
    ape.append(QByteArray(16, '\0'));
    le16(2000);
    le16(0);
    le32(73728);
    le32(1);
    le32(1000);
    le16(16);
    le16(2);
    le32(44100);
    ape.append(QByteArray(4000, '\x55'));
    const QString apeFile = path(QStringLiteral("song.ape"));
    test::writeFile(apeFile, ape);
    if (player.previewFile(apeFile))
        GTEST_SKIP() << "this machine decodes the test's Monkey's Audio file";
    // Just the beginning is compared, so any detail after the file name may differ between
    // machines.
    EXPECT_TRUE(player.message().startsWith(QStringLiteral("No decoder for this file (") + apeFile + QLatin1Char(')')))
        << player.message().toStdString();
    EXPECT_NE(player.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);

    const QString missing = path(QStringLiteral("gone.mp3"));
    // The same player still holds the message of the failed file above, so this also checks that a
    // new failure replaces it.
    EXPECT_FALSE(player.previewFile(missing));
    EXPECT_EQ(player.message(), QStringLiteral("File not found (") + missing + QLatin1Char(')'));
}

// "Preview songs" over a playlist window: the current entry plays, selecting another entry plays
// that one, next moves through the list, closing the mini player releases the toggle.
TEST_F(MiniPlayerTest, PreviewSongsFollowsThePlaylistSelection)
{
    if (!makeAudio())
        GTEST_SKIP() << "sox, lame and oggenc are needed";
    // Written before the main window is built, to the same path that its options name below.
    SettingsStore store(dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")));
    ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
    store.writeRegInt(keys::HINT_HIDE_PLAYLIST, 1);
    MainWindowOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf"));
    options.temporaryFolder = dir.path();
    options.startOnShow = false;
    MainWindow main(options);
    main.show();
    {
        // The answerer must exist before runStartup(), which can block in a modal dialog; its
        // timer keeps firing in the dialog's own event loop and presses the button. The block ends
        // its life here, so it cannot answer later dialogs.
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
        main.runStartup();
    }
    const QString list = path(QStringLiteral("songs.m3u"));
    // The entries are relative and the audio files lie beside the playlist, so they must resolve
    // against its folder. Rows 0, 1 and 2 are the MP3, the Ogg and the WAV.
    test::writeFile(list, "#EXTM3U\ntone.mp3\ntone.ogg\ntone.wav\n");
    PlaylistWindow *window = main.views()->playlists()->openPlaylistWindow(list, PlaylistWindow::Mode::Open);
    ASSERT_NE(window, nullptr);
    window->view()->setCurrentItem(window->view()->topLevelItem(0));

    SongPreview *preview = main.views()->songPreview();
    MiniPlayer *player = preview->player();
    EXPECT_FALSE(player->isVisible());
    // setChecked() emits toggled() but not triggered(), so the preview has to hang on the toggle
    // signal. The checks follow without pumping events, so the reaction must be immediate.
    main.views()->previewAction()->setChecked(true);
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->currentFile(), path(QStringLiteral("tone.mp3")));

    // Skipping from row 0 to row 2 tells following the selection apart from merely moving on to
    // the next entry.
    window->view()->setCurrentItem(window->view()->topLevelItem(2));
    EXPECT_EQ(player->currentFile(), path(QStringLiteral("tone.wav")));
    EXPECT_EQ(player->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);
    // click() does nothing on a disabled button, so this is asserted first to give a clear
    // failure.
    ASSERT_TRUE(player->previousButton()->isEnabled());
    player->previousButton()->click();
    EXPECT_EQ(player->currentFile(), path(QStringLiteral("tone.ogg")));
    // The link works both ways: stepping in the player from row 2 to row 1 also moves the
    // playlist's current item.
    EXPECT_EQ(window->view()->currentItem(), window->view()->topLevelItem(1));

    // Found by its object name, which must stay the same in the player's window.
    player->findChild<QToolButton *>(QStringLiteral("CloseButton"))->click();
    EXPECT_FALSE(player->isVisible());
    EXPECT_FALSE(main.views()->previewAction()->isChecked());
    EXPECT_EQ(player->mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    // With the toggle up, selecting plays nothing.
    window->view()->setCurrentItem(window->view()->topLevelItem(0));
    // Row 1 was current before, so choosing row 0 was a real change of selection; choosing the
    // current row again would emit no signal and prove nothing.
    EXPECT_FALSE(player->isVisible());
}

} // namespace
