// The tag windows over real files and a small archive: the tag editor (rules, import, remove,
// update, walking through a selection), the result lists' entries, the mass update and the re-read.
#include "../media/mediatools.h"
#include "app/runregistry.h"
#include "archive/recordaccess.h"
#include "browse/browsewindow.h"
#include "commands/listservices.h"
#include "heldrun.h"
#include "lists/mediastate.h"
#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "media/filerowreader.h"
#include "media/tagfieldwriter.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "tagedit/massupdate.h"
#include "tagedit/massupdatedialog.h"
#include "tagedit/reread.h"
#include "tagedit/rereaddialog.h"
#include "tagedit/rowrefresh.h"
#include "tagedit/tageditordialog.h"
#include "testarchive.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// The id of the one volume that counts as mounted in these tests. Rows stored with another id,
// such as "BBBB0002", stand for files on an absent medium.
constexpr char kDisk[] = "AAAA0001";

using kolvane::test::HeldRun;

// Runs SQLite's own consistency check and returns its first row, which is "ok" for a sound
// database. An empty string means that the query gave no row.
QString integrityOf(kolvane::Connection &connection)
{
    Statement q(connection, QStringLiteral("pragma integrity_check"));
    return q.next() ? q.toText(0) : QString();
}

// Gives the tag windows a small archive, a settings store and a set of services whose callbacks
// lead back to the fixture. A test changes settings or confirmAnswer to steer a dialog, and reads
// the archive and the files directly to see what the dialog did.
class TagWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp() at once and the test body is not run, so nothing ever uses the
        // services that are still unset at this point.
        if (!test::haveMediaTools())
            GTEST_SKIP() << "sox, lame, oggenc and mutagen are needed";
        store = std::make_unique<SettingsStore>(archive.folder() + QStringLiteral("/Kolvane.conf"));
        services.connection = &archive.connection();
        services.store = store.get();
        // Returns the member as it is at the moment of the call, so a test can change settings
        // after SetUp() and the next call sees it.
        services.settings = [this] { return settings; };
        services.widths = [] {
            // These widths are much shorter than the texts some tests write, which lets them tell
            // the cut in the row from the whole text in the file.
            ColumnWidths w;
            w.album = w.artist = w.title = w.composer = 30;
            w.comment = 40;
            w.driveLabel = 11;
            return w;
        };
        // The files lie on a volume mounted at "/": their stored path is their full path.
        services.volumes = [] { return MountedVolumes{{QString::fromLatin1(kDisk), {}, QStringLiteral("/")}}; };
        // Takes the place of a question on the screen: the text is kept in asked and confirmAnswer
        // is the reply. Only questions that go through this service land here; other message boxes
        // need a ModalAnswerer.
        services.confirm = [this](const ConfirmationRequest &request) {
            asked << request.text;
            return confirmAnswer;
        };
    }

    // An MP3 file with an ID3v2 and an ID3v1 tag written by lame.
    QString mp3(const QString &name, const QString &title, const QString &artist = QStringLiteral("Artist"))
    {
        const QString path = archive.folder() + QLatin1Char('/') + name;
        const QString wav = path + QStringLiteral(".wav");
        EXPECT_TRUE(test::makeWav(wav, 0.3));
        // The fixed tag values (album "Album", year 1999, track 3, genre "Rock") are what the
        // tests later expect to find. EXPECT is used because the function returns a value, and a
        // failing ASSERT can only leave a void function.
        EXPECT_EQ(test::runProgram(QStringLiteral("lame"),
                                   {QStringLiteral("--quiet"), QStringLiteral("--add-id3v2"), QStringLiteral("--tt"),
                                    title, QStringLiteral("--ta"), artist, QStringLiteral("--tl"),
                                    QStringLiteral("Album"), QStringLiteral("--ty"), QStringLiteral("1999"),
                                    QStringLiteral("--tn"), QStringLiteral("3"), QStringLiteral("--tg"),
                                    QStringLiteral("Rock"), wav, path})
                      .exitCode,
                  0);
        QFile::remove(wav);
        return path;
    }

    // The stored title and artist differ from what mp3() puts into the files, so a test can tell a
    // row that was refreshed from its file from one that was left alone.
    int addRow(const QString &path, int format = FormatMp3, const QString &disk = QString::fromLatin1(kDisk))
    {
        TestRow r;
        r.title = QStringLiteral("Stored title");
        r.artist = QStringLiteral("Stored artist");
        r.path = path;
        r.diskId = disk;
        r.format = format;
        return archive.add(r);
    }

    QString storedText(int id, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement text; the
        // id is bound.
        Statement q(archive.connection(),
                    QStringLiteral("select %1 from maindata where id = ?1").arg(QString::fromLatin1(column)));
        q.bind(1, id);
        // The marker keeps a missing row apart from a row whose column is empty.
        return q.next() ? q.toText(0) : QStringLiteral("<no row>");
    }

    // Reads the file itself and not the dialog's fields or the row, so it shows what was really
    // written to the given tag type.
    static TagFields tagOf(const QString &path, int tagType)
    {
        TagFields f;
        readTagFields(path, tagType, f);
        return f;
    }

    template <typename Predicate>
    static bool waitUntil(Predicate done)
    {
        return test::waitUntil(done);
    }

    // "&Modify", and back when the update has ended.
    static bool modifyAndWait(MassUpdateDialog &dialog)
    {
        bool ended = false;
        // Connected before modify(), so the end of a very short run is not missed. The lambda
        // refers to the local flag, hence the disconnect before returning: a later run of the same
        // dialog would otherwise write to a variable that is gone.
        const QMetaObject::Connection c = QObject::connect(&dialog, &MassUpdateDialog::runEnded, [&] { ended = true; });
        dialog.modify();
        const bool ok = waitUntil([&] { return ended; });
        QObject::disconnect(c);
        return ok;
    }

    // "&Re-Read", and back when the run has ended; false when it did not start or never ended.
    static bool rereadAndWait(RereadDialog &dialog)
    {
        bool ended = false;
        const QMetaObject::Connection c = QObject::connect(&dialog, &RereadDialog::runEnded, [&] { ended = true; });
        // When the run does not start, && skips the wait, so a refusal returns false at once
        // instead of after the time limit.
        const bool ok = dialog.runReread() && waitUntil([&] { return ended; });
        QObject::disconnect(c);
        return ok;
    }

    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        // Looks widgets up by object name and type. findChild gives null when either does not
        // match, so a widget renamed in a dialog has to be renamed in these tests too.
        return w->findChild<T *>(QString::fromLatin1(name));
    }

    // Declared first and so destroyed last: the services point to its connection and the store's
    // file lies in its folder.
    TestArchive archive;
    std::unique_ptr<SettingsStore> store;
    // Starts from the defaults, under which ID3v2 is the tag edited in an MP3 file. Tests that
    // need another primary tag change this before they open the dialog.
    GeneralSettings settings = setGeneralDefaults();
    TagEditServices services;
    QStringList asked;
    bool confirmAnswer = true;
};

// The file is prepared and saved without running the dialog modally, so each state can be looked
// at in between. With a single file, a successful save also ends the dialog as accepted.
TEST_F(TagWindowsTest, EditorOnAnId3v2PrimaryTagShowsItsRulesAndUpdateWritesAndCloses)
{
    const QString path = mp3(QStringLiteral("a.mp3"), QStringLiteral("Old title"));
    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tag properties"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "FileNameEdit")->text(), path);
    EXPECT_EQ(child<QLineEdit>(&dialog, "TagTypeEdit")->text(), QStringLiteral("Id3v2"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QStringLiteral("Old title"));
    EXPECT_EQ(child<QSpinBox>(&dialog, "TrackEdit")->value(), 3);
    EXPECT_EQ(child<QSpinBox>(&dialog, "TrackEdit")->maximum(), 65535); // what ID3v2 holds
    EXPECT_EQ(child<QLineEdit>(&dialog, "YearEdit")->text(), QStringLiteral("1999"));
    // The edits take texts longer than the columns store (the row is cut, the file is not).
    for (const char *name : {"TitleEdit", "ArtistEdit", "AlbumEdit", "YearEdit", "ComposerEdit", "CopyrightEdit",
                             "EncoderEdit", "LanguageEdit", "LinkEdit"})
        EXPECT_GE(child<QLineEdit>(&dialog, name)->maxLength(), 1000) << name;
    EXPECT_FALSE(child<QLabel>(&dialog, "TagSourceLabel")->isVisibleTo(&dialog)); // the file holds its tag
    EXPECT_FALSE(child<QLineEdit>(&dialog, "ComposerEdit")->isReadOnly());
    EXPECT_TRUE(child<QComboBox>(&dialog, "GenreBox")->isEditable());
    EXPECT_EQ(child<QComboBox>(&dialog, "GenreBox")->count(), 148);
    EXPECT_EQ(child<QComboBox>(&dialog, "GenreBox")->currentText(), QStringLiteral("Rock"));
    // ID3v2 is edited: import from ID3v1 (present), not from itself, Ogg or APE.
    EXPECT_TRUE(dialog.importAction(TagId3v1)->isVisible());
    EXPECT_TRUE(dialog.importAction(TagId3v1)->isEnabled());
    EXPECT_FALSE(dialog.importAction(TagId3v2)->isVisible());
    EXPECT_FALSE(dialog.importAction(TagOgg)->isVisible());
    // An MP3 file may carry an APE tag: offered, but this file has none.
    EXPECT_FALSE(dialog.importAction(TagApe)->isEnabled());
    EXPECT_TRUE(dialog.removeAction(TagId3v1)->isVisible());
    EXPECT_TRUE(dialog.removeAction(TagId3v2)->isEnabled());
    EXPECT_FALSE(dialog.removeAction(TagApe)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dialog, "NextButton")->isVisibleTo(&dialog)); // one file: no walking

    // The comment memo takes more than the comment column's width.
    child<QPlainTextEdit>(&dialog, "CommentEdit")->setPlainText(QString(60, QLatin1Char('c')));
    EXPECT_EQ(child<QPlainTextEdit>(&dialog, "CommentEdit")->toPlainText().size(), 60);

    QList<int> saved;
    // Each save adds two numbers, the file's index and the tag type. The expected list of 0 and
    // TagId3v2 therefore also proves that the signal came exactly once.
    QObject::connect(&dialog, &TagEditorDialog::tagSaved, [&](int index, int type) { saved << index << type; });
    child<QLineEdit>(&dialog, "TitleEdit")->setText(QStringLiteral("New title"));
    child<QLineEdit>(&dialog, "ComposerEdit")->setText(QStringLiteral("Composer"));
    child<QSpinBox>(&dialog, "TrackEdit")->setValue(7);
    ASSERT_TRUE(dialog.saveTag());
    EXPECT_EQ(saved, QList<int>({0, TagId3v2}));
    EXPECT_EQ(dialog.savedTagType(), TagId3v2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Read back from the disk, so the values cannot come from the dialog's own fields. The album
    // was not edited and must survive the write.
    const TagFields written = tagOf(path, TagId3v2);
    EXPECT_EQ(written.title, QStringLiteral("New title"));
    EXPECT_EQ(written.composer, QStringLiteral("Composer"));
    EXPECT_EQ(written.track, 7);
    EXPECT_EQ(written.album, QStringLiteral("Album"));                   // kept
    EXPECT_EQ(tagOf(path, TagId3v1).title, QStringLiteral("Old title")); // the other tag untouched
    Statement left(archive.connection(), QStringLiteral("select count(*) from tagwrites"));
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.toInt(0), 0); // the journal record of the write is cleared
}

TEST_F(TagWindowsTest, EditorWritesEveryFieldWholeAndTheFieldsNotTouchedAsRead)
{
    const QString path = archive.folder() + QStringLiteral("/long.mp3");
    ASSERT_TRUE(test::makeMp3(path));
    // 150 letters plus a space and three more make 154 characters, far beyond the title width of
    // 30 set in the services. The accented letter also checks that the text encoding survives.
    const QString title = QString(150, QLatin1Char('t')) + QStringLiteral(" \u00e9nd");
    const QString comment = QString(200, QLatin1Char('c'));
    const QString copyright = QString(80, QLatin1Char('r'));
    const QString link = QStringLiteral("http://example.org/") + QString(150, QLatin1Char('l'));
    ASSERT_TRUE(test::tagId3v2(path, {QStringLiteral("TIT2=") + title, QStringLiteral("COMM=") + comment,
                                      QStringLiteral("TRCK=300"), QStringLiteral("TYER=1999"),
                                      QStringLiteral("TCOP=") + copyright, QStringLiteral("WXXX=") + link}));
    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), title);
    EXPECT_EQ(child<QPlainTextEdit>(&dialog, "CommentEdit")->toPlainText(), comment);
    // 300 does not fit in one byte, so a track number squeezed through ID3v1's single byte would
    // show up here.
    EXPECT_EQ(child<QSpinBox>(&dialog, "TrackEdit")->value(), 300);
    child<QLineEdit>(&dialog, "YearEdit")->setText(QStringLiteral("2024"));
    ASSERT_TRUE(dialog.saveTag());
    // Mutagen reads the file independently of the program's own tag code, so an error made alike
    // in its reader and writer cannot hide. It presents the year as TDRC, also when the file
    // stores it as TYER.
    const test::RunResult m = test::python(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(str(t['TIT2']))
print(t.getall('COMM')[0].text[0])
print(str(t['TRCK']) + '|' + str(t['TDRC']))
print(str(t['TCOP']))
print(t.getall('WXXX')[0].url)
)PY"),
                                           {path});
    ASSERT_EQ(m.exitCode, 0) << m.err.constData();
    // Each print ends with a newline, so the expected text has the five lines joined by newlines
    // and one more at the end.
    EXPECT_EQ(QString::fromUtf8(m.out),
              QStringList({title, comment, QStringLiteral("300|2024"), copyright, link}).join(QLatin1Char('\n'))
                  + QLatin1Char('\n'));
}

// When the primary tag is missing, the fields are filled from another tag and saving must write
// them all, not just the edited year. Otherwise the new tag would hide the title, artist and album
// that the file showed before.
TEST_F(TagWindowsTest, AFileWithoutItsPrimaryTagStartsFromTheTagItIsReadWithAndGetsItWhole)
{
    // The file name selects both the format and the tag the file starts with, tagType is the
    // primary tag it lacks, and note is the text expected in the source label.
    struct Case {
        const char *file;
        int macPrimaryTag;
        int tagType;
        const char *note;
    };
    const Case cases[] = {
        {"v1 only.mp3", 0, TagId3v2, "No ID3v2 tag yet: the fields come from the ID3v1 tag"},
        {"ape only.mp3", 0, TagId3v2, "No ID3v2 tag yet: the fields come from the APE tag"},
        {"v1 only.ape", 0, TagApe, "No APE tag yet: the fields come from the ID3v1 tag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        settings.macPrimaryTag = c.macPrimaryTag;
        const QString path = archive.folder() + QLatin1Char('/') + QString::fromLatin1(c.file);
        if (path.endsWith(QLatin1String(".mp3")))
            ASSERT_TRUE(test::makeMp3(path));
        else
            test::makeMonkey(path);
        // "v1 only.ape" does not contain "ape only", so it goes to the other branch and gets an
        // ID3v1 tag although it is an APE file.
        if (path.contains(QLatin1String("ape only"))) {
            ASSERT_TRUE(test::tagApe(path, {QStringLiteral("Title=Old song"), QStringLiteral("Artist=Old artist"),
                                            QStringLiteral("Album=Old album"), QStringLiteral("Track=4"),
                                            QStringLiteral("Genre=Rock")}));
        } else {
            // The last two numbers are the track and the genre index. Index 17 is "Rock" in the
            // ID3v1 genre table, which is how the written tag comes to hold that name below.
            test::appendId3v1(path, "Old song", "Old artist", "Old album", "1990", "", 4, 17);
        }
        const int id = addRow(path, path.endsWith(QLatin1String(".mp3")) ? FormatMp3 : FormatMonkey);

        TagEditorDialog dialog(services);
        dialog.setFileName(path);
        ASSERT_TRUE(dialog.prepare());
        EXPECT_EQ(child<QLabel>(&dialog, "TagSourceLabel")->text(), QString::fromLatin1(c.note));
        EXPECT_TRUE(child<QLabel>(&dialog, "TagSourceLabel")->isVisibleTo(&dialog));
        EXPECT_EQ(child<QLineEdit>(&dialog, "ArtistEdit")->text(), QStringLiteral("Old artist"));
        // The one change made by hand. Finding 2024 together with the old title, artist and album
        // shows that edited and carried-over fields end up in the same new tag.
        child<QLineEdit>(&dialog, "YearEdit")->setText(QStringLiteral("2024"));
        ASSERT_TRUE(dialog.saveTag());
        const TagFields written = tagOf(path, c.tagType);
        EXPECT_EQ(written.title, QStringLiteral("Old song"));
        EXPECT_EQ(written.artist, QStringLiteral("Old artist"));
        EXPECT_EQ(written.album, QStringLiteral("Old album"));
        EXPECT_EQ(written.track, 4);
        EXPECT_EQ(written.genre, QStringLiteral("Rock"));
        EXPECT_EQ(written.year, QStringLiteral("2024"));
        // The row refreshed from the saved tag keeps what it showed.
        updateRowFromTag(archive.connection(), id, path, c.tagType, services.widths());
        // The row was added with "Stored artist", so finding "Old artist" proves that it was
        // filled from the newly written primary tag.
        EXPECT_EQ(storedText(id, "dArtist"), QStringLiteral("Old artist"));
        EXPECT_EQ(storedText(id, "dAlbum"), QStringLiteral("Old album"));
    }
    // An independent reader finds the MP3 file's new ID3v2 tag whole.
    const test::RunResult m =
        test::python(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
                                    "sys.stdout.write('|'.join(str(t[k]) for k in ('TIT2', 'TPE1', 'TALB', 'TRCK', "
                                    "'TDRC')))"),
                     {archive.folder() + QStringLiteral("/v1 only.mp3")});
    // The script writes without a closing newline, so the expected text has none. Only the first
    // case's file is checked this way.
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("Old song|Old artist|Old album|4|2024")) << m.err.constData();
}

// ID3v1 keeps the track in one byte. The save has to stop before anything is written, as cutting
// the number to size would store a wrong track without a word.
TEST_F(TagWindowsTest, ATrackTheId3v1TagCannotHoldIsRefusedWithItsLimit)
{
    settings.mp3PrimaryTag = 1;
    const QString path = mp3(QStringLiteral("t.mp3"), QStringLiteral("Title"));
    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());
    // 300 is 44 above 256, so its lowest byte alone would read as track 44. The refusal must leave
    // the 3 from mp3() in the file.
    child<QSpinBox>(&dialog, "TrackEdit")->setValue(300);
    ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
    EXPECT_FALSE(dialog.saveTag());
    EXPECT_EQ(answerer.texts,
              QStringList({QStringLiteral("Track 300 does not fit the Id3v1 tag: it holds track numbers up to 255.")}));
    // -1 stands for "nothing saved", so a refused save does not look like a finished one to the
    // caller.
    EXPECT_EQ(dialog.savedTagType(), -1);
    EXPECT_EQ(tagOf(path, TagId3v1).track, 3); // not 44
}

// With ID3v1 as the primary tag, the dialog offers only what that tag can store. An import may
// still bring in values that do not fit, and the save then writes the part that does.
TEST_F(TagWindowsTest, Id3v1PrimaryTagLimitsTheFieldsAndImportsFromId3v2)
{
    settings.mp3PrimaryTag = 1;
    const QString path = mp3(QStringLiteral("b.mp3"), QStringLiteral("Title"));
    // ID3v2 gets a genre outside the table and a composer.
    TagFields v2 = tagOf(path, TagId3v2);
    // The ID3v2 tag is given three values that ID3v1 cannot take over as they are: a genre outside
    // its table, a composer, and a title above 30 characters.
    v2.genre = QStringLiteral("Nu Gaze");
    v2.composer = QStringLiteral("Somebody");
    v2.title = QStringLiteral("A title longer than thirty characters in all");
    ASSERT_TRUE(writeTagFields(path, TagId3v2, v2, QStringList{}, ReadFirst::Yes));

    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());
    EXPECT_EQ(child<QLineEdit>(&dialog, "TagTypeEdit")->text(), QStringLiteral("Id3v1"));
    EXPECT_FALSE(child<QComboBox>(&dialog, "GenreBox")->isEditable());
    // ID3v1 has no room for these five fields, so they can be read but not typed into. The year
    // does have its place in the tag and stays editable.
    for (const char *name : {"ComposerEdit", "CopyrightEdit", "EncoderEdit", "LanguageEdit", "LinkEdit"})
        EXPECT_TRUE(child<QLineEdit>(&dialog, name)->isReadOnly()) << name;
    EXPECT_FALSE(child<QLineEdit>(&dialog, "YearEdit")->isReadOnly());
    EXPECT_FALSE(dialog.importAction(TagId3v1)->isVisible());
    EXPECT_TRUE(dialog.importAction(TagId3v2)->isVisible());
    EXPECT_TRUE(dialog.importAction(TagId3v2)->isEnabled());

    dialog.importAction(TagId3v2)->trigger();
    EXPECT_EQ(child<QLineEdit>(&dialog, "TagTypeEdit")->text(), QStringLiteral("Id3v1")); // the tag edited stays
    // The import fills even a read-only field, so the user sees the composer although saving to
    // ID3v1 will not keep it.
    EXPECT_EQ(child<QLineEdit>(&dialog, "ComposerEdit")->text(), QStringLiteral("Somebody"));
    EXPECT_EQ(child<QComboBox>(&dialog, "GenreBox")->currentIndex(), -1); // not a table name: nothing chosen
    ASSERT_TRUE(dialog.saveTag());
    const TagFields v1 = tagOf(path, TagId3v1);
    // The first 30 characters of the title: "A title longer than thirty" and the space after it
    // take 27, which leaves room for "cha".
    EXPECT_EQ(v1.title, QStringLiteral("A title longer than thirty cha")); // ID3v1's width
    EXPECT_EQ(v1.composer, QString());
    // The import only read the ID3v2 tag and the save wrote only ID3v1, so the composer is still
    // in its old place.
    EXPECT_EQ(tagOf(path, TagId3v2).composer, QStringLiteral("Somebody"));
}

// An import action has two separate states: hidden when the file's format does not go with that
// tag, and visible but disabled when the format allows it but this file has none.
TEST_F(TagWindowsTest, OggCommentsEditedWithoutYearAndOnlyId3v2OfferedForImport)
{
    const QString path = archive.folder() + QStringLiteral("/c.ogg");
    ASSERT_TRUE(test::makeOgg(path, {QStringLiteral("TITLE=Ogg title")}));
    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());
    EXPECT_EQ(child<QLineEdit>(&dialog, "TagTypeEdit")->text(), QStringLiteral("Ogg tag"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QStringLiteral("Ogg title"));
    EXPECT_TRUE(child<QLineEdit>(&dialog, "YearEdit")->isReadOnly());
    EXPECT_FALSE(dialog.importAction(TagOgg)->isVisible());
    EXPECT_FALSE(dialog.importAction(TagId3v1)->isVisible());
    EXPECT_TRUE(dialog.importAction(TagId3v2)->isVisible());
    EXPECT_FALSE(dialog.importAction(TagId3v2)->isEnabled()); // the file has no ID3v2 tag
    EXPECT_FALSE(dialog.removeAction(TagId3v1)->isVisible());
}

// Covers two moments of failure: the file is missing when the dialog opens, and it vanishes
// between loading and saving. In both, savedTagType() must stay at -1 so that no caller refreshes
// a row from a tag that was not written.
TEST_F(TagWindowsTest, MissingFileAndFailedWriteAreReportedAndNothingIsSaved)
{
    {
        const QString gone = archive.folder() + QStringLiteral("/gone.mp3");
        ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
        TagEditorDialog dialog(services);
        dialog.setFileName(gone);
        // run() is used here instead of prepare(), as it reports the missing file and returns
        // without waiting for the user. The answerer only has to confirm that message.
        EXPECT_EQ(dialog.run(), QDialog::Rejected);
        EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("File not found (") + gone + QStringLiteral(")")}));
        EXPECT_EQ(dialog.savedTagType(), -1);
    }
    {
        const QString path = mp3(QStringLiteral("d.mp3"), QStringLiteral("Title"));
        TagEditorDialog dialog(services);
        dialog.setFileName(path);
        ASSERT_TRUE(dialog.prepare());
        // The file goes away behind the editor's back: the write fails and the dialog stays.
        ASSERT_TRUE(QFile::remove(path));
        ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
        EXPECT_FALSE(dialog.saveTag());
        EXPECT_EQ(answerer.texts, QStringList({QStringLiteral(
                                      "Couldn't write to file (maybe the file is in use or it is read only?)")}));
        EXPECT_EQ(dialog.savedTagType(), -1);
        // The dialog must not end as accepted, or the user's input would be lost together with the
        // failed write.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

// The dialog's own view of the tags and the file on the disk are checked side by side, since they
// have to change together when a tag is removed.
TEST_F(TagWindowsTest, RemovingATagAsksFirstAndRemovingThePrimaryTagEmptiesTheFields)
{
    const QString path = mp3(QStringLiteral("e.mp3"), QStringLiteral("Title"));
    TagEditorDialog dialog(services);
    dialog.setFileName(path);
    ASSERT_TRUE(dialog.prepare());

    confirmAnswer = false;
    // The question is answered by services.confirm with the value of confirmAnswer. A refusal must
    // leave the tag present.
    dialog.removeAction(TagId3v1)->trigger();
    EXPECT_EQ(asked, QStringList({QStringLiteral("Remove tag?")}));
    EXPECT_TRUE(dialog.presentTags().id3v1);

    confirmAnswer = true;
    dialog.removeAction(TagId3v1)->trigger();
    EXPECT_FALSE(dialog.presentTags().id3v1);
    // With the tag gone, both actions that work on it have to go grey, or the user could remove or
    // import something that is no longer there.
    EXPECT_FALSE(dialog.removeAction(TagId3v1)->isEnabled());
    EXPECT_FALSE(dialog.importAction(TagId3v1)->isEnabled());
    EXPECT_FALSE(detectPresentTags(path).id3v1);
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QStringLiteral("Title")); // not the primary tag

    dialog.removeAction(TagId3v2)->trigger();
    // The fields show the primary tag, so they are emptied when that one is removed. Removing
    // ID3v1 above left them alone.
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QString());
    EXPECT_FALSE(detectPresentTags(path).id3v2);
    EXPECT_EQ(dialog.savedTagType(), -1); // removing is not saving

    // "&Update" afterwards writes a new tag from the fields.
    child<QLineEdit>(&dialog, "TitleEdit")->setText(QStringLiteral("Fresh"));
    ASSERT_TRUE(dialog.saveTag());
    EXPECT_EQ(tagOf(path, TagId3v2).title, QStringLiteral("Fresh"));
}

// Walks from the middle file to the last, back to the first, and then forward with saves. It
// checks that moving, saving and the question about unsaved changes always apply to the file that
// is being left.
TEST_F(TagWindowsTest, WalkingThroughASelectionSavesEachFileAndAsksBeforeLeavingChanges)
{
    QList<TagEditorFile> files;
    for (int i = 0; i < 3; ++i)
        files.append({mp3(QStringLiteral("w%1.mp3").arg(i), QStringLiteral("Song %1").arg(i)), 100 + i});
    TagEditorDialog dialog(services);
    // Starting at index 1 of three leaves a neighbour on both sides, so both buttons must be
    // enabled.
    dialog.setFiles(files, 1);
    QList<int> saved;
    QObject::connect(&dialog, &TagEditorDialog::tagSaved, [&](int index, int) { saved << index; });
    ASSERT_TRUE(dialog.prepare());
    auto *previous = child<QPushButton>(&dialog, "PreviousButton");
    auto *next = child<QPushButton>(&dialog, "NextButton");
    EXPECT_TRUE(next->isVisibleTo(&dialog));
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QStringLiteral("Song 1"));

    // Unchanged: Next moves without a question.
    next->click();
    EXPECT_EQ(dialog.currentIndex(), 2);
    // Index 2 is the last file, so there is nothing to go on to.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&dialog, "TitleEdit")->text(), QStringLiteral("Song 2"));

    // Changed: Previous asks; "No" leaves the file as it was, "Yes" saves it first.
    child<QLineEdit>(&dialog, "TitleEdit")->setText(QStringLiteral("Changed 2"));
    {
        // "No" throws the change away but still moves, from index 2 to index 1. The file itself
        // keeps "Song 2".
        ModalAnswerer answerer({{QStringLiteral("No"), QString()}});
        previous->click();
        EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Save the changes to this file?")}));
    }
    EXPECT_EQ(dialog.currentIndex(), 1);
    EXPECT_EQ(tagOf(files[2].path, TagId3v2).title, QStringLiteral("Song 2"));
    child<QLineEdit>(&dialog, "TitleEdit")->setText(QStringLiteral("Changed 1"));
    {
        // "Yes" saves the file being left, index 1, before the move to index 0. That is the first
        // entry in saved.
        ModalAnswerer answerer({{QStringLiteral("Yes"), QString()}});
        previous->click();
    }
    EXPECT_EQ(dialog.currentIndex(), 0);
    EXPECT_EQ(tagOf(files[1].path, TagId3v2).title, QStringLiteral("Changed 1"));

    // "&Update" saves and goes on to the next file; after the last one the dialog closes.
    child<QLineEdit>(&dialog, "TitleEdit")->setText(QStringLiteral("Changed 0"));
    // With several files, a save moves on instead of closing: from 0 to 1, then from 1 to 2. Only
    // the save of the last file accepts the dialog.
    ASSERT_TRUE(dialog.saveTag());
    EXPECT_EQ(dialog.currentIndex(), 1);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.saveTag());
    ASSERT_TRUE(dialog.saveTag());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The 1 comes from answering "Yes", and 0, 1, 2 from the three saves. The last two files were
    // saved without a change and are reported all the same.
    EXPECT_EQ(saved, QList<int>({1, 0, 1, 2}));
    EXPECT_EQ(tagOf(files[0].path, TagId3v2).title, QStringLiteral("Changed 0"));
}

// Four rows cover the cases that decide whether a tag can be edited: two editable files, one on an
// absent medium and one of a format without an editable tag.
TEST_F(TagWindowsTest, ResultListEditsTheFocusedRowWithF11AndUpdatesRowAndItem)
{
    const QString path = mp3(QStringLiteral("f.mp3"), QStringLiteral("Tag title"));
    const QString wavPath = archive.folder() + QStringLiteral("/g.wav");
    ASSERT_TRUE(test::makeWav(wavPath, 0.2));
    const int id = addRow(path);
    const int wavId = addRow(wavPath, FormatWav);
    const int absentId = addRow(QStringLiteral("/away/h.mp3"), FormatMp3, QStringLiteral("BBBB0002"));
    const int otherId = addRow(archive.folder() + QStringLiteral("/i.xyz"), 7);

    // The context keeps plain pointers to these objects, so they are declared before the list and
    // live longer than it does.
    ArchiveRowSource rows(archive.connection());
    MediaState media;
    media.setVolumes(services.volumes());
    ViewContext context;
    context.settings = store.get();
    context.rows = &rows;
    context.media = &media;
    // Adds the tag commands to the context, and comes before the list is built from it.
    provideTagEditing(context, services);
    ResultList list(context);
    list.buildColumns(TopFlat, PositionColumn::Without);
    list.fillList({QStringLiteral("select id from maindata order by id")});
    list.show();
    ResultListModel *model = list.model();
    // Finds a row by its archive id, so the test does not depend on where the list puts it. An
    // unknown id gives an invalid index.
    auto indexOf = [&](int rowId) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rowId(model->index(r, 0)) == rowId)
                return model->index(r, 0);
        return QModelIndex();
    };
    EXPECT_TRUE(list.canEditTags(indexOf(id)));
    EXPECT_TRUE(list.canEditTags(indexOf(wavId)));
    EXPECT_FALSE(list.canEditTags(indexOf(absentId))); // medium absent
    EXPECT_FALSE(list.canEditTags(indexOf(otherId)));  // no editable tag

    // Builds a new menu for each question, because the entries' state depends on the current row.
    // A missing entry and a disabled one both give false.
    auto menuEntry = [&](const QString &text) {
        std::unique_ptr<QMenu> menu(list.buildContextMenu());
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a->isEnabled();
        return false;
    };
    list.view()->setCurrentIndex(indexOf(absentId));
    EXPECT_FALSE(menuEntry(QStringLiteral("&Tag properties...")));
    // The mass update stays available for a row whose medium is absent, unlike the editor, as it
    // can deal with files it cannot reach.
    EXPECT_TRUE(menuEntry(QStringLiteral("Modify tags (selected items)...")));
    list.view()->setCurrentIndex(indexOf(id));
    EXPECT_TRUE(menuEntry(QStringLiteral("&Tag properties...")));
    EXPECT_EQ(list.tagPropertiesAction()->shortcut(), QKeySequence(Qt::Key_F11));

    // F11 opens the editor; "&Update" saves, and the row and its line show the tag.
    const int titleColumn = [&] {
        for (int c = 0; c < model->columns().size(); ++c)
            if (model->columns()[c].caption == QLatin1String("Title"))
                return c;
        return -1;
    }();
    ASSERT_GE(titleColumn, 0);
    EXPECT_EQ(model->cellText(indexOf(id), titleColumn), QStringLiteral("Stored title"));
    {
        // Nothing is typed before "&Update". The row changes anyway, because the file's tag says
        // "Tag title" while the row was added with "Stored title".
        ModalAnswerer answerer({{QStringLiteral("&Update"), QString()}});
        list.tagPropertiesAction()->trigger();
        EXPECT_EQ(answerer.captions, QStringList({QStringLiteral("Tag properties")}));
    }
    EXPECT_EQ(storedText(id, "dTitle"), QStringLiteral("Tag title"));
    EXPECT_EQ(model->cellText(indexOf(id), titleColumn), QStringLiteral("Tag title"));
}

// Editing one file and updating many refresh the window in different ways: the first takes a row
// out of its node, the second lists everything again. Both must leave the tree in step with the
// archive.
TEST_F(TagWindowsTest, BrowseWindowRereadsTheNodeOfAnEditedFileAndRelistsAfterAMassUpdate)
{
    // Only this file carries "Tag artist" in its tag. Both rows are stored under "Stored artist",
    // so they begin in the same node.
    const QString a = mp3(QStringLiteral("n1.mp3"), QStringLiteral("One"), QStringLiteral("Tag artist"));
    addRow(a);
    addRow(mp3(QStringLiteral("n2.mp3"), QStringLiteral("Two")));
    ArchiveRowSource rows(archive.connection());
    MediaState media;
    media.setVolumes(services.volumes());
    ViewContext context;
    context.settings = store.get();
    context.rows = &rows;
    context.media = &media;
    provideTagEditing(context, services);
    // Written before the window is created, so that it opens grouped by artist and the nodes are
    // artist names.
    store->writeRegInt(QStringLiteral("LAST_BROWSE_TOP_LEVEL"), 0); // by artist
    BrowseWindow browse(context);
    browse.show();
    ResultList *list = browse.resultList();
    ResultListModel *model = list->model();
    // Searches the top level by caption, ignoring case. It is called again after each change,
    // because an index taken earlier need not be valid once the model has changed.
    auto node = [&](const QString &caption) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->groupCaption(model->index(r, 0)).compare(caption, Qt::CaseInsensitive) == 0)
                return model->index(r, 0);
        return QModelIndex();
    };
    QModelIndex stored = node(QStringLiteral("Stored artist"));
    ASSERT_TRUE(stored.isValid());
    list->view()->expand(stored);
    ASSERT_EQ(model->rowCount(stored), 2);
    list->view()->setCurrentIndex(model->index(0, 0, stored));
    {
        // Saved as it is, the first file's row takes its tag's artist: it leaves the node.
        ModalAnswerer answerer({{QStringLiteral("&Update"), QString()}});
        list->tagPropertiesAction()->trigger();
    }
    stored = node(QStringLiteral("Stored artist"));
    ASSERT_TRUE(stored.isValid());
    EXPECT_EQ(model->rowCount(stored), 1);

    // "Modify tags" over the node: every file gets the artist, and the window lists its rows again.
    store->writeRegInt(keys::LAST_MASS_UPDATE_FIELD, 2); // Artist
    list->view()->setCurrentIndex(stored);
    list->view()->selectionModel()->select(stored, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        // "&Modify", and the dialog closed once the update has ended.
        QString caption;
        // modifyTags() returns only when its modal dialog has closed. The zero timer fires inside
        // that dialog's event loop, where the dialog can be found and driven.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<MassUpdateDialog *>(QApplication::activeModalWidget());
            // Inside the lambda, a failing ASSERT leaves only the lambda and not the whole test.
            ASSERT_TRUE(dialog);
            caption = dialog->windowTitle();
            // Connected before modify(), so the dialog closes when the run ends and modifyTags()
            // can return.
            QObject::connect(dialog, &MassUpdateDialog::runEnded, dialog, &QDialog::accept);
            dialog->modify();
        });
        list->modifyTags();
        EXPECT_EQ(caption, QStringLiteral("Modify tags"));
    }
    // The selected node held just the second file, whose artist is now empty. The first file had
    // moved to "Tag artist" before and was not part of the update.
    EXPECT_FALSE(node(QStringLiteral("Stored artist")).isValid());
    EXPECT_TRUE(node(QString()).isValid()); // the new (empty) artist
    EXPECT_TRUE(node(QStringLiteral("Tag artist")).isValid());
}

// Runs the same three rows, one of them on an absent medium, under both policies. In sync, a row
// follows only if its file could be written; otherwise the archive is updated whether or not the
// file can be reached.
TEST_F(TagWindowsTest, MassUpdateKeepsFilesInSyncOrUpdatesTheArchiveAlways)
{
    const QString a = mp3(QStringLiteral("m1.mp3"), QStringLiteral("One"));
    const QString b = mp3(QStringLiteral("m2.mp3"), QStringLiteral("Two"));
    const int idA = addRow(a);
    const int idB = addRow(b);
    const int idAbsent = addRow(QStringLiteral("/away/m3.mp3"), FormatMp3, QStringLiteral("BBBB0002"));

    {
        MassUpdateDialog dialog(services);
        dialog.loadRows({idA, idB, idAbsent});
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify tags"));
        EXPECT_EQ(dialog.list()->topLevelItemCount(), 3);
        EXPECT_EQ(dialog.list()->headerItem()->text(0), QStringLiteral("No field selected"));
        // The question mark takes the place of the drive, as the row's volume is not mounted.
        EXPECT_EQ(dialog.list()->topLevelItem(2)->text(1), QStringLiteral("?/away/m3.mp3"));
        {
            ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
            // Called directly and not through modifyAndWait(): without a field no run starts, so
            // there would be no end to wait for.
            dialog.modify();
            EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Select a field to update.")}));
        }
        EXPECT_FALSE(dialog.modified());

        dialog.setFieldIndex(9); // Title
        EXPECT_EQ(dialog.list()->headerItem()->text(0), QStringLiteral("Title"));
        EXPECT_EQ(dialog.list()->topLevelItem(0)->text(0), QStringLiteral("Stored title"));
        // The setting is one above the index: index 9 is stored as 10. The second dialog below
        // turns it back into 9.
        EXPECT_EQ(store->readRegInt(keys::LAST_MASS_UPDATE_FIELD), 10);
        dialog.syncButton()->click();
        EXPECT_EQ(store->readRegInt(keys::MASS_UPDATE_SYNC), 1);
        // The apostrophe would end a quoted SQL text, so this value also checks that it reaches
        // the row unharmed.
        dialog.valueEdit()->setText(QStringLiteral("It's new"));
        ASSERT_TRUE(modifyAndWait(dialog));
        // The question counts all the listed rows, including the one whose file cannot be reached.
        EXPECT_EQ(asked, QStringList({QStringLiteral("Update 3 files?")}));
        EXPECT_TRUE(dialog.modified());
        EXPECT_EQ(tagOf(a, TagId3v2).title, QStringLiteral("It's new"));
        EXPECT_EQ(storedText(idA, "dTitle"), QStringLiteral("It's new"));
        EXPECT_EQ(storedText(idB, "dTitle"), QStringLiteral("It's new"));
        EXPECT_EQ(storedText(idAbsent, "dTitle"), QStringLiteral("Stored title")); // left as it was
        EXPECT_TRUE(dialog.messages()->text().startsWith(QStringLiteral("Couldn't write to file: /away/m3.mp3")));
        EXPECT_FALSE(dialog.messages()->isHidden());
        EXPECT_EQ(dialog.list()->topLevelItem(0)->text(0), QStringLiteral("It's new")); // the stored values
    }
    {
        // The choices come back; "Year" is a number; under the other policy every row is updated.
        MassUpdateDialog dialog(services);
        EXPECT_EQ(dialog.fieldIndex(), 9);
        EXPECT_TRUE(dialog.syncButton()->isChecked());
        dialog.loadRows({idA, idB, idAbsent});
        dialog.show();
        // The year is stored as a number, so the spin box takes the place of the text edit.
        dialog.setFieldIndex(11); // Year
        EXPECT_TRUE(dialog.numberEdit()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.valueEdit()->isVisibleTo(&dialog));
        dialog.findChild<QRadioButton *>(QStringLiteral("UpdateArchiveAlwaysButton"))->click();
        EXPECT_EQ(store->readRegInt(keys::MASS_UPDATE_SYNC), 0);
        // Del drops the selected line and its row.
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
        dialog.list()->setFocus();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // Sent straight to the list, so the test does not depend on the window having the keyboard
        // focus.
        QApplication::sendEvent(dialog.list(), &del);
        ASSERT_EQ(dialog.rows().size(), 2);
        dialog.numberEdit()->setValue(2024);
        ASSERT_TRUE(modifyAndWait(dialog));
        EXPECT_EQ(storedText(idA, "dYear"), QStringLiteral("2024"));
        // addRow() sets no year, so 2000 is the value the row was created with.
        EXPECT_EQ(storedText(idB, "dYear"), QStringLiteral("2000")); // dropped from the list
        // The absent file's row is updated too under this policy, and no message is shown for it.
        // The file that can be reached is still written as well.
        EXPECT_EQ(storedText(idAbsent, "dYear"), QStringLiteral("2024"));
        EXPECT_TRUE(dialog.messages()->isHidden());
        EXPECT_EQ(tagOf(a, TagId3v2).year, QStringLiteral("2024"));
    }
}

// A stop takes effect between two files and never between a file and its row. Each way of stopping
// is tried with the run held at a known place, so the result does not depend on timing.
TEST_F(TagWindowsTest, MassUpdateStopsMidRunOnEscOrCloseAndTheFilesDoneKeepTheirRowsInStep)
{
    QList<int> ids;
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << mp3(QStringLiteral("s%1.mp3").arg(i), QStringLiteral("Song"));
        ids << addRow(files.last());
    }
    enum class Stop { Escape, CloseButton, WindowClose };
    const struct {
        Stop how;
        const char *name;
        // Esc only stops the run, while the button and the window's close also close the dialog
        // once the run has stopped.
        bool staysOpen;
    } cases[] = {{Stop::Escape, "Esc", true},
                 {Stop::CloseButton, "&Close", false},
                 {Stop::WindowClose, "the window's close", false}};
    // Declared outside the loop, because the check with mutagen at the end needs the value of the
    // last case.
    QString value;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own text. With the same one, the first two files would look done
        // from the case before.
        value = QStringLiteral("Stopped by %1").arg(QLatin1String(c.name));
        MassUpdateDialog dialog(services);
        dialog.loadRows(ids);
        dialog.show();
        dialog.setFieldIndex(9); // Title
        dialog.valueEdit()->setText(value);
        HeldRun held;
        // Holds the run at index 2, when the files at 0 and 1 have been written and the third has
        // not been started.
        dialog.setRowHook(held.at(2)); // before the third file
        bool ended = false;
        QObject::connect(&dialog, &MassUpdateDialog::runEnded, [&] { ended = true; });
        // Returns while the update goes on, so the test can act on the dialog in the middle of the
        // run.
        dialog.modify();
        ASSERT_TRUE(waitUntil([&] { return held.reached.load(); }));
        EXPECT_TRUE(dialog.isRunning());
        switch (c.how) {
        case Stop::Escape: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &esc);
            break;
        }
        case Stop::CloseButton:
            child<QPushButton>(&dialog, "CloseButton")->click();
            break;
        case Stop::WindowClose:
            dialog.close();
            break;
        }
        EXPECT_TRUE(dialog.isVisible()) << "the dialog goes only once the run has stopped";
        // Let go only after the stop was asked for, so the run finds the request before it takes
        // the third file.
        held.released = true;
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_FALSE(dialog.isRunning());
        EXPECT_EQ(dialog.isVisible(), c.staysOpen);
        for (int i = 0; i < files.size(); ++i) {
            // Comparing both sides with i < 2 checks two things at once: files 0 and 1 have the
            // new title, and files 2 to 4 do not. The next line asks the same of the tag, so a row
            // and its file cannot differ unnoticed.
            EXPECT_EQ(storedText(ids[i], "dTitle") == value, i < 2) << i;
            EXPECT_EQ(tagOf(files[i], TagId3v2).title == value, i < 2) << i;
        }
    }
    EXPECT_EQ(integrityOf(archive.connection()), QStringLiteral("ok"));
    // An independent reader sees the two files written last and the three never reached.
    const test::RunResult m = test::python(
        QStringLiteral("import sys\nfrom mutagen.id3 import ID3\nfor f in sys.argv[1:]: print(str(ID3(f)['TIT2']))\n"),
        files);
    ASSERT_EQ(m.exitCode, 0) << m.err.constData();
    // The outer parentheses are needed: without them the macro would take the commas inside the
    // braces as separators between its arguments.
    EXPECT_EQ(QString::fromUtf8(m.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{value, value, QStringLiteral("Song"), QStringLiteral("Song"), QStringLiteral("Song")}));
}

// The first dialog meets only a file it can read and closes itself; the second also meets a row on
// an absent medium and has to stay open, so that its message can be read.
TEST_F(TagWindowsTest, RereadStoresWhatTheFilesHoldReportsAbsentFilesAndClosesOnlyWithoutFailures)
{
    const QString a = mp3(QStringLiteral("r1.mp3"), QStringLiteral("From file"));
    const int idA = addRow(a);
    QList<int> refreshed;
    {
        RereadDialog dialog(services);
        QObject::connect(&dialog, &RereadDialog::rowsChanged, [&] { refreshed << 1; });
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Re-read tags"));
        EXPECT_TRUE(dialog.changedOnlyBox()->isChecked());
        dialog.show();
        // The closing message appears while the test waits for the run to end, so something must
        // be there to press "OK" or the wait would hang in it.
        ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
        EXPECT_TRUE(rereadAndWait(dialog));
        EXPECT_EQ(dialog.result(), QDialog::Accepted); // no failure: it closes itself
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Finished re-reading tags")}));
        EXPECT_EQ(storedText(idA, "dTitle"), QStringLiteral("From file"));
        // One entry per signal: the list is told once about the changed row.
        EXPECT_EQ(refreshed.size(), 1);
    }
    const int idAbsent = addRow(QStringLiteral("/away/r2.mp3"), FormatMp3, QStringLiteral("BBBB0002"));
    (void)idAbsent;
    {
        RereadDialog dialog(services);
        dialog.show();
        ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
        EXPECT_TRUE(rereadAndWait(dialog));
        EXPECT_TRUE(dialog.isVisible()); // a failure keeps it open
        // The whole text is compared, so the file that could be read must not be mentioned.
        EXPECT_EQ(dialog.messages()->text(), QStringLiteral("File not accessible: /away/r2.mp3"));
        dialog.close();
    }
}

// Quitting stops a running mass update or re-read, keeps the rows done so far and closes the
// program and the dialog once the run has stopped.
TEST_F(TagWindowsTest, QuittingStopsAMassUpdateOrARereadAndClosesOnceItHasStopped)
{
    // Both kinds of run share the same frame: hold the run after two files, close the main window,
    // let the run go and look at the rows.
    for (const bool massUpdate : {true, false}) {
        SCOPED_TRACE(massUpdate ? "mass update" : "re-read");
        QTemporaryDir home;
        const QString settingsFile = home.filePath(QStringLiteral("config/Kolvane/Kolvane.conf"));
        {
            // The block ends the store's life before the main window opens the same settings file.
            SettingsStore settingsStore(settingsFile);
            ASSERT_TRUE(settingsStore.writeRegString(keys::ARCHIVE_FOLDER, home.filePath(QStringLiteral("archive"))));
            settingsStore.writeRegInt(keys::FIRST_TIME_USAGE, 0);
            settingsStore.writeRegInt(keys::BROWSE_WINDOW_STARTUP, 0);
        }
        MainWindowOptions options;
        options.settingsFile = settingsFile;
        options.temporaryFolder = home.path();
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        w->runStartup();
        QList<int> ids;
        for (int i = 0; i < 4; ++i) {
            ArchiveRow r;
            r.title = QStringLiteral("Stored title");
            // The number for the kind of run is part of the name, giving q10.mp3 or q00.mp3 for
            // the first file. The second pass thus works on fresh files and not on those the first
            // one changed.
            r.path = mp3(QStringLiteral("q%1%2.mp3").arg(int(massUpdate)).arg(i), QStringLiteral("From file"));
            r.diskId = QString::fromLatin1(kDisk);
            r.driveTypeNo = 3;
            r.format = FormatMp3;
            ids << appendRow(w->connection(), r);
        }
        // A copy of the fixture's services with one change: the dialog has to work on the archive
        // of this main window, where the rows were just added.
        TagEditServices own = services;
        own.connection = &w->connection();
        HeldRun held;
        bool ended = false;
        QDialog *dialog = nullptr; // owned by the main window
        QString done;              // the title of the rows the run got to
        if (massUpdate) {
            auto *d = new MassUpdateDialog(own, w.get());
            d->loadRows(ids);
            d->setFieldIndex(9); // Title
            d->valueEdit()->setText(QStringLiteral("Quit"));
            d->setRowHook(held.at(2)); // before the third file
            QObject::connect(d, &MassUpdateDialog::runEnded, [&] { ended = true; });
            d->show();
            d->modify();
            dialog = d;
            done = QStringLiteral("Quit");
        } else {
            auto *d = new RereadDialog(own, w.get());
            // Every row is to be read, whatever is known about its file, so that the hold after
            // two files is certain to be reached.
            d->changedOnlyBox()->setChecked(false);
            d->setStepHook(held.at(qint64(2))); // two files read
            QObject::connect(d, &RereadDialog::runEnded, [&] { ended = true; });
            d->show();
            ASSERT_TRUE(d->runReread());
            dialog = d;
            done = QStringLiteral("From file");
        }
        ASSERT_TRUE(waitUntil([&] { return held.reached.load(); }));
        // The run is still held, so the close can only ask it to stop. The window must stay, as
        // the run uses its connection.
        w->close();
        EXPECT_TRUE(w->isVisible()) << "the program waits for the run to stop";
        held.released = true;
        // Waits for both, since the window closes by itself once the run has ended and no second
        // close() is sent.
        ASSERT_TRUE(waitUntil([&] { return ended && !w->isVisible(); }));
        EXPECT_FALSE(dialog->isVisible());
        for (int i = 0; i < ids.size(); ++i) {
            // The connection still belongs to the hidden window, which lives until the end of the
            // loop pass.
            Statement q(w->connection(), QStringLiteral("select dTitle from maindata where id = ?1"));
            q.bind(1, ids[i]);
            ASSERT_TRUE(q.next());
            // The first two rows have what the run wrote, "Quit" or "From file"; the last two
            // still have the title they were added with.
            EXPECT_EQ(q.toText(0), i < 2 ? done : QStringLiteral("Stored title")) << i;
        }
        EXPECT_EQ(integrityOf(w->connection()), QStringLiteral("ok"));
    }
}

TEST_F(TagWindowsTest, RereadRunsAloneAgainstAdding)
{
    {
        // Another run (adding files) holds the archive: the re-read says so and does not start.
        const RunRegistry::Claim adding(RunKind::Adding);
        ASSERT_TRUE(adding.acquired());
        RereadDialog dialog(services);
        ModalAnswerer answerer({{QStringLiteral("OK"), QString()}});
        EXPECT_FALSE(dialog.runReread());
        EXPECT_EQ(answerer.texts, QStringList({RereadDialog::busyText()}));
    }
}

// The question is put while the run is held, and either answer leaves the dialog open and the run
// alive for the moment. "No" lets the run go to its end, "Yes" ends it after the rows already
// read.
TEST_F(TagWindowsTest, RereadAsksBeforeCancelEscOrCloseStopItAndKeepsTheRowsReadSoFar)
{
    // The absent medium's row comes first: its message keeps the dialog open after a stop.
    const int absent = addRow(QStringLiteral("/away/x.mp3"), FormatMp3, QStringLiteral("BBBB0002"));
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids << addRow(mp3(QStringLiteral("c%1.mp3").arg(i), QStringLiteral("From file")));
    enum class Ask { CancelButton, Escape, WindowClose };
    const struct {
        Ask how;
        const char *name;
        QString answer;
        // stops tells whether the answer ends the run early, and staysOpen whether the dialog is
        // still visible afterwards. They differ for Esc with "Yes", which stops the run but does
        // not close the dialog.
        bool stops;
        bool staysOpen;
    } cases[] = {
        {Ask::CancelButton, "&Cancel, No", QStringLiteral("No"), false, true},
        {Ask::Escape, "Esc, Yes", QStringLiteral("Yes"), true, true},
        {Ask::WindowClose, "close, No", QStringLiteral("No"), false, true},
        {Ask::WindowClose, "close, Yes", QStringLiteral("Yes"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the titles that the case before replaced. Without this, rows that a stopped
        // run did not reach could already say "From file".
        archive.exec(QStringLiteral("update maindata set dTitle = 'Stored title'"));
        RereadDialog dialog(services);
        dialog.changedOnlyBox()->setChecked(false);
        dialog.show();
        HeldRun held;
        // The absent row counts as a step, so of the four files just the one at index 0 has been
        // read when the run is held.
        dialog.setStepHook(held.at(qint64(2))); // the absent row and the first file are done
        bool ended = false;
        QObject::connect(&dialog, &RereadDialog::runEnded, [&] { ended = true; });
        ASSERT_TRUE(dialog.runReread());
        ASSERT_TRUE(waitUntil([&] { return held.reached.load(); }));
        EXPECT_TRUE(RunRegistry::isRunning(RunKind::Rereading));
        {
            // In a block of its own, so this answerer is gone before the one for the closing
            // message is created.
            ModalAnswerer answerer({{c.answer, QString()}});
            switch (c.how) {
            case Ask::CancelButton:
                child<QPushButton>(&dialog, "CancelButton")->click();
                break;
            case Ask::Escape: {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dialog, &esc);
                break;
            }
            case Ask::WindowClose:
                dialog.close();
                break;
            }
            EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Cancel rereading tags?")}));
        }
        EXPECT_TRUE(dialog.isVisible()) << "the dialog goes only once the run has stopped";
        EXPECT_TRUE(dialog.isRunning());
        // Must exist before the run is released: a run that goes to its end shows its message
        // during the wait below.
        ModalAnswerer finished({{QStringLiteral("OK"), QString()}});
        held.released = true;
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        // "Finished re-reading tags" only after a run that went to its end.
        EXPECT_EQ(finished.texts, c.stops ? QStringList() : QStringList({QStringLiteral("Finished re-reading tags")}));
        EXPECT_EQ(dialog.isCancelled(), c.stops);
        EXPECT_FALSE(dialog.isRunning());
        // The claim on the archive has to be given up after a stop as well, or adding files would
        // be refused from then on.
        EXPECT_FALSE(RunRegistry::anyRunning());
        // After "No" the run ends normally, and the dialog stays only because of the absent file's
        // message. After closing with "Yes" it goes in spite of that message.
        EXPECT_EQ(dialog.isVisible(), c.staysOpen);
        EXPECT_EQ(storedText(absent, "dTitle"), QStringLiteral("Stored title"));
        // After a stop, only the file at index 0 has its title from the file and the other three
        // keep the stored one. After a full run, all four have it.
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(storedText(ids[i], "dTitle"),
                      c.stops && i > 0 ? QStringLiteral("Stored title") : QStringLiteral("From file"))
                << i;
        dialog.close();
    }
    EXPECT_EQ(integrityOf(archive.connection()), QStringLiteral("ok"));
}

} // namespace
