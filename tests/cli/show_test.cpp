/*
 * Checks what the show command prints for MP3 files that carry ID3v2, ID3v1 and APE tags in
 * different combinations, and how it reports files it can't read. The tagged files come from
 * external encoders and a short mutagen script, so the tags are written by other software than the
 * one under test; without those tools these tests are skipped. The program runs as a separate
 * process, and the checks look at its exit code, its text and the sections of its JSON. Exit code
 * 1 stands for a file that failed and 2 for a call without files.
 */
#include "../tags/mp3tools.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::test;

namespace {

// An absent section yields an empty object, so the reads that follow give default values and do
// not stop the test.
QJsonObject section(const QJsonObject &file, const QString &name)
{
    for (const QJsonValue &s : file.value(QStringLiteral("sections")).toArray()) {
        if (s.toObject().value(QStringLiteral("name")).toString() == name)
            return s.toObject().value(QStringLiteral("fields")).toObject();
    }
    return {};
}

} // namespace

TEST(CliShow, Mp3FileWithBothTags)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString mp3 = makeMp3(dir.path(), QStringLiteral("a.mp3"), {QStringLiteral("-b"), QStringLiteral("128")});
    ASSERT_FALSE(mp3.isEmpty());
    // The raw string hands the escapes to Python unchanged, and Python decodes them. encoding=1
    // stores UTF-16, which the smiley needs; v1=2 makes mutagen create an ID3v1 tag as well, and
    // v2_version=3 gives the 2.3 expected below.
    ASSERT_EQ(runPython(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TRCK, TCON
t = ID3()
t.add(TIT2(encoding=1, text=["Caf\u00e9 \u263a"]))
t.add(TRCK(encoding=0, text=["2/9"]))
t.add(TCON(encoding=0, text=["(17)"]))
t.save(sys.argv[1], v1=2, v2_version=3)
)PY"),
                        {mp3})
                  .exitCode,
              0);

    const RunResult text = runProgram(cliPath(), {QStringLiteral("show"), mp3});
    EXPECT_EQ(text.exitCode, 0) << text.err.constData();
    const QString out = QString::fromUtf8(text.out);
    EXPECT_TRUE(out.contains(QString::fromUtf16(u"Title: Caf\u00e9 \u263a"))) << text.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("Version: 2.3")));
    EXPECT_TRUE(out.contains(QStringLiteral("TrackText: 2/9")));

    const RunResult json = runProgram(cliPath(), {QStringLiteral("show"), QStringLiteral("--json"), mp3});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray files = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject file = files.at(0).toObject();
    EXPECT_EQ(file.value(QStringLiteral("format")).toString(), QStringLiteral("MP3"));
    const QJsonObject v2 = section(file, QStringLiteral("ID3v2"));
    EXPECT_EQ(v2.value(QStringLiteral("Title")).toString(), QString::fromUtf16(u"Caf\u00e9 \u263a"));
    // "2/9" is kept as text in TrackText, while Track is the number before the slash.
    EXPECT_EQ(v2.value(QStringLiteral("Track")).toInt(), 2);
    // "(17)" is a reference into the ID3v1 genre list, where 17 is Rock.
    EXPECT_EQ(v2.value(QStringLiteral("Genre")).toString(), QStringLiteral("Rock"));
    const QJsonObject v1 = section(file, QStringLiteral("ID3v1"));
    EXPECT_TRUE(v1.value(QStringLiteral("Present")).toBool());
    // ID3v1 text is written as Latin-1: the accented letter fits, the smiley does not and was
    // replaced by a question mark on writing.
    EXPECT_EQ(v1.value(QStringLiteral("Title")).toString(), QString::fromUtf16(u"Caf\u00e9 ?"));
}

TEST(CliShow, Mp3WithAnApeTagAndATagOnlyFile)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString mp3 = makeMp3(dir.path(), QStringLiteral("ape.mp3"), {QStringLiteral("-b"), QStringLiteral("128")});
    ASSERT_FALSE(mp3.isEmpty());
    // An APE tag (as players and gain tools write it) in front of an ID3v1 tag; and a file that is
    // nothing but an ID3v2 and an APE tag.
    const QString tagOnly = dir.filePath(QStringLiteral("tagonly.mp3"));
    // The ID3v1 tag is appended by hand as 3 + 30 + 94 + 1 = 128 bytes and must come after the APE
    // tag is saved, since it belongs at the very end of the file. The second file starts empty and
    // gets its ID3v2 tag, then the same APE tag.
    ASSERT_EQ(runPython(QStringLiteral(R"PY(
import sys
from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TIT2
t = APEv2()
t["Title"] = "Caf\u00e9 \u263a"
t["Track"] = "3/9"
t["REPLAYGAIN_TRACK_GAIN"] = "-6.5 dB"
t.save(sys.argv[1])
open(sys.argv[1], "ab").write(b"TAG" + b"v1 title".ljust(30, b"\0") + bytes(94) + b"\xff")
open(sys.argv[2], "wb").close()
i = ID3()
i.add(TIT2(encoding=3, text=["Only tags"]))
i.save(sys.argv[2])
t.save(sys.argv[2])
)PY"),
                        {mp3, tagOnly})
                  .exitCode,
              0);
    const RunResult json = runProgram(cliPath(), {QStringLiteral("show"), QStringLiteral("--json"), mp3, tagOnly});
    // The file without audio does not make the run fail; that it holds no stream shows in Valid at
    // the end of this test.
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonArray files = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(files.size(), 2);

    const QJsonObject ape = section(files.at(0).toObject(), QStringLiteral("APE tag"));
    EXPECT_EQ(ape.value(QStringLiteral("Title")).toString(), QString::fromUtf16(u"Caf\u00e9 \u263a"));
    EXPECT_EQ(ape.value(QStringLiteral("Item REPLAYGAIN_TRACK_GAIN")).toString(), QStringLiteral("-6.5 dB"));
    // The item keeps its text "3/9"; the number 3 is taken from it for the archive row further
    // down.
    EXPECT_EQ(ape.value(QStringLiteral("Item Track")).toString(), QStringLiteral("3/9"));
    EXPECT_TRUE(section(files.at(0).toObject(), QStringLiteral("ID3v1")).value(QStringLiteral("Present")).toBool());
    const QJsonObject stream = section(files.at(0).toObject(), QStringLiteral("MPEG audio"));
    EXPECT_TRUE(stream.value(QStringLiteral("Duration")).isDouble());
    // An MP3 stream consists of whole frames of 1152 samples, about 26 ms at 44100 Hz, so the
    // length is not exactly one second.
    EXPECT_NEAR(stream.value(QStringLiteral("Duration")).toDouble(), 1.0, 0.1);
    EXPECT_TRUE(stream.value(QStringLiteral("SampleRate")).isDouble());
    EXPECT_EQ(stream.value(QStringLiteral("SampleRate")).toInt(), 44100);
    // No ID3v2 tag: the archive row takes the APE tag's fields.
    EXPECT_EQ(section(files.at(0).toObject(), QStringLiteral("Archive row")).value(QStringLiteral("dTrack")).toInt(),
              3);

    const QJsonObject only = files.at(1).toObject();
    EXPECT_EQ(section(only, QStringLiteral("ID3v2")).value(QStringLiteral("Title")).toString(),
              QStringLiteral("Only tags"));
    EXPECT_EQ(section(only, QStringLiteral("APE tag")).value(QStringLiteral("Title")).toString(),
              QString::fromUtf16(u"Caf\u00e9 \u263a"));
    EXPECT_FALSE(section(only, QStringLiteral("MPEG audio")).value(QStringLiteral("Valid")).toBool());
}

TEST(CliShow, UnreadableFilesGiveALineAndAFailingExitCode)
{
    QTemporaryDir dir;
    const QString tiny = dir.filePath(QStringLiteral("tiny.mp3"));
    // Three bytes are the start of an ID3v2 header, which takes ten.
    writeFile(tiny, QByteArray("ID3"));
    const QString good = dir.filePath(QStringLiteral("notags.mp3"));
    // Zero bytes hold neither tag nor audio, yet the file can be read and so gets its sections.
    writeFile(good, QByteArray(200, '\0'));
    // The good file comes last, so its output shows that the failures before it do not end the
    // run.
    const RunResult r = runProgram(cliPath(),
                                   {QStringLiteral("show"), tiny, dir.filePath(QStringLiteral("missing.mp3")),
                                    dir.filePath(QStringLiteral("x.xyz")), good});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("tiny.mp3: ")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("missing.mp3: no such file")) << r.err.constData();
    // Compares the exact layout: file name, section indented by two spaces, field by four.
    EXPECT_TRUE(r.out.contains("notags.mp3\n  ID3v2\n    Present: no")) << r.out.constData();
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("show")}).exitCode, 2);
}
