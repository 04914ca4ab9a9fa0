/*
 * Checks which files deleteTemporaryPlaylists removes from a folder and what it counts, using real
 * files in a temporary folder.
 */
#include "app/temporaryplaylists.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

TEST(TemporaryPlaylists, OnlyOurPlaylistsAreDeletedWhateverTheirPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList ours = {QStringLiteral("~kolvane1234.m3u"), QStringLiteral("~kolvane.m3u"),
                              QStringLiteral("~kolvane 7.m3u")};
    // Each name misses the pattern in one way or more: no tilde, a longer extension, capitals, or
    // text before or after it.
    const QStringList others = {QStringLiteral("kolvane1.m3u"),      QStringLiteral("~kolvane1.m3u8"),
                                QStringLiteral("~KOLVANE1.M3U"),     QStringLiteral("x~kolvane1.m3u"),
                                QStringLiteral("~kolvane1.m3u.bak"), QStringLiteral("list.m3u")};
    for (const QString &name : ours + others)
        test::writeFile(dir.filePath(name), "#EXTM3U\n");
    // The file loses its write permission but must still be deleted.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(ours[0]), QFile::ReadOwner));
    // A folder with a matching name is not a playlist.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("~kolvane9.m3u")));

    // Three files match; the folder with a matching name is neither counted nor removed.
    EXPECT_EQ(deleteTemporaryPlaylists(dir.path()), 3);
    for (const QString &name : ours)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("~kolvane9.m3u"))).isDir());
}

TEST(TemporaryPlaylists, MissingFolderDeletesNothing)
{
    // A missing folder gives a count of 0 and not an error.
    EXPECT_EQ(deleteTemporaryPlaylists(QStringLiteral("/nonexistent/kolvane/temp")), 0);
}

} // namespace
