// kolvane-cli check and duplicates on real files.
#include "../media/mediatools.h"

#include "archive/connection.h"
#include "archive/statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Runs the command-line program as a separate process on an archive in a temporary folder and
// checks its exit code, its JSON and its plain text. Set-up makes three real audio files and adds
// them through the program itself. The tests then bring about special cases behind its back, by
// SQL or by deleting files, and run it again. Each test gets its own fixture object, so no rows
// carry over.
class CliMaintenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the bodies may count on the
        // files being there.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        // Paths are compared as exact text, so links in the temporary path are resolved before
        // anything is built on it.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // Child processes inherit these variables, which keeps the program's settings and data out
        // of the user's own folders.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        // Blanks, quotes, a percent sign, brackets and a non-ASCII letter go through the
        // arguments, the database and the JSON output in every test.
        lib = root + QStringLiteral("/Musique \"100%\" [é]");
        QDir().mkpath(lib);
        a = lib + QStringLiteral("/a.mp3");
        b = lib + QStringLiteral("/b copy.mp3");
        c = lib + QStringLiteral("/c.ogg");
        ASSERT_TRUE(makeMp3(a, {QStringLiteral("--tt"), QStringLiteral("It's 100% [live]"), QStringLiteral("--ta"),
                                QStringLiteral("O'Brien")}));
        // The same audio under other tags.
        QByteArray audio = readFile(a);
        // b starts as a byte copy of a and then gets its own tag, so the audio stays equal while
        // the texts differ in case and only b has an album.
        writeFile(b, audio);
        ASSERT_TRUE(tagId3v2(b, {QStringLiteral("TIT2=IT'S 100% [LIVE]"), QStringLiteral("TPE1=o'brien"),
                                 QStringLiteral("TALB=Another album")}));
        ASSERT_TRUE(makeOgg(c, {QStringLiteral("ARTIST=Other"), QStringLiteral("TITLE=Song")}));
        // Must be set before the first cli() call, which passes it on. The archive lies beside the
        // music folder, not in it.
        archive = root + QStringLiteral("/kolvane.db");
        ASSERT_EQ(cli({QStringLiteral("add"), lib}).exitCode, 0);
    }

    RunResult cli(const QStringList &args)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args);
    }

    // The checks here do not stop the test: after a failed command the caller still gets a
    // document, perhaps an empty one, and its own comparison fails too.
    QJsonDocument json(const QStringList &args)
    {
        const RunResult r = cli(args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        return doc;
    }

    // Sorts the paths inside a group but leaves the groups in the printed order, so tests depend
    // on the order of groups only.
    static QList<QStringList> groups(const QJsonDocument &doc)
    {
        QList<QStringList> out;
        for (const QJsonValue &g : doc.array()) {
            QStringList paths;
            for (const QJsonValue &p : g.toArray())
                paths << p.toString();
            paths.sort();
            out << paths;
        }
        return out;
    }

    // The connection lives only for this call, so it is gone before the next program run opens the
    // archive.
    void sql(const QString &statement)
    {
        Connection db;
        db.open(archive);
        db.exec(statement);
    }

    // Declared first and so destroyed last; its destructor deletes the folder with everything in
    // it.
    QTemporaryDir tmp;
    QString root, lib, archive, a, b, c;
};

} // namespace

TEST_F(CliMaintenance, DuplicatesByContentAndByTagsPrintGroupsOfFullPaths)
{
    // A copy on a medium that is not here: its tags match, its bytes cannot be read.
    sql(QStringLiteral(
        "INSERT INTO maindata (dPath, dDriveSerialNumber, dDriveLabel, dDriveType, dFormat, dArtist, "
        "dTitle) VALUES ('/Music/away.mp3', 'DEADBEEF', 'STICK', 2, 2, 'O''BRIEN', 'it''s 100% [Live]')"));
    // The absent row is no part of the group, although its tags match, because content can only be
    // compared by reading it.
    EXPECT_EQ(groups(json({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("content")})),
              (QList<QStringList>{{a, b}}));
    const RunResult text = cli({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("content")});
    EXPECT_TRUE(text.out.startsWith("Group 1\n")) << text.out.toStdString();
    // The note about absent media goes to the error stream, which leaves standard output to the
    // groups.
    EXPECT_TRUE(text.err.contains("1 file on media that are not present left out")) << text.err.toStdString();

    // Tags need no file, so the absent row joins in. Case is ignored: O'BRIEN, O'Brien and o'brien
    // count as one artist.
    EXPECT_EQ(groups(json({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("title-artist")})),
              (QList<QStringList>{{QStringLiteral("/Music/away.mp3"), a, b}}));
    // b has an album; the others none.
    EXPECT_EQ(groups(
                  json({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("title-artist-album")})),
              (QList<QStringList>{{QStringLiteral("/Music/away.mp3"), a}}));
    EXPECT_EQ(groups(json({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("custom"),
                           QStringLiteral("--fields"), QStringLiteral("title")})),
              (QList<QStringList>{{QStringLiteral("/Music/away.mp3"), a, b}}));

    // Exit code 2 covers an unknown method as well as "custom" without its --fields list.
    EXPECT_EQ(cli({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("colour")}).exitCode, 2);
    EXPECT_EQ(cli({QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("custom")}).exitCode, 2);
}

TEST_F(CliMaintenance, CheckListsMissingFilesAndRemovesThemOnRequest)
{
    sql(QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dDriveLabel, dDriveType, dFormat) "
                       "VALUES ('/Music/away.mp3', 'DEADBEEF', 'STICK', 2, 2)"));
    sql(QStringLiteral("INSERT INTO SubColl (dName) VALUES ('Party')"));
    // Puts all four rows into the collection, so that removing b's row has exactly one membership
    // to take along.
    sql(QStringLiteral("INSERT INTO SubCollD (dSubCollectionId, dDataId, dPosition, dEnabled, dLogical) "
                       "SELECT 1, id, id, 1, 0 FROM maindata"));
    ASSERT_TRUE(QFile::remove(b));

    QJsonObject o = json({QStringLiteral("check")}).object();
    // Three rows are tested: a, b and c. The row on the absent medium is reported under
    // "unavailable" and is not taken for missing.
    EXPECT_EQ(o.value(QStringLiteral("tested")).toInt(), 3);
    EXPECT_EQ(o.value(QStringLiteral("missing")).toArray(), (QJsonArray{b}));
    const QJsonArray unavailable = o.value(QStringLiteral("unavailable")).toArray();
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(unavailable[0].toObject().value(QStringLiteral("diskId")).toString(), QStringLiteral("DEADBEEF"));
    EXPECT_EQ(unavailable[0].toObject().value(QStringLiteral("files")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("removed")).toInt(), 0);

    // Plain output is just the missing path. That b is listed again also shows that the first
    // check left its row alone.
    const RunResult text = cli({QStringLiteral("check")});
    EXPECT_EQ(text.out, (b + QStringLiteral("\n")).toUtf8());

    o = json({QStringLiteral("check"), QStringLiteral("--remove-missing")}).object();
    EXPECT_EQ(o.value(QStringLiteral("removed")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("collectionReferencesRemoved")).toInt(), 1);
    o = json({QStringLiteral("check")}).object();
    EXPECT_TRUE(o.value(QStringLiteral("missing")).toArray().isEmpty());
    // Only a and c are left to test, as b's row is gone.
    EXPECT_EQ(o.value(QStringLiteral("tested")).toInt(), 2);
    // The absent medium's row is still there.
    Connection db;
    db.open(archive);
    Statement q(db, QStringLiteral("SELECT count(*) FROM maindata WHERE dDriveSerialNumber = 'DEADBEEF'"));
    q.next();
    EXPECT_EQ(q.toInt(0), 1);
}

// A file behind a link loop cannot be tested: it is listed as not checked with its reason, and
// --remove-missing keeps its row.
TEST_F(CliMaintenance, CheckNeverRemovesAFileItCouldNotTest)
{
    const QString sub = lib + QStringLiteral("/sub");
    QDir().mkpath(sub);
    ASSERT_TRUE(QFile::copy(c, sub + QStringLiteral("/d.ogg")));
    // The file has to be added while it still exists; only then is its folder replaced by a link
    // that points to itself, so that any path through it fails to resolve.
    ASSERT_EQ(cli({QStringLiteral("add"), sub}).exitCode, 0);
    ASSERT_TRUE(QDir(sub).removeRecursively());
    ASSERT_TRUE(QFile::link(sub, sub));
    // A truly missing file beside the untestable one shows that removal is at work in this run and
    // still passes over d.ogg.
    ASSERT_TRUE(QFile::remove(b));

    const QJsonObject o = json({QStringLiteral("check"), QStringLiteral("--remove-missing")}).object();
    EXPECT_EQ(o.value(QStringLiteral("missing")).toArray(), (QJsonArray{b}));
    EXPECT_EQ(o.value(QStringLiteral("removed")).toInt(), 1);
    const QJsonArray unchecked = o.value(QStringLiteral("notChecked")).toArray();
    ASSERT_EQ(unchecked.size(), 1);
    EXPECT_EQ(unchecked[0].toObject().value(QStringLiteral("path")).toString(), sub + QStringLiteral("/d.ogg"));
    EXPECT_EQ(unchecked[0].toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("Too many levels of symbolic links"));

    const RunResult text = cli({QStringLiteral("check"), QStringLiteral("--remove-missing")});
    // b's row went in the run before, so nothing is missing now; the unchecked file is named on
    // the error stream only.
    EXPECT_EQ(text.out, QByteArray());
    EXPECT_TRUE(
        text.err.contains((sub + QStringLiteral("/d.ogg: not checked (Too many levels of symbolic links)")).toUtf8()))
        << text.err.toStdString();
    Connection db;
    db.open(archive);
    // Matches the end of the path only, as the start depends on the temporary folder. One row must
    // remain after two runs with --remove-missing.
    Statement q(db, QStringLiteral("SELECT count(*) FROM maindata WHERE dPath LIKE '%/sub/d.ogg'"));
    q.next();
    EXPECT_EQ(q.toInt(0), 1);
}
