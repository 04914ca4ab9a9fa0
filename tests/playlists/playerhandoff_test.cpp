/*
 * Checks the two ways a list of songs reaches an outside player: as a temporary playlist file,
 * which is written, read back and deleted in the end, or as the program and arguments of an
 * enqueue command.
 */
#include "testsupport.h"

#include "app/temporaryplaylists.h"
#include "playlists/m3uplaylist.h"
#include "playlists/playerhandoff.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

TEST(PlayerHandoffTest, TemporaryPlaylistsNeverOverwriteAnotherFile)
{
    QTemporaryDir dir;
    // Another running copy's playlists take 2% of the possible names.
    for (int i = 0; i < 2000; ++i)
        test::writeFile(dir.filePath(QStringLiteral("~kolvane%1.m3u").arg(i * 50)), "other");
    const QStringList files = {QStringLiteral("/music/é a.mp3"), QStringLiteral("/music/b.ogg"),
                               QStringLiteral("/music/two\nlines.mp3")};
    QSet<QString> written;
    // The numbers taken above run from 0 to 99950 in steps of 50. If names are drawn at random
    // from 100000, 200 draws meet a taken one about four times, so a writer that did not look
    // first would be caught.
    for (int i = 0; i < 200; ++i) {
        const QString path = writeTemporaryPlaylist(dir.path(), files);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("~kolvane")));
        EXPECT_FALSE(written.contains(path));
        written.insert(path);
    }
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(test::readFile(dir.filePath(QStringLiteral("~kolvane%1.m3u").arg(i * 50))), QByteArray("other"));
    QList<PlaylistEntry> entries;
    // A QSet has no order, so this is any one of the 200 files. All were written from the same
    // list.
    ASSERT_TRUE(readM3uFile(*written.begin(), entries));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].path, files[0]);
    // A line break in a name does not split its line.
    EXPECT_EQ(resolveEntryPath(*written.begin(), entries[2].path), files[2]);

    // At exit every one of them goes, the other files of the folder stay.
    test::writeFile(dir.filePath(QStringLiteral("keep.m3u")), "x");
    // The 2000 files made at the start and the 200 written here. keep.m3u lacks the ~kolvane
    // prefix and is not counted.
    EXPECT_EQ(deleteTemporaryPlaylists(dir.path()), 2200);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("keep.m3u"))));

    QString error;
    EXPECT_TRUE(writeTemporaryPlaylist(dir.filePath(QStringLiteral("missing")), files, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PlayerHandoffTest, EnqueueCommandLinesAreSplitWithoutAShell)
{
    // A blank, both kinds of quotes, a semicolon and a tilde in one name: it has to arrive
    // unchanged as a single argument.
    const QString file = QStringLiteral("/m/it's a \"song\"; rm -rf ~.mp3");
    struct Case {
        const char *command;
        QStringList line;
    };
    // The file takes the place of %f, also inside an argument as in --add=%f, and goes to the end
    // when the command has no %f. Quotes in the command keep a program path with blanks together,
    // and a blank command gives an empty list.
    const QList<Case> cases = {
        {"audacious --enqueue %f", {QStringLiteral("audacious"), QStringLiteral("--enqueue"), file}},
        {"player -a", {QStringLiteral("player"), QStringLiteral("-a"), file}},
        {"\"/opt/My Player/play\" --add=%f --x",
         {QStringLiteral("/opt/My Player/play"), QStringLiteral("--add=") + file, QStringLiteral("--x")}},
        {"  ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(enqueueCommandLine(QString::fromUtf8(c.command), file), c.line) << c.command;

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    store.writeRegString(keys::PLAYER_ENQUEUE_COMMAND, QStringLiteral("myplayer --queue %f"));
    EXPECT_EQ(enqueueCommand(store), QStringLiteral("myplayer --queue %f"));
}
