// kolvane-cli rename, organize and undo on real files: the dry run changes nothing, a real run
// moves files and rows, undo moves them back, failures give a non-zero exit status.
#include "../media/mediatools.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Each test starts with three tagged files in root/lib, archived in a fresh archive. cli() runs
// the program, snapshot() records the whole state for a before and after comparison, and
// foundBelow() asks the archive which files it now places under a folder.
class CliFileOps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        // Symbolic links are resolved here because expected paths are compared as text with the
        // program's output.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // Both variables are inherited by the program, so its settings and data stay in the
        // temporary folder and one test's stored choices cannot reach another.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        lib = root + QStringLiteral("/lib");
        QDir().mkpath(lib);
        // The two MP3 files share artist and album, so organizing puts them in one folder and a
        // name made of the artist alone collides.
        ASSERT_TRUE(makeMp3(lib + QStringLiteral("/a.mp3"),
                            {QStringLiteral("--tt"), QStringLiteral("Fernando"), QStringLiteral("--ta"),
                             QStringLiteral("Abba"), QStringLiteral("--tl"), QStringLiteral("Arrival")}));
        ASSERT_TRUE(makeMp3(lib + QStringLiteral("/b.mp3"),
                            {QStringLiteral("--tt"), QStringLiteral("Waterloo"), QStringLiteral("--ta"),
                             QStringLiteral("Abba"), QStringLiteral("--tl"), QStringLiteral("Arrival")}));
        // "/" in the artist and "?" in the album are there to be refused, or replaced once repair
        // is turned on.
        ASSERT_TRUE(
            makeOgg(lib + QStringLiteral("/c.ogg"), {QStringLiteral("ARTIST=AC/DC"), QStringLiteral("TITLE=Live"),
                                                     QStringLiteral("ALBUM=Back in Black?")}));
        archive = root + QStringLiteral("/kolvane.db");
        ASSERT_EQ(cli({QStringLiteral("add"), lib}).exitCode, 0);
        // Lies below the XDG_CONFIG_HOME set above, so the tests read and write the same settings
        // file as the program.
        settingsFile = root + QStringLiteral("/config/Kolvane/Kolvane.conf");
    }

    // Puts the test's archive in front of each command line, so that no call falls back to another
    // archive.
    RunResult cli(const QStringList &args)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args);
    }

    // Rows, files and settings, to see that nothing changed.
    QString snapshot()
    {
        QStringList out;
        {
            // Opened read-only, so that taking a snapshot cannot itself change what is compared.
            Connection db;
            db.open(archive, Connection::OpenMode::ReadOnly);
            Statement s(db, QStringLiteral("SELECT id, dPath, dDriveSerialNumber FROM maindata ORDER BY id"));
            while (s.next())
                out << s.toText(0) + u'|' + s.toText(1) + u'|' + s.toText(2);
        }
        // Folders and hidden entries are listed too, so even an empty folder left by a dry run
        // shows up as a difference.
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // The archive's content is compared by its rows, so its file and others whose names
            // contain "kolvane.db" are left out.
            if (!p.contains(QStringLiteral("kolvane.db")))
                out << p;
        }
        // The iterator promises no order, so the lines are sorted before they are compared. The
        // settings text is appended afterwards and keeps its own order.
        out.sort();
        QFile settings(settingsFile);
        if (settings.open(QIODevice::ReadOnly))
            out << QString::fromUtf8(settings.readAll());
        return out.join(u'\n');
    }

    // Gets the paths from a search of the archive and not from the disk, so a file that was moved
    // without its row being updated is noticed. The result is sorted because callers compare it
    // with a fixed list.
    QStringList foundBelow(const QString &folder)
    {
        const RunResult r = cli({QStringLiteral("search"), QStringLiteral("Filename"), QStringLiteral("Contains"),
                                 folder, QStringLiteral("--json")});
        QStringList paths;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toArray())
            paths << v.toObject().value(QStringLiteral("Filename")).toString();
        paths.sort();
        return paths;
    }

    QTemporaryDir tmp;
    QString root, lib, archive, settingsFile;
};

} // namespace

TEST_F(CliFileOps, DryRunChangesNothingRealRunMovesAndUndoRestores)
{
    const QString out = root + QStringLiteral("/out");
    const QString before = snapshot();
    // Here %0 yields the artist and %1 the title, so a.mp3 would become "Abba - Fernando.mp3".
    RunResult r = cli({QStringLiteral("rename"), lib, QStringLiteral("--format"), QStringLiteral("%0 - %1"),
                       QStringLiteral("--dry-run")});
    EXPECT_EQ(r.exitCode, 1); // "AC/DC - Live" cannot be a name
    EXPECT_TRUE(
        r.out.contains((lib + QStringLiteral("/a.mp3 -> ") + lib + QStringLiteral("/Abba - Fernando.mp3")).toUtf8()))
        << r.out.constData();
    EXPECT_TRUE(r.out.contains("Couldn't rename file to: ")) << r.out.constData();
    const QStringList organize{QStringLiteral("organize"),
                               lib,
                               QStringLiteral("--base"),
                               out,
                               QStringLiteral("--folders"),
                               QStringLiteral("artist/album"),
                               QStringLiteral("--names"),
                               QStringLiteral("artist-title"),
                               QStringLiteral("--remove-empty-folders")};
    // The dry run and the real run use the same list of options, so they differ in nothing but
    // --dry-run.
    r = cli(organize + QStringList{QStringLiteral("--dry-run")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(("conflict")) || r.out.contains("refused: ")) << r.out.constData();
    EXPECT_EQ(snapshot(), before); // no file, row or setting changed

    r = cli(organize);
    EXPECT_EQ(r.exitCode, 1) << r.err.constData(); // the AC/DC file is refused with repair off
    EXPECT_TRUE(r.err.contains("Couldn't create folder ")) << r.err.constData();
    // The Abba files were moved although the run ended with 1: a refused file does not hold back
    // the others. "artist/album" gives the folders Abba/Arrival.
    EXPECT_EQ(foundBelow(out), (QStringList{out + QStringLiteral("/Abba/Arrival/Abba - Fernando.mp3"),
                                            out + QStringLiteral("/Abba/Arrival/Abba - Waterloo.mp3")}));
    EXPECT_TRUE(QFileInfo::exists(lib + QStringLiteral("/c.ogg")));
    EXPECT_TRUE(QFileInfo::exists(lib)); // still holds c.ogg
    // Unlike the dry run, the real run stores its base folder in the settings.
    EXPECT_TRUE(QString::fromUtf8(readFile(settingsFile)).contains(QStringLiteral("DISK_ORG_BASE_DIR")));

    r = cli({QStringLiteral("undo")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(foundBelow(out).isEmpty());
    // Undo also removes the folders that the run had created, not just the files in them.
    EXPECT_FALSE(QFileInfo::exists(out));
    // a and b are back, and c never left, which makes three.
    EXPECT_EQ(foundBelow(lib).size(), 3);

    // With repair on (as the preferences store it) the AC/DC file gets a folder too.
    {
        // The store lives just in this block, so it is gone before the program reads the file.
        SettingsStore store(settingsFile);
        store.writeRegInt(keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, 1);
    }
    r = cli(organize);
    // The same command now ends with 0, because the name that was refused before is repaired:
    // "AC/DC" becomes "AC DC".
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // "?" becomes a space; a trailing space stays where the file system keeps it (every Linux one).
    EXPECT_TRUE(foundBelow(out).contains(out + QStringLiteral("/AC DC/Back in Black /AC DC - Live.ogg")))
        << foundBelow(out).join(u' ').toStdString();
    // With c.ogg moved as well nothing is left in lib, and --remove-empty-folders takes it away.
    EXPECT_FALSE(QFileInfo::exists(lib)); // left empty, removed

    EXPECT_EQ(cli({QStringLiteral("undo")}).exitCode, 0);
    // The folder was removed by the run, so undo has to create it again to put the three files
    // back.
    EXPECT_EQ(foundBelow(lib).size(), 3);
    r = cli({QStringLiteral("undo")});
    EXPECT_EQ(r.exitCode, 1); // the first run is undone already
    EXPECT_TRUE(r.err.contains("There is no file operation to undo.")) << r.err.constData();
}

TEST_F(CliFileOps, ConflictsAndBadArgumentsFail)
{
    RunResult r = cli({QStringLiteral("rename"), lib + QStringLiteral("/a.mp3"), lib + QStringLiteral("/b.mp3"),
                       QStringLiteral("--format"), QStringLiteral("%0")});
    EXPECT_EQ(r.exitCode, 1); // both are "Abba.mp3": the second keeps its name
    // a.mp3 was renamed even though the run ended with 1; the conflict stops just the second file.
    EXPECT_EQ(foundBelow(lib), (QStringList{lib + QStringLiteral("/Abba.mp3"), lib + QStringLiteral("/b.mp3"),
                                            lib + QStringLiteral("/c.ogg")}));
    // A missing base, an unknown folder scheme and a missing format are wrong command lines and
    // give 2, whereas the name conflict above gave 1.
    EXPECT_EQ(cli({QStringLiteral("organize"), lib}).exitCode, 2);
    EXPECT_EQ(cli({QStringLiteral("organize"), lib, QStringLiteral("--base"), root, QStringLiteral("--folders"),
                   QStringLiteral("mood")})
                  .exitCode,
              2);
    EXPECT_EQ(cli({QStringLiteral("rename"), lib}).exitCode, 2);
    // A relative base folder is taken from the working folder.
    QProcess organize;
    // QProcess is used directly because this case depends on the working folder of the program.
    organize.setWorkingDirectory(root);
    organize.start(cliPath(), {QStringLiteral("--archive"), archive, QStringLiteral("organize"),
                               lib + QStringLiteral("/c.ogg"), QStringLiteral("--base"), QStringLiteral("rel"),
                               QStringLiteral("--folders"), QStringLiteral("skip")});
    // Waits up to 60 seconds. Without the assertion the exit code of an unfinished process would
    // be read.
    ASSERT_TRUE(organize.waitForFinished(60000));
    EXPECT_EQ(organize.exitCode(), 0) << organize.readAllStandardError().constData();
    // "skip" adds no folders, so the file lands right below the base. The "/" in its artist does
    // not matter because no name is made from it.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/rel/c.ogg")));
    r = cli({QStringLiteral("rename"), root + QStringLiteral("/nothing"), QStringLiteral("--format"),
             QStringLiteral("%1")});
    // A path that matches no archived file is an error, not a run with nothing to do.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No archived file")) << r.err.constData();
}

// The command line stores the organizer's choices it was given and leaves the others as stored:
// a run without --names keeps the custom format and the name choice the desktop program stored.
TEST_F(CliFileOps, OrganizeStoresOnlyTheChoicesItWasGiven)
{
    {
        // Stores a format and two choices before the run, as the starting state that it must leave
        // alone.
        SettingsStore store(settingsFile);
        store.writeRegString(keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT, QStringLiteral("%1 (%0)"));
        store.writeRegInt(keys::DISK_ORG_FILE_NAMES, 3);
        store.writeRegInt(keys::DISK_ORG_FOLDER_NAME, 4);
    }
    const RunResult r = cli({QStringLiteral("organize"), lib + QStringLiteral("/a.mp3"), QStringLiteral("--base"),
                             root + QStringLiteral("/out")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The stored folder choice is applied, which gives the Abba folder. The file keeps the name
    // a.mp3 in spite of the stored format, because no --names was given.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/out/Abba/a.mp3")));
    // Opened after the run, so it reads what the program left in the file.
    SettingsStore store(settingsFile);
    EXPECT_EQ(store.readRegString(keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT), QStringLiteral("%1 (%0)"));
    EXPECT_EQ(store.readRegInt(keys::DISK_ORG_FILE_NAMES), 3);
    EXPECT_EQ(store.readRegInt(keys::DISK_ORG_FOLDER_NAME), 4);
    // The base folder was given on the command line, so this one is stored.
    EXPECT_EQ(store.readRegString(keys::DISK_ORG_BASE_DIR), root + QStringLiteral("/out"));
    EXPECT_EQ(store.readRegInt(keys::DISK_ORG_ACTION), 1);

    // A name choice given without a format keeps the stored format too.
    EXPECT_EQ(cli({QStringLiteral("organize"), lib + QStringLiteral("/b.mp3"), QStringLiteral("--base"),
                   root + QStringLiteral("/out"), QStringLiteral("--names"), QStringLiteral("title")})
                  .exitCode,
              0);
    // A second store is opened because the first dates from before this run.
    SettingsStore after(settingsFile);
    EXPECT_EQ(after.readRegString(keys::DISK_ORG_CUSTOM_FILE_NAMES_FORMAT), QStringLiteral("%1 (%0)"));
    // --names title replaces the stored 3 with 2, while the folder choice, not given this time
    // either, remains 4.
    EXPECT_EQ(after.readRegInt(keys::DISK_ORG_FILE_NAMES), 2);
    EXPECT_EQ(after.readRegInt(keys::DISK_ORG_FOLDER_NAME), 4);
}

// Undoing says what it did: a move is moved back, a copy is removed (its original stays).
TEST_F(CliFileOps, UndoTellsWhatItUndid)
{
    // done must appear in the output of undo, and notSaid, the wording for the other kind of run,
    // must not.
    const struct {
        QStringList options;
        const char *done;
        const char *notSaid;
    } cases[] = {
        {{}, "Files moved back: 1\n", "removed"},
        {{QStringLiteral("--copy")}, "Copies removed: 1\n", "moved back"},
    };
    const QString original = lib + QStringLiteral("/a.mp3");
    const QString placed = root + QStringLiteral("/out/Abba/a.mp3");
    // The second case relies on the undo of the first: the original has to be back and the target
    // free before the copy is made.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.done);
        RunResult r = cli(QStringList{QStringLiteral("organize"), original, QStringLiteral("--base"),
                                      root + QStringLiteral("/out"), QStringLiteral("--folders"),
                                      QStringLiteral("artist")}
                          + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // Makes sure that the file was really placed; otherwise its absence after the undo would
        // prove nothing.
        ASSERT_TRUE(QFileInfo::exists(placed));
        r = cli({QStringLiteral("undo")});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.out.contains(c.done)) << r.out.constData();
        EXPECT_FALSE(r.out.contains(c.notSaid)) << r.out.constData();
        // Holds for both cases: a moved file has come back, and a copied one never left.
        EXPECT_TRUE(QFileInfo::exists(original));
        EXPECT_FALSE(QFileInfo::exists(placed));
    }
}
