/*
 * Checks the playlist code from three sides: text in memory against expected entries, files
 * written and read back, and the same files read by Python, so that a mistake shared by writer and
 * reader still shows. An entry pairs a path with the info line that stands before it in the file.
 * Parsing keeps a path as the playlist spells it, and resolveEntryPath then turns it into an
 * absolute file or leaves it a URL. Tests that touch the disk work in a temporary folder of their
 * own. Python 3 and mkfifo have to be there, while the test that needs the audio encoders skips
 * itself without them.
 */
#include "../media/mediatools.h"

#include "playlists/m3uplaylist.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Both texts are taken as UTF-8, so byte escapes such as \xC3\xA9 in the tables become é. Without
// an info text the field is empty, and QString compares an empty string equal to a null one, so it
// makes no difference which of the two a parser leaves there.
PlaylistEntry entry(const char *path, const char *info = "")
{
    return {QString::fromUtf8(path), QString::fromUtf8(info)};
}

} // namespace

TEST(M3uTest, PlaylistFilesAreKnownByTheirExtension)
{
    // Only the end of the file name counts, in either case of letters: /a/m3u has no dot and so no
    // extension, and in /a.m3u/x.ogg the extension belongs to the folder.
    const std::pair<const char *, bool> cases[] = {
        {"/a/list.m3u", true},  {"/a/list.M3U", true}, {"list.m3u8", true},        {"/a/b.M3u8", true},
        {"/a/list.mp3", false}, {"/a/m3u", false},     {"/a/list.m3u.txt", false}, {"/a.m3u/x.ogg", false},
    };
    for (const auto &[path, playlist] : cases)
        EXPECT_EQ(isPlaylistFile(QString::fromLatin1(path)), playlist) << path;
}

TEST(M3uTest, ReadingTakesPathsAndTheInfoLineBeforeEach)
{
    struct Case {
        const char *what;
        // Raw bytes rather than a QString, because the choice of encoding is part of what is
        // tested.
        QByteArray text;
        QList<PlaylistEntry> entries;
    };
    // The literals are split after \x89 because a hex escape takes in every hex digit that
    // follows, and the d of "dith" is one. In the ISO-8859-1 row the byte E9 is followed by a dot,
    // which is not valid UTF-8, so it has to come out as é by the other encoding.
    const QList<Case> cases = {
        {"header, info, blank line",
         "#EXTM3U\n#EXTINF:100,A - B\n/m/x.mp3\n\n/m/y.mp3\n",
         {entry("/m/x.mp3", "#EXTINF:100,A - B"), entry("/m/y.mp3")}},
        {"blanks and control characters around a line", "  /m/z.mp3 \t\x01\n", {entry("/m/z.mp3")}},
        {"two info lines: the second counts",
         "#EXTINF:1,a\n#EXTINF:2,b\n/m/a.mp3\n",
         {entry("/m/a.mp3", "#EXTINF:2,b")}},
        {"other comments skipped, pending info dropped at the end",
         "#EXTM3U\n#PLAYLIST:x\n/m/a.mp3\n#EXTINF:3,c\n",
         {entry("/m/a.mp3")}},
        {"CRLF and a BOM",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,\xC3\x89"
         "dith - La vie\r\nm\xC3\xBCsic/\xC3\xA9.ogg\r\n",
         {entry("m\xC3\xBCsic/\xC3\xA9.ogg", "#EXTINF:5,\xC3\x89"
                                             "dith - La vie")}},
        {"legacy 8-bit text is read as ISO-8859-1", "/m/caf\xE9.mp3\n", {entry("/m/caf\xC3\xA9.mp3")}},
        {"no newline at the end, no header", "/m/a.mp3", {entry("/m/a.mp3")}},
        {"empty file", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseM3u(c.text), c.entries) << c.what;
}

TEST(M3uTest, WritingGivesExactLinesAndAnotherReaderAgrees)
{
    // The second entry has no info text and must give its path line alone, with no empty line in
    // place of the info.
    const QList<PlaylistEntry> entries = {entry("/m/x.mp3", "#EXTINF:100,A - B"), entry("/m/y.mp3")};
    EXPECT_EQ(formatM3u(entries), QByteArray("#EXTM3U\n#EXTINF:100,A - B\n/m/x.mp3\n/m/y.mp3\n"));
    // An empty list still gives the header line, so the result is never zero bytes long.
    EXPECT_EQ(formatM3u({}), QByteArray("#EXTM3U\n"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Ünï 音楽.m3u8"));
    const QList<PlaylistEntry> unicode = {
        {QStringLiteral("/music/Édith Piaf/01 - La vie en rose.mp3"),
         extInfLine(187, QStringLiteral("Édith Piaf"), QStringLiteral("La vie\nen rose"))},
        {QStringLiteral("/music/坂本龍一/戦場のメリークリスマス.ogg"), {}},
        {QStringLiteral("relative/ü.wav"), {}},
    };
    QString error;
    ASSERT_TRUE(writeM3uFile(file, unicode, &error)) << error.toStdString();
    QList<PlaylistEntry> back;
    ASSERT_TRUE(readM3uFile(file, back));
    QList<PlaylistEntry> expected = unicode;
    // The line feed in the title has to come back as a blank. Written as it is, it would end the
    // info line and leave "en rose" behind as a path of its own. The text is spelled out here
    // because a second call of extInfLine would only compare the function with itself.
    expected[0].info = QStringLiteral("#EXTINF:187,Édith Piaf - La vie en rose");
    EXPECT_EQ(back, expected);

    // Python's own reading of the file: UTF-8 lines.
    const auto py =
        test::runProgram(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sys, json\n"
                                         "lines = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
                                         "print(json.dumps([l for l in lines if l and not l.startswith('#')]))\n"),
                          file});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const QJsonArray paths = QJsonDocument::fromJson(py.out).array();
    // The script drops the # lines and the empty piece after the last line feed, so three paths
    // remain. The size is asserted first because the loop below indexes up to 2.
    ASSERT_EQ(paths.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(paths[i].toString(), unicode[i].path);

    // A folder that cannot be written: false with the reason, no file.
    EXPECT_FALSE(writeM3uFile(dir.filePath(QStringLiteral("no/such/folder/x.m3u")), unicode, &error));
    EXPECT_FALSE(error.isEmpty());
    // The list still holds the three entries read above, so finding it empty afterwards shows that
    // a failed read clears it.
    EXPECT_FALSE(readM3uFile(dir.filePath(QStringLiteral("missing.m3u")), back, &error));
    EXPECT_TRUE(back.isEmpty());
}

TEST(M3uTest, EntriesResolveAgainstThePlaylistsFolder)
{
    // Only the folder of this path matters, and the file need not exist. A relative entry is
    // joined to /home/u/lists and then cleaned, so ../music/b c.mp3 climbs one level to
    // /home/u/music/b c.mp3.
    const QString list = QStringLiteral("/home/u/lists/party.m3u");
    const struct {
        const char *entry;
        const char *file;
    } cases[] = {
        {"/m/a.mp3", "/m/a.mp3"},
        {"a.mp3", "/home/u/lists/a.mp3"},
        {"../music/b c.mp3", "/home/u/music/b c.mp3"},
        {"file:///m/%C3%A9%20x.mp3", "/m/é x.mp3"},
        // Absolute paths are cleaned before they are matched with archived files.
        {"/../../m/a.mp3", "/m/a.mp3"},
        {"/m/./x/../a.mp3", "/m/a.mp3"},
        {"///m//a.mp3", "/m/a.mp3"},
        {"//SERVER/share/./x/../a.mp3", "//SERVER/share/a.mp3"},
        {"file:///m/x/../%2E%2E/a.mp3", "/a.mp3"},
        // Other URLs stay URLs, not files beside the playlist.
        {"http://radio.example/stream.mp3", "http://radio.example/stream.mp3"},
        {"HTTPS://radio.example/a?b=1", "HTTPS://radio.example/a?b=1"},
        {"rtsp+x.y://h/s", "rtsp+x.y://h/s"},
        // Not a scheme: a relative file.
        {"1x://a.mp3", "/home/u/lists/1x:/a.mp3"},
        {"a:b.mp3", "/home/u/lists/a:b.mp3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveEntryPath(list, QString::fromUtf8(c.entry)), QString::fromUtf8(c.file)) << c.entry;
}

TEST(M3uTest, PathsThatWouldNotSurviveAsALineAreWrittenAsFileUrls)
{
    QTemporaryDir dir;
    // Links in the temporary folder's path are resolved first, so that the paths compared as text
    // below have a single spelling.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    // Each of these names is a real file; the playlist must name exactly it.
    const QStringList names = {
        QStringLiteral("two\nlines.mp3"),    QStringLiteral("carriage\rreturn.mp3"),
        QStringLiteral("tab\there.mp3"),     QStringLiteral("ends with a blank .mp3"),
        QStringLiteral("#hash 100% é?.mp3"), QStringLiteral("para\u2029graph.mp3"),
        QStringLiteral("plain é.mp3"),
    };
    QList<PlaylistEntry> entries;
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // The files have to exist because the Python part asks for each decoded path whether it is
        // a file.
        test::writeFile(path, "x");
        entries.append({path, QStringLiteral("#EXTINF:1,a - b")});
    }
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(writeM3uFile(list, entries));
    // Seven names give one header line and 2 * 7 entry lines, so 15 line feeds. A raw line feed
    // from the first name would make it 16.
    const QByteArray text = test::readFile(list);
    // One line per entry and info line: nothing split.
    EXPECT_EQ(text.count('\n'), 1 + 2 * names.size());
    // Some readers take a lone carriage return as a line end, so the one in the second name must
    // not appear raw.
    EXPECT_FALSE(text.contains('\r'));
    // A name that can stand as a line stays a plain path, é included. The URL form is only for
    // names that need it.
    EXPECT_TRUE(text.contains((folder + QStringLiteral("/plain é.mp3\n")).toUtf8()));
    EXPECT_EQ(m3uPathLine(QStringLiteral("/m/a b.mp3")), QStringLiteral("/m/a b.mp3"));
    // The line feed is byte 0A and becomes %0A. A blank inside the name, as in the check before,
    // does not call for a URL.
    EXPECT_EQ(m3uPathLine(QStringLiteral("/m/a\nb.mp3")), QStringLiteral("file:///m/a%0Ab.mp3"));

    // Read back here: the same files.
    QList<PlaylistEntry> back;
    ASSERT_TRUE(readM3uFile(list, back));
    ASSERT_EQ(back.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The path read back may be a file URL, so it is resolved before it is compared with the
        // path that was written.
        EXPECT_EQ(resolveEntryPath(list, back[i].path), entries[i].path) << back[i].path.toStdString();
        EXPECT_EQ(back[i].info, entries[i].info);
    }

    // Python's reading: every non-comment line, a file:// URL decoded by urllib, names a file
    // that exists, and they are the files written.
    const auto py = test::runProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, json, os, urllib.parse\n"
                        "out = []\n"
                        "for l in open(sys.argv[1], encoding='utf-8', newline='').read().split('\\n'):\n"
                        "    if not l or l.startswith('#'): continue\n"
                        "    if l.startswith('file://'): l = urllib.parse.unquote(urllib.parse.urlparse(l).path)\n"
                        "    out.append([l, os.path.isfile(l)])\n"
                        "print(json.dumps(out))\n"),
         list});
    // With newline='' Python leaves line ends as they are, so a stray carriage return would stay
    // in a path and fail the comparison below.
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const QJsonArray paths = QJsonDocument::fromJson(py.out).array();
    ASSERT_EQ(paths.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(paths[i].toArray()[0].toString(), entries[i].path);
        EXPECT_TRUE(paths[i].toArray()[1].toBool()) << names[i].toStdString();
    }
}

TEST(M3uTest, OnlyRegularFilesOfASaneSizeAreRead)
{
    QTemporaryDir dir;
    // Opening a fifo that has no writer normally blocks, so its type has to be checked before it
    // is opened, or the test would hang instead of failing.
    const QString fifo = dir.filePath(QStringLiteral("fifo.m3u"));
    ASSERT_EQ(test::runProgram(QStringLiteral("mkfifo"), {fifo}).exitCode, 0);
    // The link itself has a harmless name and an endless target, so the check has to follow it.
    const QString zeroLink = dir.filePath(QStringLiteral("zero.m3u"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    // Sparse: no disk space taken.
    const QString huge = dir.filePath(QStringLiteral("huge.m3u"));
    {
        // The inner block closes the file before it is read. One byte over the limit is the
        // smallest size that must be refused.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxPlaylistBytes + 1));
    }
    const QString many = dir.filePath(QStringLiteral("many.m3u"));
    // Each entry takes two bytes, so the file is only about 2 MB. The size limit cannot be what
    // refuses it, only the number of entries.
    test::writeFile(many, QByteArray("a\n").repeated(kMaxPlaylistEntries + 1));

    const struct {
        QString file;
        const char *why;
    } refused[] = {
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {zeroLink, "not a regular file"},
        {fifo, "not a regular file"},
        {dir.path(), "not a regular file"},
        {huge, "larger than 64 MB"},
        {many, "more than 1000000 entries"},
    };
    for (const auto &c : refused) {
        // The list starts with an old entry so that a refusal which leaves it in place is noticed.
        QList<PlaylistEntry> entries = {entry("/m/old.mp3")};
        QString error;
        EXPECT_FALSE(readM3uFile(c.file, entries, &error)) << c.file.toStdString();
        EXPECT_EQ(error, QLatin1String(c.why)) << c.file.toStdString();
        EXPECT_TRUE(entries.isEmpty());
    }

    // Just under both limits: read whole.
    test::writeFile(many, QByteArray("a\n").repeated(kMaxPlaylistEntries));
    QList<PlaylistEntry> entries;
    ASSERT_TRUE(readM3uFile(many, entries));
    // Exactly the maximum number of entries is still accepted. The refusal above began at one
    // more.
    EXPECT_EQ(entries.size(), kMaxPlaylistEntries);
}

TEST(M3uTest, InfoLinesOfRealFiles)
{
    if (!test::haveMediaTools())
        GTEST_SKIP() << "lame, sox, oggenc and mutagen are needed";
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("a.mp3"));
    // These arguments replace the default bit rate arguments of makeMp3. The sound lasts one
    // second, which is the 1 in the expected line.
    ASSERT_TRUE(test::makeMp3(mp3, {QStringLiteral("--add-id3v2"), QStringLiteral("--ta"), QStringLiteral("Abba"),
                                    QStringLiteral("--tt"), QStringLiteral("Waterloo")}));
    EXPECT_EQ(makeExtInfLine(mp3), QStringLiteral("#EXTINF:1,Abba - Waterloo"));

    const QString untagged = dir.filePath(QStringLiteral("b.mp3"));
    ASSERT_TRUE(test::makeMp3(untagged));
    // Without tags the line is still made: the length, then the separator between two empty texts.
    EXPECT_EQ(makeExtInfLine(untagged), QStringLiteral("#EXTINF:1, - "));

    const QString ogg = dir.filePath(QStringLiteral("c.ogg"));
    ASSERT_TRUE(test::makeOgg(ogg, {QStringLiteral("ARTIST=Björk"), QStringLiteral("TITLE=Jóga")}));
    EXPECT_EQ(makeExtInfLine(ogg), QStringLiteral("#EXTINF:1,Björk - Jóga"));

    const QString wav = dir.filePath(QStringLiteral("d.wav"));
    ASSERT_TRUE(test::makeWav(wav, 2.0));
    EXPECT_EQ(makeExtInfLine(wav), QStringLiteral("#EXTINF:2, - "));

    const QString text = dir.filePath(QStringLiteral("e.txt"));
    test::writeFile(text, "hello");
    // What is not audio gives no line at all, not one with a length of zero.
    EXPECT_TRUE(makeExtInfLine(text).isEmpty());
    const QString fake = dir.filePath(QStringLiteral("f.mp3"));
    // The name says mp3, but an MPEG audio frame begins with the byte FF, and a run of the letter
    // x holds none.
    test::writeFile(fake, QByteArray(4000, 'x'));
    EXPECT_TRUE(makeExtInfLine(fake).isEmpty());
}

// A playlist named after a collection: the name as a file name the folder can hold.
TEST(M3uTest, PlaylistFileNamesFromNames)
{
    // A slash, tab or line feed each becomes a hyphen, and blanks at the ends go. An empty name
    // falls back to Playlist, and so does "..", which would name the parent folder. The result has
    // no extension.
    const std::pair<const char *, const char *> cases[] = {
        {"Party", "Party"}, {"AC/DC live", "AC-DC live"}, {"  Road trip  ", "Road trip"}, {"a\tb\nc", "a-b-c"},
        {"", "Playlist"},   {"..", "Playlist"},           {"Ça & ça", "Ça & ça"},
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(playlistFileNameFor(QString::fromUtf8(name)), QString::fromUtf8(file)) << name;
}
