/*
 * Makes small audio files with real encoders and tagging tools, then checks what comes out of them
 * as tag fields, stream values and archive rows, and what writing puts back. readTagFields looks
 * at one kind of tag; readMediaFile chooses among the tags by the settings and also gives the
 * stream values; buildFileRow and readFileIntoRow bring both into a row, and appendFileRow stores
 * one. The helpers supply the settings, the row context and a found file, and the fixture gives
 * each test its own directory. Files are often changed step by step within a test, so later checks
 * depend on the earlier writes.
 */
#include "media/filerowreader.h"
#include "media/tagfieldwriter.h"

#include "mediatools.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Starts from the program's defaults and sets only the three choices of tag. For mp3, 0 puts ID3v2
// first and 1 puts ID3v1 first; for mac, 0 puts APE first and 2 puts ID3v2 first; oggId3 makes an
// Ogg file use its ID3v2 tag instead of its comments.
GeneralSettings settingsWith(int mp3 = 0, bool oggId3 = false, int mac = 0)
{
    GeneralSettings s = setGeneralDefaults();
    s.mp3PrimaryTag = mp3;
    s.oggUseId3 = oggId3;
    s.macPrimaryTag = mac;
    return s;
}

// Gives column widths without opening an archive. The text columns get 80 characters, which is
// where a longer title is cut; addComputer stays unset, as only the test that stores a row needs
// it.
MediaRowContext contextWith(const GeneralSettings &s)
{
    MediaRowContext c;
    c.settings = s;
    c.widths.title = c.widths.artist = c.widths.album = c.widths.comment = c.widths.composer = 80;
    c.widths.driveLabel = 20;
    return c;
}

// Describes a file as a disk scan would hand it over. fileName is where the file is really opened,
// while storedPath is what the row keeps, so a test can tell the two apart. The size is in whole
// KB, rounded down: 2047 bytes give 1.
FoundFile candidate(const QString &path)
{
    FoundFile f;
    f.fileName = path;
    f.sizeKb = int(QFileInfo(path).size() / 1024);
    f.driveTypeCode = 3;
    f.diskId = QStringLiteral("ABCD1234");
    f.driveLabel = QStringLiteral("Music disk");
    f.mountPoint = QStringLiteral("/media/x");
    f.storedPath = QStringLiteral("/music/") + QFileInfo(path).fileName();
    return f;
}

class MediaFileTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion in SetUp keeps the test body from running, so no test starts
    // without the tools or without a directory to write to.
    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(dir.isValid());
    }
    QString p(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Removed with its contents when the fixture object is destroyed; googletest makes a new
    // object for each test, so file names may repeat between tests.
    QTemporaryDir dir;
};

} // namespace

// Both tags are filled with different values, and only ID3v1 has an album. A reader that filled
// gaps in the first tag from the second would show "Album one" with "Title two".
TEST_F(MediaFileTest, Mp3TakesTheWholePrimaryTagNeverMixingTags)
{
    const QString mp3 = p("both.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(
        tagId3v2(mp3, {QStringLiteral("TIT2=Title two"), QStringLiteral("TPE1=Artist two"), QStringLiteral("TRCK=7"),
                       QStringLiteral("TYER=2001"), QStringLiteral("TCOM=Composer"), QStringLiteral("TENC=Encoded by"),
                       QStringLiteral("TCOP=(c) me"), QStringLiteral("TLAN=eng"),
                       QStringLiteral("WXXX=http://example.org/"), QStringLiteral("COMM=Comment two")}));
    appendId3v1(mp3, "Title one", "Artist one", "Album one", "1999", "Comment one", 3, 17);

    TagFields c;
    StreamInfo e;
    ASSERT_TRUE(readMediaFile(mp3, FormatMp3, settingsWith(0), c, e));
    EXPECT_EQ(c.title, QStringLiteral("Title two"));
    EXPECT_EQ(c.album, QString()); // empty in ID3v2, filled in ID3v1: not taken
    EXPECT_EQ(c.track, 7);
    EXPECT_EQ(c.year, QStringLiteral("2001"));
    EXPECT_EQ(c.composer, QStringLiteral("Composer"));
    EXPECT_EQ(c.encoder, QStringLiteral("Encoded by"));
    EXPECT_EQ(c.copyright, QStringLiteral("(c) me"));
    EXPECT_EQ(c.language, QStringLiteral("eng"));
    EXPECT_EQ(c.link, QStringLiteral("http://example.org/"));
    EXPECT_EQ(c.comment, QStringLiteral("Comment two"));
    EXPECT_EQ(e.bitRate, 128);
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.version, 3); // MPEG 1
    EXPECT_EQ(e.layer, 1);   // Layer III
    // One second at 44100 Hz with 1152 samples in a frame makes about 38 frames; the loose limits
    // leave room for the padding an encoder adds.
    EXPECT_NEAR(e.duration, 1.0, 0.1);
    EXPECT_GT(e.frameCount, 30);

    TagFields v1;
    StreamInfo e1;
    // The same file with ID3v1 first: now every field comes from that tag, and the composer, which
    // ID3v1 has no place for, stays empty rather than coming from ID3v2.
    ASSERT_TRUE(readMediaFile(mp3, FormatMp3, settingsWith(1), v1, e1));
    EXPECT_EQ(v1.title, QStringLiteral("Title one"));
    EXPECT_EQ(v1.album, QStringLiteral("Album one"));
    EXPECT_EQ(v1.track, 3);
    EXPECT_EQ(v1.genre, QStringLiteral("Rock")); // genre 17
    EXPECT_EQ(v1.composer, QString());

    // Reading one tag kind: fields the kind does not carry keep their values.
    TagFields kept;
    kept.composer = QStringLiteral("keep me");
    EXPECT_TRUE(readTagFields(mp3, TagId3v1, kept));
    EXPECT_EQ(kept.composer, QStringLiteral("keep me"));
    EXPECT_EQ(kept.artist, QStringLiteral("Artist one"));
    // A tag kind the file does not have is reported as false, so a caller can tell a missing tag
    // from an empty one.
    EXPECT_FALSE(readTagFields(mp3, TagApe, kept));
}

TEST_F(MediaFileTest, Mp3TagPrecedenceWithAnApeTag)
{
    // The first present tag of the order fills every field: ID3v2, APE, ID3v1 by default;
    // ID3v1, ID3v2, APE with ID3v1 first. Adding and re-reading a file agree.
    struct Case {
        const char *name;
        bool v2, ape, v1;
        const char *byDefault, *v1First;
    };
    const QList<Case> cases{
        {"ape_v1.mp3", false, true, true, "APE", "ID3v1"},
        {"all.mp3", true, true, true, "ID3v2", "ID3v1"},
        {"v2_ape.mp3", true, true, false, "ID3v2", "ID3v2"},
        {"ape.mp3", false, true, false, "APE", "APE"},
    };
    for (const Case &c : cases) {
        const QString mp3 = p(c.name);
        ASSERT_TRUE(makeMp3(mp3));
        if (c.v2)
            ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=ID3v2")}));
        if (c.ape)
            ASSERT_TRUE(tagApe(mp3, {QStringLiteral("Title=APE"), QStringLiteral("Album=APE album"),
                                     QStringLiteral("Copyright=APE c")}));
        // Genre 255 is outside the genre table and stands for no genre in an ID3v1 tag.
        if (c.v1)
            appendId3v1(mp3, "ID3v1", "", "", "", "", 1, 255);
        // mutagen finds the APE tag where Kolvane does.
        TagFields apeOnly;
        ASSERT_TRUE(readTagFields(mp3, TagApe, apeOnly)) << c.name;
        const RunResult seen = python(QStringLiteral("import sys\nfrom mutagen.apev2 import APEv2\n"
                                                     "print(APEv2(sys.argv[1])['Title'])\n"),
                                      {mp3});
        EXPECT_EQ(apeOnly.title, QString::fromUtf8(seen.out.trimmed())) << c.name;

        for (const int setting : {0, 1}) {
            const QString expected = QString::fromLatin1(setting == 0 ? c.byDefault : c.v1First);
            TagFields f;
            StreamInfo e;
            ASSERT_TRUE(readMediaFile(mp3, FormatMp3, settingsWith(setting), f, e)) << c.name;
            EXPECT_EQ(f.title, expected) << c.name << " setting " << setting;
            // Whole tags: the album and copyright only the APE tag holds come along with it alone.
            EXPECT_EQ(f.album, expected == QLatin1String("APE") ? QStringLiteral("APE album") : QString()) << c.name;
            EXPECT_EQ(f.copyright, expected == QLatin1String("APE") ? QStringLiteral("APE c") : QString()) << c.name;
            // The row starts empty, so a title in it can only come from this re-read, which must
            // choose the tag in the same order as readMediaFile.
            ArchiveRow row;
            ASSERT_TRUE(readFileIntoRow(mp3, contextWith(settingsWith(setting)), row)) << c.name;
            EXPECT_EQ(row.title, expected) << c.name << " setting " << setting << " (re-read)";
        }
    }
}

TEST_F(MediaFileTest, Mp3UnicodeTextWinsOverItsId3v1Copy)
{
    // mutagen writes an ID3v1 tag from the ID3v2 tag, with "?" for what ISO-8859-1 cannot hold.
    // With ID3v1 first, such a copy gives way to the text it was made from; any other ID3v1 text
    // stays first.
    const QString title = QStringLiteral("Caf\u00e9 \u263a");
    const QString mp3 = p("copied.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    // v1=2 makes mutagen create the ID3v1 tag although the file has none yet, and v2_version=3
    // saves the other tag as ID3v2.3. Both tags therefore come from the same frames.
    ASSERT_EQ(python(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TRCK
t = ID3()
t.add(TIT2(encoding=3, text=[sys.argv[2]]))
t.add(TPE1(encoding=3, text=["Plain artist"]))
t.add(TRCK(encoding=0, text=["4"]))
t.save(sys.argv[1], v1=2, v2_version=3)
)PY"),
                     {mp3, title})
                  .exitCode,
              0);
    TagFields v1;
    ASSERT_TRUE(readTagFields(mp3, TagId3v1, v1));
    // Makes sure that the ID3v1 title really is the lossy copy; if it held no "?", the check of
    // the full title below would prove nothing.
    ASSERT_EQ(v1.title, QStringLiteral("Caf\u00e9 ?"));
    TagFields f;
    StreamInfo e;
    ASSERT_TRUE(readMediaFile(mp3, FormatMp3, settingsWith(1), f, e));
    EXPECT_EQ(f.title, title);
    EXPECT_EQ(f.artist, QStringLiteral("Plain artist"));
    EXPECT_EQ(f.track, 4);

    // The same with the Unicode texts in an APE tag (a comment that the ID3v1 copy also cuts to
    // its 28 characters) and an ID3v1 artist that is no copy.
    const QString comment = QStringLiteral("\u263a A comment longer than the ID3v1 field");
    const QString ape = p("ape.mp3");
    ASSERT_TRUE(makeMp3(ape));
    ASSERT_TRUE(tagApe(ape, {QStringLiteral("Title=") + title, QStringLiteral("Artist=\u263a Artist"),
                             QStringLiteral("Comment=") + comment}));
    // \xe9 is the e with an acute accent in ISO-8859-1. The comment ends in a space, its 28th
    // character; the last two bytes of the 30-byte field hold a zero and the track number. A copy
    // of the APE artist would read "? Artist", so "Someone else" is text of its own and must stay.
    appendId3v1(ape, "Caf\xe9 ?", "Someone else", "", "", "? A comment longer than the ", 2, 255);
    TagFields a;
    ASSERT_TRUE(readMediaFile(ape, FormatMp3, settingsWith(1), a, e));
    EXPECT_EQ(a.title, title);
    EXPECT_EQ(a.comment, comment);
    EXPECT_EQ(a.artist, QStringLiteral("Someone else"));
    EXPECT_EQ(a.track, 2);
}

TEST_F(MediaFileTest, WritingIntoAnMp3AlsoWritesItsApeTag)
{
    // A field written into the ID3 tag of an MP3 goes into its APE tag too, so that what is read
    // back (by Kolvane in either order, and by other players) is what was written. The APE tag's
    // other items stay; a file without an APE tag gets none.
    const QString mp3 = p("apewrite.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagApe(mp3, {QStringLiteral("Title=Old"), QStringLiteral("Copyright=Kept"),
                             QStringLiteral("Replaygain_track_gain=-7.1 dB")}));
    // Track 0 and genre 255 leave both unset, so the title is the only field the two tags share
    // before the write.
    appendId3v1(mp3, "Old", "", "", "", "", 0, 255);
    const QString title = QStringLiteral("Caf\u00e9 \u263a");
    TagFields info;
    info.title = title;
    info.copyright = QStringLiteral("not written through ID3v1");
    // An empty field name writes all the fields the tag kind can hold, while a column name such as
    // DCOPYRIGHT writes that one alone.
    ASSERT_TRUE(writeTagFields(mp3, TagId3v1, info, QString(), ReadFirst::Yes));
    // With ID3v2 first there is no such tag in the file, so the APE tag answers; with ID3v1 first
    // the "?" copy gives way to the APE text. Both must show the new title, which fails if either
    // tag keeps the old one.
    for (const int setting : {0, 1}) {
        TagFields f;
        StreamInfo e;
        ASSERT_TRUE(readMediaFile(mp3, FormatMp3, settingsWith(setting), f, e));
        EXPECT_EQ(f.title, title) << setting;
    }
    const RunResult seen = python(QStringLiteral(R"PY(
import sys
from mutagen.apev2 import APEv2
t = APEv2(sys.argv[1])
print(t["Title"]); print(t["Copyright"]); print(t["Replaygain_track_gain"])
)PY"),
                                  {mp3});
    // print ends each line with a newline, so the split leaves an empty last element, which mid(0,
    // 3) drops.
    EXPECT_EQ(QString::fromUtf8(seen.out).split(u'\n').mid(0, 3),
              (QStringList{title, QStringLiteral("Kept"), QStringLiteral("-7.1 dB")}))
        << seen.err.constData();

    ASSERT_TRUE(writeTagFields(mp3, TagId3v2, info, QStringLiteral("DCOPYRIGHT"), ReadFirst::Yes));
    TagFields apeBack;
    ASSERT_TRUE(readTagFields(mp3, TagApe, apeBack));
    EXPECT_EQ(apeBack.copyright, info.copyright);
    EXPECT_EQ(apeBack.title, title);

    const QString plain = p("noape.mp3");
    ASSERT_TRUE(makeMp3(plain));
    ASSERT_TRUE(writeTagFields(plain, TagId3v2, info, QString(), ReadFirst::Yes));
    TagFields none;
    EXPECT_FALSE(readTagFields(plain, TagApe, none));
}

// Tags can hold more than the columns of the archive: texts are cut to their width and numbers are
// held at 32000. The title goes from 300 to 80 characters, the genre from 40 to 25, and the year
// 99999 and the track 40000 both become 32000.
TEST_F(MediaFileTest, RowValuesAreCutAndClamped)
{
    const QString mp3 = p("odd.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    const QString longTitle(300, u'\u00e9');
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=") + longTitle, QStringLiteral("TYER=99999"),
                               QStringLiteral("TRCK=40000"), QStringLiteral("TCON=") + QString(40, u'g')}));
    ArchiveRow row;
    QString error;
    const MediaRowContext context = contextWith(settingsWith(0));
    ASSERT_TRUE(buildFileRow(candidate(mp3), context, row, &error)) << error.toStdString();
    EXPECT_EQ(row.title, QString(80, u'\u00e9'));
    EXPECT_EQ(row.year, 32000);
    EXPECT_EQ(row.track, 32000);
    EXPECT_EQ(row.genre, QString(25, u'g'));
    EXPECT_EQ(row.format, 2);
    EXPECT_EQ(row.groupId, 1);
    EXPECT_EQ(row.path, QStringLiteral("/music/odd.mp3"));
    EXPECT_EQ(row.diskId, QStringLiteral("ABCD1234"));
    EXPECT_EQ(row.driveLabel, QStringLiteral("Music disk"));
    EXPECT_EQ(row.driveTypeNo, 3);
    EXPECT_EQ(row.fileSize, int(QFileInfo(mp3).size() / 1024));
    EXPECT_EQ(row.mpegBitRate, 128);
    EXPECT_FALSE(row.mpegEncoder.isEmpty());
    // The encoder's name comes from the stream and varies with the installed lame, so only its
    // presence and its limit of 15 characters are checked.
    EXPECT_LE(row.mpegEncoder.size(), 15);
    EXPECT_TRUE(row.dateAdded.isValid());
    EXPECT_EQ(row.fileDate.date(), QFileInfo(mp3).lastModified().date());

    // The file date is the local day of the modification time, also late in the evening and
    // when one file follows another of a different day.
    for (const QDateTime &modified :
         {QDateTime(QDate(2019, 6, 2), QTime(23, 30)), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 30)),
          QDateTime(QDate(2019, 6, 3), QTime(6, 0))}) {
        QFile file(mp3);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Qt sets a file time only through an open file, hence the open and close around it.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        ArchiveRow dated;
        ASSERT_TRUE(buildFileRow(candidate(mp3), context, dated, &error)) << error.toStdString();
        EXPECT_EQ(dated.fileDate.date(), modified.date());
    }

    // A year that is not a number as a whole gives 0: "1999a" does not become 1999. buildFileRow
    // still succeeds, as a bad year is no reason to refuse a file.
    for (const char *year : {"1999a", ""}) {
        TagFields edit;
        edit.year = QString::fromLatin1(year);
        ASSERT_TRUE(writeTagFields(mp3, TagId3v2, edit, QStringLiteral("DYEAR"), ReadFirst::Yes));
        ASSERT_TRUE(buildFileRow(candidate(mp3), context, row));
        EXPECT_EQ(row.year, 0) << year;
    }

    // A stored path longer than 230 characters: no row.
    FoundFile tooLong = candidate(mp3);
    // The slash plus 230 characters makes 231, one too many; with 229 below it is exactly 230 and
    // still accepted.
    tooLong.storedPath = u'/' + QString(230, u'x');
    EXPECT_FALSE(buildFileRow(tooLong, context, row, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("230"))) << error.toStdString();
    tooLong.storedPath = u'/' + QString(229, u'x');
    EXPECT_TRUE(buildFileRow(tooLong, context, row, &error));
}

// The row has no columns of its own for a WAV header, so the MPEG ones are reused. Two channels of
// 16 bits make a block of 4 bytes, and 44100 blocks a second make 176400 bytes a second.
TEST_F(MediaFileTest, WavStoresItsHeaderInTheStreamColumns)
{
    const QString wav = p("tone.wav");
    ASSERT_TRUE(makeWav(wav, 2.0));
    ArchiveRow row;
    ASSERT_TRUE(buildFileRow(candidate(wav), contextWith(settingsWith()), row));
    EXPECT_EQ(row.format, 5);
    EXPECT_EQ(row.wavBlockAlign(), 4);
    EXPECT_EQ(row.wavFormatTag(), 1); // PCM
    EXPECT_EQ(row.mpegBitRate, 16);   // bits per sample
    EXPECT_EQ(row.mpegFrequency, 44100);
    EXPECT_EQ(row.channelMode, 2);
    EXPECT_EQ(row.mpegFrames, 176400); // bytes per second
    EXPECT_NEAR(row.length, 2.0, 0.01);
    EXPECT_TRUE(row.title.isEmpty());
}

// The two places for tags in a WAV file are combined field by field, unlike the whole-tag rule for
// MP3: ID3v2 wins where it has a value, and INFO fills the rest.
TEST_F(MediaFileTest, WavRowsCarryTheTagsOfTheirInfoListAndId3v2Chunk)
{
    // ffmpeg writes an INFO list.
    const QString wav = p("tagged.wav");
    if (!haveProgram(QStringLiteral("ffmpeg")))
        GTEST_SKIP() << "ffmpeg missing";
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=0.5"),
                          QStringLiteral("-metadata"), QStringLiteral("title=Info title"), QStringLiteral("-metadata"),
                          QStringLiteral("artist=Info artist"), QStringLiteral("-metadata"),
                          QStringLiteral("date=2003"), QStringLiteral("-metadata"), QStringLiteral("track=6"),
                          QStringLiteral("-y"), wav})
                  .exitCode,
              0);
    const MediaRowContext context = contextWith(settingsWith());
    ArchiveRow row;
    ASSERT_TRUE(buildFileRow(candidate(wav), context, row));
    EXPECT_EQ(row.title, QStringLiteral("Info title"));
    EXPECT_EQ(row.artist, QStringLiteral("Info artist"));
    EXPECT_EQ(row.year, 2003);
    EXPECT_EQ(row.track, 6);
    // The tolerance is tiny because the length of PCM audio follows from its byte counts; a wrong
    // size taken from the header would show at once.
    EXPECT_NEAR(row.length, 0.5, 1e-9);

    // Writing the title (the other fields read first) goes into an ID3v2 chunk; the row takes it,
    // and keeps the fields INFO gives.
    TagFields edit;
    edit.title = QStringLiteral("Edited title");
    QString error;
    ASSERT_TRUE(writeTagFields(wav, TagId3v2, edit, QStringLiteral("DTITLE"), ReadFirst::Yes, &error))
        << error.toStdString();
    TagFields read;
    // The new ID3v2 chunk also holds the artist, because ReadFirst::Yes loads the present fields
    // before the one named field is replaced.
    ASSERT_TRUE(readTagFields(wav, TagId3v2, read));
    EXPECT_EQ(read.title, QStringLiteral("Edited title"));
    EXPECT_EQ(read.artist, QStringLiteral("Info artist"));
    ASSERT_TRUE(buildFileRow(candidate(wav), context, row));
    EXPECT_EQ(row.title, QStringLiteral("Edited title"));
    EXPECT_EQ(row.artist, QStringLiteral("Info artist"));
    EXPECT_NEAR(row.length, 0.5, 1e-9);
    // The copy already holds the right values, so this shows that a re-read keeps them; the year
    // still comes from INFO.
    ArchiveRow reread = row;
    ASSERT_TRUE(readFileIntoRow(wav, contextWith(settingsWith()), reread));
    EXPECT_EQ(reread.title, QStringLiteral("Edited title"));
    EXPECT_EQ(reread.year, 2003);
    // An independent reader must find the chunk as well, which shows that the file layout is valid
    // and not just readable by the code that wrote it.
    const RunResult m = python(QStringLiteral("import sys\nfrom mutagen.wave import WAVE\n"
                                              "sys.stdout.write(str(WAVE(sys.argv[1]).tags['TIT2']))"),
                               {wav});
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("Edited title"));
}

// The setting picks one source and there is no falling back to the other. The stream values do not
// depend on it, and reading succeeds even when the chosen tag is missing.
TEST_F(MediaFileTest, OggCommentsOrId3v2AsTheSettingSays)
{
    const QString ogg = p("tone.ogg");
    ASSERT_TRUE(
        makeOgg(ogg, {QStringLiteral("TITLE=Ogg title"), QStringLiteral("ARTIST=Ogg artist"),
                      QStringLiteral("TRACKNUMBER=5"), QStringLiteral("DATE=2004"), QStringLiteral("GENRE=Jazz")}));
    TagFields c;
    StreamInfo e;
    ASSERT_TRUE(readMediaFile(ogg, FormatOgg, settingsWith(0, false), c, e));
    EXPECT_EQ(c.title, QStringLiteral("Ogg title"));
    EXPECT_EQ(c.artist, QStringLiteral("Ogg artist"));
    EXPECT_EQ(c.track, 5);
    EXPECT_EQ(c.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(c.year, QString()); // the date comment is not used
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.channelMode, 2);
    EXPECT_GT(e.bitRate, 0);
    EXPECT_NEAR(e.duration, 1.0, 0.05);

    // OGG_USE_ID3 and no ID3v2 tag: no tag fields at all, not the comments.
    TagFields none;
    StreamInfo e2;
    ASSERT_TRUE(readMediaFile(ogg, FormatOgg, settingsWith(0, true), none, e2));
    EXPECT_TRUE(none.title.isEmpty());
    EXPECT_EQ(none.track, 0);

    // Writing only the year into Ogg comments fails; the title goes in and reads back.
    TagFields edit;
    edit.title = QStringLiteral("New title");
    // edit holds a title and a year throughout; the field name passed to each write decides which
    // of them counts, so the first call fails although a title is there.
    edit.year = QStringLiteral("2010");
    EXPECT_FALSE(writeTagFields(ogg, TagOgg, edit, QStringLiteral("DYEAR"), ReadFirst::Yes));
    ASSERT_TRUE(writeTagFields(ogg, TagOgg, edit, QStringLiteral("DTITLE"), ReadFirst::Yes));
    TagFields back;
    ASSERT_TRUE(readTagFields(ogg, TagOgg, back));
    EXPECT_EQ(back.title, QStringLiteral("New title"));
    EXPECT_EQ(back.artist, QStringLiteral("Ogg artist"));
}

// One file gets its tags in steps: first only ID3v2, to show the fallback, then also APE, to show
// that the setting decides once both are present.
TEST_F(MediaFileTest, MonkeysAudioTriesTheTagsInTheSettingsOrder)
{
    const QString ape = p("tone.ape");
    makeMonkey(ape);
    ASSERT_TRUE(tagId3v2(ape, {QStringLiteral("TIT2=From ID3v2")}));
    TagFields c;
    StreamInfo e;
    // Setting 0 (APE first): no APE tag, so the ID3v2 tag.
    ASSERT_TRUE(readMediaFile(ape, FormatMonkey, settingsWith(0, false, 0), c, e));
    EXPECT_EQ(c.title, QStringLiteral("From ID3v2"));
    EXPECT_EQ(e.version, 3970);
    // StreamInfo has no members of its own for this format, so layer, emphasis and encoderText
    // carry other header values here than they do for MP3.
    EXPECT_EQ(e.layer, 12345); // peak level
    EXPECT_EQ(e.encoderText, QStringLiteral("1234"));
    EXPECT_EQ(e.frameCount, 10);
    EXPECT_EQ(e.emphasis, 4 | 16); // format flags
    EXPECT_EQ(e.channelMode, 2);
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.bitRate, 16);

    ASSERT_TRUE(tagApe(ape, {QStringLiteral("Title=From APE"), QStringLiteral("Copyright=c")}));
    TagFields a;
    ASSERT_TRUE(readMediaFile(ape, FormatMonkey, settingsWith(0, false, 0), a, e));
    EXPECT_EQ(a.title, QStringLiteral("From APE"));
    EXPECT_EQ(a.copyright, QStringLiteral("c"));
    TagFields v2;
    ASSERT_TRUE(readMediaFile(ape, FormatMonkey, settingsWith(0, false, 2), v2, e));
    EXPECT_EQ(v2.title, QStringLiteral("From ID3v2"));
    // An unknown setting: no tag fields.
    TagFields unknown;
    // Reading still returns true, because the stream is fine; only the tags are left out.
    ASSERT_TRUE(readMediaFile(ape, FormatMonkey, settingsWith(0, false, 9), unknown, e));
    EXPECT_TRUE(unknown.title.isEmpty());
}

// Each file fails in its own way: no bytes, no valid header, a header cut off, or no file at all.
// Both the false result and a filled error text are required of each.
TEST_F(MediaFileTest, BadFilesGiveAReasonAndNoRow)
{
    writeFile(p("empty.mp3"), QByteArray());
    writeFile(p("noise.mp3"), QByteArray(5000, '\x01'));
    writeFile(p("noise.ogg"), QByteArray(5000, '\x01'));
    writeFile(p("noise.wav"), QByteArray("RIFF"));
    writeFile(p("noise.ape"), QByteArray(100, 'x'));
    ASSERT_TRUE(makeMp3(p("whole.mp3")));
    // A frame at 128 kbit/s and 44100 Hz takes about 417 bytes (144 * 128000 / 44100), so 300
    // bytes cannot hold a whole one.
    writeFile(p("cut.mp3"), readFile(p("whole.mp3")).left(300));
    const MediaRowContext context = contextWith(settingsWith());
    for (const char *name :
         {"empty.mp3", "noise.mp3", "noise.ogg", "noise.wav", "noise.ape", "cut.mp3", "missing.mp3"}) {
        ArchiveRow row;
        QString error;
        EXPECT_FALSE(buildFileRow(candidate(p(name)), context, row, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    QString error;
    ArchiveRow row;
    // The result is not looked at, as the loop has already checked it; only the exact wording
    // matters here.
    buildFileRow(candidate(p("empty.mp3")), context, row, &error);
    EXPECT_EQ(error, QStringLiteral("the file is empty"));
}

TEST_F(MediaFileTest, WritingFieldsIntoTags)
{
    const QString mp3 = p("write.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    appendId3v1(mp3, "Old", "Old artist", "", "", "", 1, 17);
    TagFields info;
    info.title = QStringLiteral("  New title  ");
    info.artist = QStringLiteral("New artist");
    info.genre = QStringLiteral("Not a genre name");
    info.composer = QStringLiteral("Composer");
    // 258 is 0x102, so its low byte is 2. A write that wrapped would store track 2 without
    // complaint.
    info.track = 258;

    // A single named field that cannot be stored makes the write fail: ID3v1 has no composer, and
    // its genre is a number from a table that this name is not in. The third call fails for an
    // unknown tag kind.
    EXPECT_FALSE(writeTagFields(mp3, TagId3v1, info, QStringLiteral("DCOMPOSER"), ReadFirst::Yes));
    EXPECT_FALSE(writeTagFields(mp3, TagId3v1, info, QStringLiteral("DGENRE"), ReadFirst::Yes));
    EXPECT_FALSE(writeTagFields(mp3, 7, info, QString(), ReadFirst::Yes));
    // A track number the tag's one byte cannot hold is refused, not wrapped into its low byte.
    EXPECT_FALSE(writeTagFields(mp3, TagId3v1, info, QString(), ReadFirst::Yes));
    info.track = 2;
    // All fields with a genre not in the table: the genre byte stays.
    ASSERT_TRUE(writeTagFields(mp3, TagId3v1, info, QString(), ReadFirst::Yes));
    TagFields v1;
    ASSERT_TRUE(readTagFields(mp3, TagId3v1, v1));
    EXPECT_EQ(v1.title, QStringLiteral("  New title")); // trimmed on the right only
    EXPECT_EQ(v1.genre, QStringLiteral("Rock"));
    EXPECT_EQ(v1.track, 2);

    // ID3v2 keeps the track as text, so the number refused above fits here.
    info.track = 258;
    ASSERT_TRUE(writeTagFields(mp3, TagId3v2, info, QString(), ReadFirst::Yes));
    TagFields v2;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, v2));
    // ID3v2 loses the spaces on both sides, while ID3v1 above kept those on the left.
    EXPECT_EQ(v2.title, QStringLiteral("New title"));
    EXPECT_EQ(v2.composer, QStringLiteral("Composer"));
    EXPECT_EQ(v2.track, 258);
    // Only one field: the others keep their values.
    info.artist = QStringLiteral("Changed artist");
    // The name is in lower case on purpose: field names are matched without regard to case.
    ASSERT_TRUE(writeTagFields(mp3, TagId3v2, info, QStringLiteral("dartist"), ReadFirst::Yes));
    TagFields v2b;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, v2b));
    EXPECT_EQ(v2b.artist, QStringLiteral("Changed artist"));
    EXPECT_EQ(v2b.composer, QStringLiteral("Composer"));
    // The stream is still found behind the rewritten tags.
    ArchiveRow row;
    EXPECT_TRUE(buildFileRow(candidate(mp3), contextWith(settingsWith()), row));
}

// The row starts with stale values in every group. The id and the path must survive, while tag and
// stream values are replaced even where the file has nothing: "Stale album" becomes empty because
// the new tag has no album.
TEST_F(MediaFileTest, ReadFileIntoRowRefreshesTagsAndStreamKeepingIdentity)
{
    const QString mp3 = p("reread.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Fresh"), QStringLiteral("TYER=2020")}));
    ArchiveRow row;
    row.id = 42;
    row.path = QStringLiteral("/music/reread.mp3");
    row.diskId = QStringLiteral("ABCD1234");
    row.title = QStringLiteral("Stale");
    row.album = QStringLiteral("Stale album");
    row.mpegBitRate = 999;
    ASSERT_TRUE(readFileIntoRow(mp3, contextWith(settingsWith()), row));
    EXPECT_EQ(row.id, 42);
    EXPECT_EQ(row.path, QStringLiteral("/music/reread.mp3"));
    EXPECT_EQ(row.title, QStringLiteral("Fresh"));
    EXPECT_EQ(row.album, QString());
    EXPECT_EQ(row.year, 2020);
    EXPECT_EQ(row.mpegBitRate, 128);
    // The same path now holds bytes without any MPEG frame, so the re-read has to report failure.
    writeFile(mp3, QByteArray(3000, '\x01'));
    EXPECT_FALSE(readFileIntoRow(mp3, contextWith(settingsWith()), row));
}

TEST_F(MediaFileTest, AppendFileRowStoresTheRowAndNamesTheComputer)
{
    Connection db;
    SilentArchiveUi ui;
    ArchiveOpenOptions options;
    options.path = p("archive.db");
    const ArchiveOpenResult opened = openArchive(db, options, ui);
    MediaRowContext context = contextWith(settingsWith());
    // The widths of the opened archive replace the helper's, so values are cut to the columns they
    // are really stored in.
    context.widths = opened.widths;
    QStringList computers;
    // The callback holds a reference to computers, so the list has to outlive each use of context.
    context.addComputer = [&](const QString &c) { computers.append(c); };

    const QString mp3 = p("row.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Stored")}));
    FoundFile file = candidate(mp3);
    // A disk identifier that starts with // names a computer. The callback gets the name without
    // the slashes, while the row keeps them, so findRow below needs the full form.
    file.diskId = QStringLiteral("//MEDIASERVER");
    file.storedPath = QStringLiteral("//MEDIASERVER/mp3/row.mp3");
    ASSERT_TRUE(appendFileRow(db, file, context));
    EXPECT_EQ(computers, QStringList{QStringLiteral("MEDIASERVER")});
    const int id = findRow(db, QStringLiteral("//MEDIASERVER/mp3/row.mp3"), QStringLiteral("//MEDIASERVER"));
    // A result above 0 means the row was found, and its id selects the row in the statement below.
    ASSERT_GT(id, 0);
    Statement s(db, QStringLiteral("SELECT * FROM maindata WHERE id = ?"));
    s.bind(1, id);
    ASSERT_TRUE(s.next());
    // Read back through the database rather than from the row in memory, so the comparison covers
    // the storing as well as the reading of the file.
    ArchiveRow back;
    readRowComplete(back, s);
    EXPECT_EQ(back.title, QStringLiteral("Stored"));
    EXPECT_EQ(back.mpegBitRate, 128);
    EXPECT_EQ(back.format, 2);
}
