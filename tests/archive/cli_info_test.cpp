/*
 * Runs the info command as a separate process and checks its exit status, its two output streams
 * and the files it leaves behind. The fixture points the XDG folders at a fresh temporary folder
 * for each test, so the user's own archive and settings stay out of play. The tests prepare
 * settings or archives there, call info and then look at the results, in part by opening the
 * archive themselves.
 */
#include "archive/recordaccess.h"

#include "archivetestutil.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Runs kolvane-cli with its data and config folders inside a temporary folder.
class CliInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    }
    void TearDown() override
    {
        // A variable that was unset comes back as an empty one, which the XDG base directory rules
        // treat the same way.
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    RunResult info(const QStringList &before = {}, const QStringList &after = {})
    {
        // Options such as --archive go before the command word, and arguments of the command
        // itself after it.
        return runProgram(cliPath(), before + QStringList{QStringLiteral("info")} + after, 60000);
    }
    QString settingsFile() const { return home.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    QTemporaryDir home;
    QByteArray oldData, oldConfig;
};

TEST_F(CliInfo, CreatesTheDefaultArchiveAndPrintsItsFacts)
{
    const RunResult r = info();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString path = home.filePath(QStringLiteral("data/kolvane/kolvane.db"));
    EXPECT_TRUE(QFile::exists(path));
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Archive: ") + path)) << r.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("Files in archive: 0\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("  dArtist:      100\n"))) << r.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("  dDriveLabel:  50\n")));
    EXPECT_TRUE(r.err.contains("Created a new archive."));
    // The page size was checked and remembered.
    EXPECT_TRUE(readFile(settingsFile()).contains("INDEX_PAGE_SIZE=4096")) << readFile(settingsFile()).constData();

    // The second run finds the archive that the first one made, so it must not report a new one.
    const RunResult again = info();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_FALSE(again.err.contains("Created"));
}

TEST_F(CliInfo, TheArchiveFolderSettingMovesTheArchive)
{
    const QString folder = home.filePath(QStringLiteral("elsewhere"));
    // The settings must be in place before the program starts, and nothing has made their folder
    // yet. The archive folder is not created here, so the program has to do it.
    QDir().mkpath(home.filePath(QStringLiteral("config/Kolvane")));
    writeFile(settingsFile(), QByteArray("[General]\nARCHIVE_FOLDER=") + QFile::encodeName(folder) + "\n");
    const RunResult r = info();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/kolvane.db")));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("data/kolvane/kolvane.db"))));
}

TEST_F(CliInfo, UpgradesAnOlderArchiveAndAnswersTheQuestionWithNo)
{
    const QString path = home.filePath(QStringLiteral("old.db"));
    createOldArchive(path, 200, 8, false, 25);
    const RunResult r = info({QStringLiteral("--archive"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Files in archive: 25\n"));
    // dArtist keeps its old width of 60, where a new archive has 100; the upgrade widens dPath
    // from 200 to 230 and adds dFileDate, as the checks at the end confirm.
    EXPECT_TRUE(r.out.contains("  dArtist:      60\n")) << r.out.constData();
    EXPECT_TRUE(r.err.contains("Updating database structure"));
    // The test passes no input, so the question has to be answered without a user.
    EXPECT_TRUE(
        r.err.contains("You need to reread tags to update the \"file date\" field. Do you wish to do this now?"));
    EXPECT_TRUE(r.err.contains("answered \"No\""));
    // An archive named on the command line leaves the page-size setting alone.
    EXPECT_FALSE(QFile::exists(settingsFile()) && readFile(settingsFile()).contains("INDEX_PAGE_SIZE"));
    // The program has ended by now, so this connection reads what the upgrade left in the file.
    Connection db;
    db.open(path);
    EXPECT_EQ(declaredType(db, QStringLiteral("dPath")).toUpper(), QStringLiteral("CHAR(230)"));
    EXPECT_EQ(declaredType(db, QStringLiteral("dFileDate")).toUpper(), QStringLiteral("DATE"));
}

// A file that is not an archive fails with the status of every archive error; a read-only archive
// is shown as it is. Neither is changed.
TEST_F(CliInfo, FilesThatAreNotArchivesFailAndReadOnlyOnesAreShownUnchanged)
{
    const QString text = home.filePath(QStringLiteral("notes.txt"));
    writeFile(text, "not a database\n");
    const QString readOnly = home.filePath(QStringLiteral("ro.db"));
    // dPath is already 230 wide and dFileDate exists, which is what the upgrade test expects to
    // find afterwards.
    createOldArchive(readOnly, 230, 19, true, 3);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const struct {
        QString path;
        int exitCode;
        const char *says;
    } cases[] = {
        {text, 2, "is not a Kolvane archive: the file is not an SQLite database"},
        {readOnly, 0, "read-only (the file is read-only)"},
    };
    for (const auto &c : cases) {
        // The whole content is compared before and after the run, so even a change that leaves the
        // rows alone would be noticed.
        const QByteArray before = readFile(c.path);
        const RunResult r = info({QStringLiteral("--archive"), c.path});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.path.toStdString() << r.err.constData();
        EXPECT_TRUE(r.err.contains(QFile::encodeName(c.path))) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        // Both sides must agree: the read-only archive exits with 0 and prints its 3 files, the
        // text file exits with 2 and prints no such line.
        EXPECT_EQ(r.out.contains("Files in archive: 3\n"), c.exitCode == 0) << r.out.constData();
        EXPECT_EQ(readFile(c.path), before);
    }
    // A surplus argument ends with 2, the same status as a file that is not an archive.
    const RunResult bad = info({}, {QStringLiteral("extra")});
    EXPECT_EQ(bad.exitCode, 2);
}

} // namespace
