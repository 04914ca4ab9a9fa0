#include "media/mediafile.h"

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

GeneralSettings settingsWith(int mp3 = 0, bool oggId3 = false, int mac = 0)
{
    GeneralSettings s = SetGeneralDefaults();
    s.mp3PrimaryTag = mp3;
    s.oggUseId3 = oggId3;
    s.macPrimaryTag = mac;
    return s;
}

MediaRowContext contextWith(const GeneralSettings &s)
{
    MediaRowContext c;
    c.settings = s;
    c.widths.title = c.widths.artist = c.widths.album = c.widths.comment = c.widths.composer = 80;
    c.widths.driveLabel = 20;
    return c;
}

TMediaFileRec candidate(const QString &path)
{
    TMediaFileRec f;
    f.FileName = path;
    f.SizeKb = int(QFileInfo(path).size() / 1024);
    f.DriveTypeCode = 3;
    f.DiskId = QStringLiteral("ABCD1234");
    f.DriveLabel = QStringLiteral("Music disk");
    f.DriveLetter = QStringLiteral("/media/x");
    f.StoredPath = QStringLiteral("/music/") + QFileInfo(path).fileName();
    return f;
}

class MediaFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(dir.isValid());
    }
    QString p(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(MediaFileTest, Mp3TakesTheWholePrimaryTagNeverMixingTags)
{
    const QString mp3 = p("both.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Title two"), QStringLiteral("TPE1=Artist two"),
                               QStringLiteral("TRCK=7"), QStringLiteral("TYER=2001"), QStringLiteral("TCOM=Composer"),
                               QStringLiteral("TENC=Encoded by"), QStringLiteral("TCOP=(c) me"), QStringLiteral("TLAN=eng"),
                               QStringLiteral("WXXX=http://example.org/"), QStringLiteral("COMM=Comment two")}));
    appendId3v1(mp3, "Title one", "Artist one", "Album one", "1999", "Comment one", 3, 17);

    TCommentInfoType c;
    TEncoderInfoType e;
    ASSERT_TRUE(ReadMediaFile(mp3, FormatMp3, settingsWith(0), c, e));
    EXPECT_EQ(c.Title, QStringLiteral("Title two"));
    EXPECT_EQ(c.Album, QString());   // empty in ID3v2, filled in ID3v1: not taken
    EXPECT_EQ(c.Track, 7);
    EXPECT_EQ(c.Year, QStringLiteral("2001"));
    EXPECT_EQ(c.Composer, QStringLiteral("Composer"));
    EXPECT_EQ(c.Encoder, QStringLiteral("Encoded by"));
    EXPECT_EQ(c.Copyright, QStringLiteral("(c) me"));
    EXPECT_EQ(c.Language, QStringLiteral("eng"));
    EXPECT_EQ(c.Link, QStringLiteral("http://example.org/"));
    EXPECT_EQ(c.Comment, QStringLiteral("Comment two"));
    EXPECT_EQ(e.BitRate, 128);
    EXPECT_EQ(e.SampleRate, 44100);
    EXPECT_EQ(e.Version, 3);   // MPEG 1
    EXPECT_EQ(e.Layer, 1);     // Layer III
    EXPECT_NEAR(e.Duration, 1.0, 0.1);
    EXPECT_GT(e.FrameCount, 30);

    TCommentInfoType v1;
    TEncoderInfoType e1;
    ASSERT_TRUE(ReadMediaFile(mp3, FormatMp3, settingsWith(1), v1, e1));
    EXPECT_EQ(v1.Title, QStringLiteral("Title one"));
    EXPECT_EQ(v1.Album, QStringLiteral("Album one"));
    EXPECT_EQ(v1.Track, 3);
    EXPECT_EQ(v1.Genre, QStringLiteral("Rock"));   // genre 17
    EXPECT_EQ(v1.Composer, QString());

    // Reading one tag kind: fields the kind does not carry keep their values.
    TCommentInfoType kept;
    kept.Composer = QStringLiteral("keep me");
    EXPECT_TRUE(ReadTagFields(mp3, TagId3v1, kept));
    EXPECT_EQ(kept.Composer, QStringLiteral("keep me"));
    EXPECT_EQ(kept.Artist, QStringLiteral("Artist one"));
    EXPECT_FALSE(ReadTagFields(mp3, TagApe, kept));
}

TEST_F(MediaFileTest, RowValuesAreCutAndClamped)
{
    const QString mp3 = p("odd.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    const QString longTitle(300, u'\u00e9');
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=") + longTitle, QStringLiteral("TYER=99999"),
                               QStringLiteral("TRCK=40000"), QStringLiteral("TCON=") + QString(40, u'g')}));
    TMainDataRecComplete row;
    QString error;
    const MediaRowContext context = contextWith(settingsWith(0));
    ASSERT_TRUE(BuildFileRow(candidate(mp3), context, row, &error)) << error.toStdString();
    EXPECT_EQ(row.Title, QString(80, u'\u00e9'));
    EXPECT_EQ(row.Year, 32000);
    EXPECT_EQ(row.Track, 32000);
    EXPECT_EQ(row.Genre, QString(25, u'g'));
    EXPECT_EQ(row.Format, 2);
    EXPECT_EQ(row.GroupId, 1);
    EXPECT_EQ(row.Path, QStringLiteral("/music/odd.mp3"));
    EXPECT_EQ(row.DiskId, QStringLiteral("ABCD1234"));
    EXPECT_EQ(row.DriveLabel, QStringLiteral("Music disk"));
    EXPECT_EQ(row.DriveTypeNo, 3);
    EXPECT_EQ(row.FileSize, int(QFileInfo(mp3).size() / 1024));
    EXPECT_EQ(row.MpegBitRate, 128);
    EXPECT_FALSE(row.MpegEncoder.isEmpty());
    EXPECT_LE(row.MpegEncoder.size(), 15);
    EXPECT_TRUE(row.DateAdded.isValid());
    EXPECT_EQ(row.FileDate.date(), QFileInfo(mp3).lastModified().date());

    // The file date is the local day of the modification time, also late in the evening and
    // when one file follows another of a different day.
    for (const QDateTime &modified : {QDateTime(QDate(2019, 6, 2), QTime(23, 30)),
                                      QDateTime(QDate(2001, 1, 1), QTime(0, 0, 30)),
                                      QDateTime(QDate(2019, 6, 3), QTime(6, 0))}) {
        QFile file(mp3);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        TMainDataRecComplete dated;
        ASSERT_TRUE(BuildFileRow(candidate(mp3), context, dated, &error)) << error.toStdString();
        EXPECT_EQ(dated.FileDate.date(), modified.date());
    }

    for (const char *year : {"1999a", ""}) {
        TCommentInfoType edit;
        edit.Year = QString::fromLatin1(year);
        ASSERT_TRUE(WriteTagFields(mp3, TagId3v2, edit, QStringLiteral("DYEAR"), ReadFirst::Yes));
        ASSERT_TRUE(BuildFileRow(candidate(mp3), context, row));
        EXPECT_EQ(row.Year, 0) << year;
    }

    // A stored path longer than 230 characters: no row.
    TMediaFileRec tooLong = candidate(mp3);
    tooLong.StoredPath = u'/' + QString(230, u'x');
    EXPECT_FALSE(BuildFileRow(tooLong, context, row, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("230"))) << error.toStdString();
    tooLong.StoredPath = u'/' + QString(229, u'x');
    EXPECT_TRUE(BuildFileRow(tooLong, context, row, &error));
}

TEST_F(MediaFileTest, WavStoresItsHeaderInTheStreamColumns)
{
    const QString wav = p("tone.wav");
    ASSERT_TRUE(makeWav(wav, 2.0));
    TMainDataRecComplete row;
    ASSERT_TRUE(BuildFileRow(candidate(wav), contextWith(settingsWith()), row));
    EXPECT_EQ(row.Format, 5);
    EXPECT_EQ(row.MpegLayer, 4);          // block align
    EXPECT_EQ(row.MpegVersion, 1);        // PCM format tag
    EXPECT_EQ(row.MpegBitRate, 16);       // bits per sample
    EXPECT_EQ(row.MpegFrequency, 44100);
    EXPECT_EQ(row.ChannelMode, 2);
    EXPECT_EQ(row.MpegFrames, 176400);    // bytes per second
    EXPECT_NEAR(row.Length, 2.0, 0.01);
    EXPECT_TRUE(row.Title.isEmpty());
}

TEST_F(MediaFileTest, OggCommentsOrId3v2AsTheSettingSays)
{
    const QString ogg = p("tone.ogg");
    ASSERT_TRUE(makeOgg(ogg, {QStringLiteral("TITLE=Ogg title"), QStringLiteral("ARTIST=Ogg artist"),
                              QStringLiteral("TRACKNUMBER=5"), QStringLiteral("DATE=2004"), QStringLiteral("GENRE=Jazz")}));
    TCommentInfoType c;
    TEncoderInfoType e;
    ASSERT_TRUE(ReadMediaFile(ogg, FormatOgg, settingsWith(0, false), c, e));
    EXPECT_EQ(c.Title, QStringLiteral("Ogg title"));
    EXPECT_EQ(c.Artist, QStringLiteral("Ogg artist"));
    EXPECT_EQ(c.Track, 5);
    EXPECT_EQ(c.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(c.Year, QString());   // the date comment is not used
    EXPECT_EQ(e.SampleRate, 44100);
    EXPECT_EQ(e.ChannelMode, 2);
    EXPECT_GT(e.BitRate, 0);
    EXPECT_NEAR(e.Duration, 1.0, 0.05);

    // OGG_USE_ID3 and no ID3v2 tag: no tag fields at all, not the comments.
    TCommentInfoType none;
    TEncoderInfoType e2;
    ASSERT_TRUE(ReadMediaFile(ogg, FormatOgg, settingsWith(0, true), none, e2));
    EXPECT_TRUE(none.Title.isEmpty());
    EXPECT_EQ(none.Track, 0);

    // Writing only the year into Ogg comments fails; the title goes in and reads back.
    TCommentInfoType edit;
    edit.Title = QStringLiteral("New title");
    edit.Year = QStringLiteral("2010");
    EXPECT_FALSE(WriteTagFields(ogg, TagOgg, edit, QStringLiteral("DYEAR"), ReadFirst::Yes));
    ASSERT_TRUE(WriteTagFields(ogg, TagOgg, edit, QStringLiteral("DTITLE"), ReadFirst::Yes));
    TCommentInfoType back;
    ASSERT_TRUE(ReadTagFields(ogg, TagOgg, back));
    EXPECT_EQ(back.Title, QStringLiteral("New title"));
    EXPECT_EQ(back.Artist, QStringLiteral("Ogg artist"));
}

TEST_F(MediaFileTest, MonkeysAudioTriesTheTagsInTheSettingsOrder)
{
    const QString ape = p("tone.ape");
    makeMonkey(ape);
    ASSERT_TRUE(tagId3v2(ape, {QStringLiteral("TIT2=From ID3v2")}));
    TCommentInfoType c;
    TEncoderInfoType e;
    // Setting 0 (APE first): no APE tag, so the ID3v2 tag.
    ASSERT_TRUE(ReadMediaFile(ape, FormatMonkey, settingsWith(0, false, 0), c, e));
    EXPECT_EQ(c.Title, QStringLiteral("From ID3v2"));
    EXPECT_EQ(e.Version, 3970);
    EXPECT_EQ(e.Layer, 12345);             // peak level
    EXPECT_EQ(e.EncoderText, QStringLiteral("1234"));
    EXPECT_EQ(e.FrameCount, 10);
    EXPECT_EQ(e.Emphasis, 4 | 16);         // format flags
    EXPECT_EQ(e.ChannelMode, 2);
    EXPECT_EQ(e.SampleRate, 44100);
    EXPECT_EQ(e.BitRate, 16);

    ASSERT_TRUE(tagApe(ape, {QStringLiteral("Title=From APE"), QStringLiteral("Copyright=c")}));
    TCommentInfoType a;
    ASSERT_TRUE(ReadMediaFile(ape, FormatMonkey, settingsWith(0, false, 0), a, e));
    EXPECT_EQ(a.Title, QStringLiteral("From APE"));
    EXPECT_EQ(a.Copyright, QStringLiteral("c"));
    TCommentInfoType v2;
    ASSERT_TRUE(ReadMediaFile(ape, FormatMonkey, settingsWith(0, false, 2), v2, e));
    EXPECT_EQ(v2.Title, QStringLiteral("From ID3v2"));
    // An unknown setting: no tag fields.
    TCommentInfoType unknown;
    ASSERT_TRUE(ReadMediaFile(ape, FormatMonkey, settingsWith(0, false, 9), unknown, e));
    EXPECT_TRUE(unknown.Title.isEmpty());
}

TEST_F(MediaFileTest, BadFilesGiveAReasonAndNoRow)
{
    writeFile(p("empty.mp3"), QByteArray());
    writeFile(p("noise.mp3"), QByteArray(5000, '\x01'));
    writeFile(p("noise.ogg"), QByteArray(5000, '\x01'));
    writeFile(p("noise.wav"), QByteArray("RIFF"));
    writeFile(p("noise.ape"), QByteArray(100, 'x'));
    ASSERT_TRUE(makeMp3(p("whole.mp3")));
    writeFile(p("cut.mp3"), readFile(p("whole.mp3")).left(300));
    const MediaRowContext context = contextWith(settingsWith());
    for (const char *name : {"empty.mp3", "noise.mp3", "noise.ogg", "noise.wav", "noise.ape", "cut.mp3", "missing.mp3"}) {
        TMainDataRecComplete row;
        QString error;
        EXPECT_FALSE(BuildFileRow(candidate(p(name)), context, row, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    QString error;
    TMainDataRecComplete row;
    BuildFileRow(candidate(p("empty.mp3")), context, row, &error);
    EXPECT_EQ(error, QStringLiteral("the file is empty"));
}

TEST_F(MediaFileTest, WritingFieldsIntoTags)
{
    const QString mp3 = p("write.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    appendId3v1(mp3, "Old", "Old artist", "", "", "", 1, 17);
    TCommentInfoType info;
    info.Title = QStringLiteral("  New title  ");
    info.Artist = QStringLiteral("New artist");
    info.Genre = QStringLiteral("Not a genre name");
    info.Composer = QStringLiteral("Composer");
    info.Track = 258;

    EXPECT_FALSE(WriteTagFields(mp3, TagId3v1, info, QStringLiteral("DCOMPOSER"), ReadFirst::Yes));
    EXPECT_FALSE(WriteTagFields(mp3, TagId3v1, info, QStringLiteral("DGENRE"), ReadFirst::Yes));
    EXPECT_FALSE(WriteTagFields(mp3, 7, info, QString(), ReadFirst::Yes));
    // All fields with a genre not in the table: the genre byte stays.
    ASSERT_TRUE(WriteTagFields(mp3, TagId3v1, info, QString(), ReadFirst::Yes));
    TCommentInfoType v1;
    ASSERT_TRUE(ReadTagFields(mp3, TagId3v1, v1));
    EXPECT_EQ(v1.Title, QStringLiteral("  New title"));   // trimmed on the right only
    EXPECT_EQ(v1.Genre, QStringLiteral("Rock"));
    EXPECT_EQ(v1.Track, 2);                              // the low byte

    ASSERT_TRUE(WriteTagFields(mp3, TagId3v2, info, QString(), ReadFirst::Yes));
    TCommentInfoType v2;
    ASSERT_TRUE(ReadTagFields(mp3, TagId3v2, v2));
    EXPECT_EQ(v2.Title, QStringLiteral("New title"));
    EXPECT_EQ(v2.Composer, QStringLiteral("Composer"));
    EXPECT_EQ(v2.Track, 258);
    // Only one field: the others keep their values.
    info.Artist = QStringLiteral("Changed artist");
    ASSERT_TRUE(WriteTagFields(mp3, TagId3v2, info, QStringLiteral("dartist"), ReadFirst::Yes));
    TCommentInfoType v2b;
    ASSERT_TRUE(ReadTagFields(mp3, TagId3v2, v2b));
    EXPECT_EQ(v2b.Artist, QStringLiteral("Changed artist"));
    EXPECT_EQ(v2b.Composer, QStringLiteral("Composer"));
    // The stream is still found behind the rewritten tags.
    TMainDataRecComplete row;
    EXPECT_TRUE(BuildFileRow(candidate(mp3), contextWith(settingsWith()), row));
}

TEST_F(MediaFileTest, ReadFileIntoRowRefreshesTagsAndStreamKeepingIdentity)
{
    const QString mp3 = p("reread.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Fresh"), QStringLiteral("TYER=2020")}));
    TMainDataRecComplete row;
    row.Id = 42;
    row.Path = QStringLiteral("/music/reread.mp3");
    row.DiskId = QStringLiteral("ABCD1234");
    row.Title = QStringLiteral("Stale");
    row.Album = QStringLiteral("Stale album");
    row.MpegBitRate = 999;
    ASSERT_TRUE(ReadFileIntoRow(mp3, row, settingsWith()));
    EXPECT_EQ(row.Id, 42);
    EXPECT_EQ(row.Path, QStringLiteral("/music/reread.mp3"));
    EXPECT_EQ(row.Title, QStringLiteral("Fresh"));
    EXPECT_EQ(row.Album, QString());
    EXPECT_EQ(row.Year, 2020);
    EXPECT_EQ(row.MpegBitRate, 128);
    writeFile(mp3, QByteArray(3000, '\x01'));
    EXPECT_FALSE(ReadFileIntoRow(mp3, row, settingsWith()));
}

TEST_F(MediaFileTest, AppendFileRowStoresTheRowAndNamesTheComputer)
{
    Connection db;
    SilentArchiveUi ui;
    ArchiveOpenOptions options;
    options.path = p("archive.db");
    const ArchiveOpenResult opened = openArchive(db, options, ui);
    MediaRowContext context = contextWith(settingsWith());
    context.widths = opened.widths;
    QStringList computers;
    context.addComputer = [&](const QString &c) { computers.append(c); };

    const QString mp3 = p("row.mp3");
    ASSERT_TRUE(makeMp3(mp3));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Stored")}));
    TMediaFileRec file = candidate(mp3);
    file.DiskId = QStringLiteral("//MEDIASERVER");
    file.StoredPath = QStringLiteral("//MEDIASERVER/mp3/row.mp3");
    ASSERT_TRUE(AppendFileRow(db, file, context));
    EXPECT_EQ(computers, QStringList{QStringLiteral("MEDIASERVER")});
    const int id = FindRow(db, QStringLiteral("//MEDIASERVER/mp3/row.mp3"), QStringLiteral("//MEDIASERVER"));
    ASSERT_GT(id, 0);
    Statement s(db, QStringLiteral("SELECT * FROM maindata WHERE id = ?"));
    s.bind(1, id);
    ASSERT_TRUE(s.next());
    TMainDataRecComplete back;
    ReadRowComplete(back, s);
    EXPECT_EQ(back.Title, QStringLiteral("Stored"));
    EXPECT_EQ(back.MpegBitRate, 128);
    EXPECT_EQ(back.Format, 2);
}
