// kolvane-cli collections, collection, playlist and delete on real files.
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

// Gives each test its own folder with an MP3, an Ogg and a WAV file, already added to a fresh
// archive. The tests then drive the program through cli() and json(), and use sql() for rows the
// program could not have made from the files at hand.
class CliCollections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp returns at once and the test body is not run, so no test sees a
        // half-built folder.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        // Resolves symbolic links in the temporary path, so that paths built from root can be
        // compared as text with those the program prints.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // The program inherits both variables, which keeps its settings and the trash inside the
        // temporary folder. They must be set before the first cli() call.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        // Accents, a space and Japanese characters in the folder name take every archived path
        // through the encoding of arguments, rows, JSON and playlists.
        lib = root + QStringLiteral("/Musique é 音楽");
        QDir().mkpath(lib);
        a = lib + QStringLiteral("/Édith.mp3");
        b = lib + QStringLiteral("/b.ogg");
        c = lib + QStringLiteral("/c.wav");
        ASSERT_TRUE(makeMp3(a, {QStringLiteral("--tt"), QStringLiteral("La vie en rose"), QStringLiteral("--ta"),
                                QStringLiteral("Édith Piaf")}));
        ASSERT_TRUE(makeOgg(b, {QStringLiteral("ARTIST=Björk"), QStringLiteral("TITLE=Jóga")}));
        // The WAV gets no tags, so tests can see what is shown for a member without artist and
        // title; its 2.0 seconds show up in the saved playlist.
        ASSERT_TRUE(makeWav(c, 2.0));
        archive = root + QStringLiteral("/kolvane.db");
        // cli() reads the archive member, so the path has to be set before this call.
        ASSERT_EQ(cli({QStringLiteral("add"), lib}).exitCode, 0);
    }

    RunResult cli(const QStringList &args)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args);
    }

    // Runs a command that must succeed and parses its output as a JSON array. EXPECT is used
    // because ASSERT cannot return from a function with a result; output that is no array gives an
    // empty one, and the caller's comparison then fails.
    QJsonArray json(const QStringList &args)
    {
        const RunResult r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }

    // Picks one field from each object, in order. Going through QVariant turns numbers and
    // booleans into text, so 1 compares as "1" and true as "true"; a missing or null field becomes
    // an empty string and keeps its place in the list.
    static QStringList field(const QJsonArray &array, const char *name)
    {
        QStringList out;
        for (const QJsonValue &v : array)
            out << v.toObject().value(QLatin1String(name)).toVariant().toString();
        return out;
    }

    // Changes the archive directly. The connection is local to the call, so it is gone before the
    // program is run again.
    void sql(const QString &statement)
    {
        Connection db;
        db.open(archive);
        db.exec(statement);
    }

    // Deletes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir tmp;
    QString root, lib, archive, a, b, c;
};

} // namespace

TEST_F(CliCollections, MembersAreAddedListedRemovedAndSavedInOrder)
{
    const QString party = QStringLiteral("Party");
    ASSERT_EQ(cli({QStringLiteral("collection"), party, QStringLiteral("--create")}).exitCode, 0);
    // The name is taken by now, which is a failed operation (1) and not a wrong command line (2).
    EXPECT_EQ(cli({QStringLiteral("collection"), party, QStringLiteral("--create")}).exitCode, 1);
    // b is given twice on purpose: a collection may hold the same file more than once.
    ASSERT_EQ(cli({QStringLiteral("collection"), party, QStringLiteral("--add"), b, a, c, b}).exitCode, 0);
    // A file outside the archive fails the command; the others are added.
    const RunResult partly = cli({QStringLiteral("collection"), QStringLiteral("party"), QStringLiteral("--add"),
                                  root + QStringLiteral("/nowhere.mp3"), a});
    // The lower-case "party" still found "Party". One path failed, yet a was appended, which makes
    // it the fifth member below.
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_TRUE(partly.err.contains("not in the archive"));

    QJsonArray members =
        json({QStringLiteral("collection"), party, QStringLiteral("--list"), QStringLiteral("--json")});
    // Four members from the first call, b, a, c and b, then the a of the partly failed one.
    EXPECT_EQ(field(members, "Filename"), (QStringList{b, a, c, b, a}));
    EXPECT_EQ(field(members, "Position"), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(field(members, "Artist"), (QStringList{QStringLiteral("Björk"),
                                                     QStringLiteral("Édith Piaf"),
                                                     {},
                                                     QStringLiteral("Björk"),
                                                     QStringLiteral("Édith Piaf")}));

    // Totals are stored after each change.
    QJsonArray all = json({QStringLiteral("collections"), QStringLiteral("--json")});
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].toObject().value(QStringLiteral("Files")).toInt(), 5);
    EXPECT_TRUE(all[0].toObject().value(QStringLiteral("Ordered")).toBool());

    // Removing a file takes out each of its occurrences: b, a, c, b, a becomes a, c, a.
    ASSERT_EQ(cli({QStringLiteral("collection"), party, QStringLiteral("--remove"), b}).exitCode, 0);
    members = json({QStringLiteral("collection"), party, QStringLiteral("--list"), QStringLiteral("--json")});
    EXPECT_EQ(field(members, "Filename"), (QStringList{a, c, a}));

    // A member on a medium that is not here: listed with its stored path, left out of the playlist.
    sql(QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dDriveLabel, dFormat, dArtist) "
                       "VALUES ('/Music/away.mp3', 'DEADBEEF', 'STICK', 2, 'Away')"));
    // The subquery finds the row just inserted by its artist. Collection 1 is the first one made
    // in this archive, and position 9 sorts the new member behind the ones already there.
    sql(QStringLiteral("INSERT INTO SubCollD (dSubCollectionId, dDataId, dPosition, dEnabled, dLogical) "
                       "SELECT 1, id, 9, 1, 0 FROM maindata WHERE dArtist = 'Away'"));
    members = json({QStringLiteral("collection"), party, QStringLiteral("--list"), QStringLiteral("--json")});
    // Stops the test before members[3] is read from a shorter list.
    ASSERT_EQ(members.size(), 4);
    EXPECT_FALSE(members[3].toObject().value(QStringLiteral("Available")).toBool());
    EXPECT_EQ(members[3].toObject().value(QStringLiteral("Filename")).toString(), QStringLiteral("/Music/away.mp3"));

    const QString out = root + QStringLiteral("/Sélection ♫.m3u8");
    const RunResult saved = cli({QStringLiteral("collection"), party, QStringLiteral("--save-m3u"), out});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    // An absent member does not fail the save: the status is 0 and the omission is told on
    // standard error.
    EXPECT_TRUE(saved.err.contains("1 member left out: its medium is absent"));
    // Python's own reading of the playlist: UTF-8 lines, full paths, #EXTINF length and title.
    const RunResult py =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, json\n"
                                   "print(json.dumps(open(sys.argv[1], encoding='utf-8').read().splitlines()))\n"),
                    out});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    QStringList lines;
    for (const QJsonValue &v : QJsonDocument::fromJson(py.out).array())
        lines << v.toString();
    // The lengths are whole seconds, 2 for the 2.0 second WAV. Without tags both sides of " - "
    // are empty, which leaves "#EXTINF:2, - ". The absent member has no line at all.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:1,Édith Piaf - La vie en rose"), a,
                                  QStringLiteral("#EXTINF:2, - "), c,
                                  QStringLiteral("#EXTINF:1,Édith Piaf - La vie en rose"), a}));

    // The playlist read back: each entry with its archive row; a relative entry resolves against
    // the playlist's folder; an entry outside the archive is listed too.
    const QString relative = root + QStringLiteral("/rel.m3u");
    // The playlist lies in root, so its relative entry resolves to root/Musique é 音楽/b.ogg, the
    // file that SetUp archived.
    writeFile(relative, QStringLiteral("#EXTM3U\nMusique é 音楽/b.ogg\n/no/such.mp3\n").toUtf8());
    const QJsonArray entries = json({QStringLiteral("playlist"), relative, QStringLiteral("--json")});
    EXPECT_EQ(field(entries, "Filename"), (QStringList{b, QStringLiteral("/no/such.mp3")}));
    EXPECT_EQ(field(entries, "InArchive"), (QStringList{"true", "false"}));
    EXPECT_EQ(field(entries, "Title"), (QStringList{QStringLiteral("Jóga"), {}}));

    // An unknown collection and a missing playlist file are failed operations with status 1; the
    // command lines themselves are well formed.
    EXPECT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Nope"), QStringLiteral("--list")}).exitCode, 1);
    EXPECT_EQ(cli({QStringLiteral("playlist"), root + QStringLiteral("/missing.m3u")}).exitCode, 1);
    ASSERT_EQ(cli({QStringLiteral("collection"), party, QStringLiteral("--delete")}).exitCode, 0);
    EXPECT_TRUE(json({QStringLiteral("collections"), QStringLiteral("--json")}).isEmpty());
}

TEST_F(CliCollections, DeletingRemovesRowsAndTheirCollectionLines)
{
    ASSERT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Car"), QStringLiteral("--create")}).exitCode, 0);
    // a is in the collection twice, so deleting its row has to take two lines with it and leave
    // just b.
    ASSERT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Car"), QStringLiteral("--add"), a, b, a}).exitCode, 0);

    RunResult r = cli({QStringLiteral("delete"), a});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without --from-disk the command removes the archive row and leaves the file alone.
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(field(json({QStringLiteral("collection"), QStringLiteral("Car"), QStringLiteral("--list"),
                          QStringLiteral("--json")}),
                    "Filename"),
              QStringList{b});

    // From disk: to the trash by default.
    r = cli({QStringLiteral("delete"), QStringLiteral("--from-disk"), b});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(b));
    // The trash lies below XDG_DATA_HOME, which SetUp pointed at root/data.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/data/Trash/files/b.ogg")));
    // b was the last member. json() also expects status 0, so the collection itself must still
    // exist, now empty.
    EXPECT_TRUE(
        json({QStringLiteral("collection"), QStringLiteral("Car"), QStringLiteral("--list"), QStringLiteral("--json")})
            .isEmpty());

    // A file that is not archived (any more) fails.
    r = cli({QStringLiteral("delete"), a});
    // The file is still on disk, but its row went with the first delete, and the row is what
    // counts.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not in the archive"));
}

TEST_F(CliCollections, PlaylistEntriesAreCleanedBeforeTheyMeetTheArchiveAndUrlsStayUrls)
{
    const QString list = root + QStringLiteral("/sub/odd.m3u");
    QDir().mkpath(root + QStringLiteral("/sub"));
    // ".." at the root stays at the root, so "/../.." before b's path still means b. The second
    // entry passes through a folder x that does not exist, so it can be reduced to a's path only
    // as text, not by asking the file system.
    writeFile(list, (QStringLiteral("#EXTM3U\n/../..") + b + QStringLiteral("\n") + QFileInfo(a).path()
                     + QStringLiteral("/./x/../") + QFileInfo(a).fileName()
                     + QStringLiteral("\nhttp://radio.example/live.mp3\n"))
                        .toUtf8());
    const QJsonArray entries = json({QStringLiteral("playlist"), list, QStringLiteral("--json")});
    EXPECT_EQ(field(entries, "Filename"), (QStringList{b, a, QStringLiteral("http://radio.example/live.mp3")}));
    EXPECT_EQ(field(entries, "InArchive"), (QStringList{"true", "true", "false"}));
    // The URL is kept as written and reported as not existing.
    EXPECT_EQ(field(entries, "Exists"), (QStringList{"true", "true", "false"}));
}

TEST_F(CliCollections, PlaylistsThatAreNoRegularFileOrTooLargeAreRefused)
{
    // Opening a FIFO for reading can block until a writer appears, and /dev/zero never ends, so
    // the kind of file has to be checked before its content is read.
    const QString fifo = root + QStringLiteral("/fifo.m3u");
    ASSERT_EQ(runProgram(QStringLiteral("mkfifo"), {fifo}).exitCode, 0);
    const QString huge = root + QStringLiteral("/huge.m3u");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length to 65 MB, just past the limit of 64, without writing that much data. The
        // block closes the file before the program looks at it.
        ASSERT_TRUE(f.resize(65LL * 1024 * 1024));
    }
    const struct {
        QString file;
        const char *why;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {fifo, "not a regular file"},
        {root, "not a regular file"},
        {huge, "larger than 64 MB"},
    };
    for (const auto &c : cases) {
        const RunResult r = cli({QStringLiteral("playlist"), c.file});
        EXPECT_EQ(r.exitCode, 1) << c.file.toStdString();
        EXPECT_TRUE(r.err.contains(c.why)) << r.err.toStdString();
        // A refused playlist must not leave part of a listing on standard output.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliCollections, AFileNameWithALineBreakStaysOneEntryOfTheSavedPlaylist)
{
    const QString odd = lib + QStringLiteral("/two\nlines.mp3");
    ASSERT_TRUE(makeMp3(odd, {QStringLiteral("--tt"), QStringLiteral("Odd")}));
    // The second line names another archived file: a split entry would point at it.
    const QString lines = lib + QStringLiteral("/lines.mp3");
    ASSERT_TRUE(makeMp3(lines, {QStringLiteral("--tt"), QStringLiteral("Other")}));
    // SetUp added the folder before these two files existed, so it is added again.
    ASSERT_EQ(cli({QStringLiteral("add"), lib}).exitCode, 0);
    ASSERT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Odd"), QStringLiteral("--create")}).exitCode, 0);
    ASSERT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Odd"), QStringLiteral("--add"), odd, a}).exitCode, 0);
    const QString out = root + QStringLiteral("/odd.m3u");
    ASSERT_EQ(cli({QStringLiteral("collection"), QStringLiteral("Odd"), QStringLiteral("--save-m3u"), out}).exitCode,
              0);

    // Python with urllib: the entries, file:// URLs decoded, are the two files.
    const RunResult py = runProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, json, urllib.parse\n"
                        "out = []\n"
                        "for l in open(sys.argv[1], encoding='utf-8', newline='').read().split('\\n'):\n"
                        "    if not l or l.startswith('#'): continue\n"
                        "    if l.startswith('file://'): l = urllib.parse.unquote(urllib.parse.urlparse(l).path)\n"
                        "    out.append(l)\n"
                        "print(json.dumps(out))\n"),
         out});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    QStringList paths;
    for (const QJsonValue &v : QJsonDocument::fromJson(py.out).array())
        paths << v.toString();
    // A line break written as it is would split the first entry and give three paths here instead
    // of two.
    EXPECT_EQ(paths, (QStringList{odd, a}));
    // And read back by the playlist command: the same rows.
    const QJsonArray entries = json({QStringLiteral("playlist"), out, QStringLiteral("--json")});
    EXPECT_EQ(field(entries, "Filename"), (QStringList{odd, a}));
    EXPECT_EQ(field(entries, "Title"), (QStringList{QStringLiteral("Odd"), QStringLiteral("La vie en rose")}));
}

TEST_F(CliCollections, ACollectionNameIsNeitherEmptyNorLongerThan100Characters)
{
    // No characters, nothing but blanks, and one character more than the limit; a name of three
    // spaces is refused like an empty one.
    for (const QString &name : {QString(), QStringLiteral("   "), QString(101, u'x')}) {
        const RunResult r = cli({QStringLiteral("collection"), name, QStringLiteral("--create")});
        EXPECT_EQ(r.exitCode, 2) << name.toStdString();
        EXPECT_TRUE(r.err.contains("A collection name may")) << r.err.toStdString();
    }
    // The refused names must not have left a collection behind.
    EXPECT_TRUE(json({QStringLiteral("collections"), QStringLiteral("--json")}).isEmpty());
    // Exactly 100 characters is still allowed and is stored uncut.
    ASSERT_EQ(cli({QStringLiteral("collection"), QString(100, u'x'), QStringLiteral("--create")}).exitCode, 0);
    EXPECT_EQ(field(json({QStringLiteral("collections"), QStringLiteral("--json")}), "Name"),
              QStringList{QString(100, u'x')});
}
