/*
 * Adds real audio files to a freshly opened archive and checks the counts, messages and stored
 * rows that come out. The fixture builds a small library in a temporary folder, opens the database
 * beside it and lists the volumes of the machine. Each test then passes the connection, the media
 * context and a volume list to an add session, which a folder scan or a single-file add works
 * through. Progress objects get the reports while the add is running, and two tests step in from
 * there: one cancels, the other archives files behind the session's back.
 */
#include "import/addfiles.h"

#include "../media/mediatools.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class CountingProgress : public AddProgress
{
public:
    QStringList messages;
    QList<AddMediumText> media;
    // Negative means never cancel; a limit of 0 would already cancel at the first count report.
    qint64 cancelAfterAdded = -1;
    void addMessage(const QString &text) override { messages.append(text); }
    void showMedium(const AddMediumText &m) override { media.append(m); }
    void showCounts(const AddCounts &counts) override
    {
        // Compared with >= because rows are added in batches, so the count can jump past the limit
        // without ever being equal to it.
        if (cancelAfterAdded >= 0 && counts.added >= cancelAfterAdded)
            cancelNow();
    }
};

// Gives -1 when the query yields no row, which no expected count can match by accident.
int rowCount(Connection &db)
{
    Statement s(db, QStringLiteral("SELECT COUNT(*) FROM maindata"));
    return s.next() ? s.toInt(0) : -1;
}

} // namespace

class AddFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp returns at once and the test body does not run.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(tmp.isValid());
        // The library is a subfolder, so the database and the folders other tests create in the
        // temporary folder stay out of its scan. The path is canonical because messages and stored
        // paths are compared with it as text.
        root = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/library");
        QDir().mkpath(root + QStringLiteral("/Artist/Album"));
        ASSERT_TRUE(makeMp3(root + QStringLiteral("/Artist/Album/01 one.mp3")));
        ASSERT_TRUE(tagId3v2(root + QStringLiteral("/Artist/Album/01 one.mp3"),
                             {QStringLiteral("TIT2=One"), QStringLiteral("TPE1=Artist"), QStringLiteral("TRCK=1")}));
        // Same content and tags under another name, with the extension in capitals: it must pass
        // the format masks and get a row of its own.
        QFile::copy(root + QStringLiteral("/Artist/Album/01 one.mp3"),
                    root + QStringLiteral("/Artist/Album/02 two.MP3"));
        ASSERT_TRUE(makeOgg(root + QStringLiteral("/Artist/three.ogg"), {QStringLiteral("TITLE=Three")}));
        ASSERT_TRUE(makeWav(root + QStringLiteral("/four.wav")));
        makeMonkey(root + QStringLiteral("/five.ape"));
        // Odd cases: empty, cut short, not audio, a name that is not UTF-8.
        writeFile(root + QStringLiteral("/empty.mp3"), QByteArray());
        writeFile(root + QStringLiteral("/cut.mp3"),
                  readFile(root + QStringLiteral("/Artist/Album/01 one.mp3")).left(200));
        writeFile(root + QStringLiteral("/text.ogg"), "just text");
        // Put together as bytes, since 0xFF never occurs in UTF-8 and a QString could not carry
        // the name to the file system unchanged.
        const QByteArray bad = QFile::encodeName(root) + "/bad\xff.wav";
        // Copied under a plain name first, because QFile::copy takes a QString; the rename below
        // then sets the raw bytes and leaves no extra file behind.
        QFile::copy(root + QStringLiteral("/four.wav"), root + QStringLiteral("/tmp-bad"));
        ASSERT_EQ(::rename(QFile::encodeName(root + QStringLiteral("/tmp-bad")).constData(), bad.constData()), 0);

        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        options.path = tmp.filePath(QStringLiteral("kolvane.db"));
        opened = openArchive(db, options, ui);
        // The widths are known only once the archive is open, and every session made from this
        // context needs them.
        media.widths = opened.widths;
        drives = listPresentVolumes();
    }

    void TearDown() override
    {
        // QTemporaryDir cannot remove a name that is not UTF-8.
        const QByteArray bad = QFile::encodeName(root) + "/bad\xff.wav";
        ::unlink(bad.constData());
    }

    // Each call makes its own session, so a second call can learn of archived files only from the
    // database.
    ScanResult addFolder(CountingProgress &progress, Subfolders subfolders = Subfolders::Yes)
    {
        ScanResult run;
        AddSession session(db, media, drives);
        QString error;
        // An ASSERT would not compile here, as it returns without a value. The kolvane:: prefix is
        // needed because this method hides the free function of the same name.
        EXPECT_TRUE(
            kolvane::addFolder(root, subfolders, masksOfFormats(int(AddFormat::All)), session, progress, run, &error))
            << error.toStdString();
        return run;
    }

    // Declared first and so destroyed last: the connection is gone before the folder with its
    // database is removed.
    QTemporaryDir tmp;
    QString root;
    Connection db;
    ArchiveOpenResult opened;
    MediaRowContext media;
    PresentVolumes drives;
};

TEST_F(AddFilesTest, AddsEveryGoodFileOnceAndReportsTheBadOnes)
{
    CountingProgress progress;
    const ScanResult first = addFolder(progress);
    // Five good files plus empty, cut and text make 8. The name that is not UTF-8 counts only as
    // invalid, so 5 added and 4 invalid add up to 9, one more than found.
    EXPECT_EQ(first.counts.found, 8); // bad\xff.wav is invalid at the scan
    EXPECT_EQ(first.counts.added, 5);
    EXPECT_EQ(first.counts.existing, 0);
    EXPECT_EQ(first.counts.invalid, 4); // empty, cut, text, the non-UTF-8 name
    EXPECT_EQ(rowCount(db), 5);
    QStringList invalid;
    for (const InvalidFile &f : first.invalid)
        invalid.append(QDir(root).relativeFilePath(f.path));
    invalid.sort();
    // The bad byte is reported as the four visible characters \xFF.
    EXPECT_EQ(invalid, (QStringList{QStringLiteral("bad\\xFF.wav"), QStringLiteral("cut.mp3"),
                                    QStringLiteral("empty.mp3"), QStringLiteral("text.ogg")}));
    // Each with its reason, as kolvane-cli add lists them.
    EXPECT_TRUE(progress.messages.contains(QStringLiteral("Invalid File ") + root
                                           + QStringLiteral("/empty.mp3: the file is empty")))
        << progress.messages.join(u'\n').toStdString();
    ASSERT_FALSE(progress.media.isEmpty());
    const PathMedium medium = mediumOfPath(drives, root);
    EXPECT_EQ(progress.media.at(0).diskId, medium.diskId);

    // Every row: the path below the volume, the identifier, the values of the media layer.
    Statement s(db, QStringLiteral("SELECT * FROM maindata ORDER BY id"));
    QStringList paths;
    while (s.next()) {
        ArchiveRow row;
        readRowComplete(row, s);
        paths.append(row.path);
        EXPECT_EQ(row.diskId, medium.diskId);
        EXPECT_EQ(row.driveTypeNo, medium.typeCode);
        EXPECT_EQ(fullPath(drives, row.diskId, row.path).isEmpty(), false);
        EXPECT_TRUE(QFileInfo::exists(fullPath(drives, row.diskId, row.path))) << row.path.toStdString();
        // The expected values come from reading the same file again with the same media context,
        // so no bit rate or format has to be written down here.
        ArchiveRow expected;
        FoundFile file;
        file.fileName = fullPath(drives, row.diskId, row.path);
        file.storedPath = row.path;
        file.diskId = row.diskId;
        file.driveTypeCode = row.driveTypeNo;
        ASSERT_TRUE(buildFileRow(file, media, expected));
        EXPECT_EQ(row.title, expected.title);
        EXPECT_EQ(row.mpegBitRate, expected.mpegBitRate);
        EXPECT_EQ(row.format, expected.format);
    }
    // When the library is itself the top of its volume, the prefix must be empty, or the expected
    // path would start with two slashes. Otherwise a stored path such as /tmp/x/library gives
    // /tmp/x/library/five.ape.
    const QString below = medium.storedPath == QLatin1String("/") ? QString() : medium.storedPath;
    // Ordered by id, the rows show the order of adding: the files of a folder by name, then those
    // of its subfolders.
    EXPECT_EQ(paths, (QStringList{below + QStringLiteral("/five.ape"), below + QStringLiteral("/four.wav"),
                                  below + QStringLiteral("/Artist/three.ogg"),
                                  below + QStringLiteral("/Artist/Album/01 one.mp3"),
                                  below + QStringLiteral("/Artist/Album/02 two.MP3")}));

    // The same folder again: everything is already archived, nothing is added.
    CountingProgress again;
    const ScanResult second = addFolder(again);
    EXPECT_EQ(second.counts.added, 0);
    EXPECT_EQ(second.counts.existing, 5);
    EXPECT_EQ(rowCount(db), 5);
}

// The first add of a volume asks the archive for each file only once the volume has rows; a file
// archived meanwhile (here from the progress report after the first rows went in) is still
// archived once and counted as already archived.
TEST_F(AddFilesTest, AFileArchivedMeanwhileIsKeptOnceOnAVolumesFirstAdd)
{
    const QString many = tmp.filePath(QStringLiteral("many"));
    QDir().mkpath(many);
    // Two full batches and two files more, so plenty is still waiting when the first batch has
    // been reported.
    constexpr int kFiles = 2 * int(kAppendBatch) + 2;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/Artist/Album/01 one.mp3"),
                                many + QStringLiteral("/%1.mp3").arg(i, 3, 10, QLatin1Char('0'))));
    const PathMedium medium = mediumOfPath(drives, many);
    ASSERT_TRUE(medium.isValid());

    class ArchivingMeanwhile : public AddProgress
    {
    public:
        Connection *db = nullptr;
        QString folder;
        const PresentVolumes *drives = nullptr;
        QString diskId;
        int archived = 0;
        void showCounts(const AddCounts &counts) override
        {
            // Acts once, at the first report that shows added rows; later reports find archived
            // above 0 and return.
            if (counts.added == 0 || archived > 0)
                return;
            for (int i = 0; i < kFiles; ++i) {
                const QString path =
                    pathBelowMountPoint(*drives, folder + QStringLiteral("/%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
                // Rows the session has already stored are passed over, so archived counts just the
                // files the session will meet as existing.
                if (findRow(*db, path, diskId) >= 0)
                    continue;
                // Path and disk id are enough, as these are what findRow looks a file up by.
                ArchiveRow row;
                row.path = path;
                row.diskId = diskId;
                appendRow(*db, row);
                ++archived;
            }
        }
    } progress;
    progress.db = &db;
    // The paths built from this folder must equal those the scan stores, or one file would end up
    // as two rows.
    progress.folder = QFileInfo(many).canonicalFilePath();
    progress.drives = &drives;
    progress.diskId = medium.diskId;

    ScanResult run;
    {
        AddSession session(db, media, drives);
        ASSERT_TRUE(
            kolvane::addFolder(many, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run));
    }
    // At most one batch is in at the first report. With a batch of 50, for example, there would be
    // 102 files and at least 52 left to archive here; existing would then be 52, added 50, and the
    // total still 102.
    EXPECT_GE(progress.archived, kFiles - int(kAppendBatch));
    EXPECT_EQ(run.counts.existing, progress.archived);
    EXPECT_EQ(run.counts.added, kFiles - progress.archived);
    EXPECT_EQ(rowCount(db), kFiles);
}

TEST_F(AddFilesTest, CancellingKeepsTheRowsAdded)
{
    CountingProgress progress;
    // The cancel is requested from inside a progress report, and the helper still expects
    // addFolder to return true: cancelling is not an error.
    progress.cancelAfterAdded = 2;
    const ScanResult run = addFolder(progress);
    // Rows go in a few at a time: the ones read before the cancel are added with them.
    EXPECT_GE(run.counts.added, 2);
    // Another connection sees them: they were committed.
    Connection other;
    other.open(tmp.filePath(QStringLiteral("kolvane.db")));
    EXPECT_EQ(rowCount(other), run.counts.added);
}

TEST_F(AddFilesTest, AddFileToArchiveResultCodesAndMessages)
{
    // One session serves all the calls, so the repeated file must be recognised within the session
    // that added it.
    AddSession session(db, media, drives);
    const QString one = root + QStringLiteral("/Artist/Album/01 one.mp3");
    AddFileResult r = addFileToArchive(one, session);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.message.isEmpty());
    r = addFileToArchive(one, session);
    EXPECT_EQ(r.code, -3);
    EXPECT_EQ(r.message, QStringLiteral("File already exists in database \"") + one + u'"');
    r = addFileToArchive(root + QStringLiteral("/cut.mp3"), session);
    EXPECT_EQ(r.code, -4);
    EXPECT_EQ(r.message, QStringLiteral("Invalid File ") + root + QStringLiteral("/cut.mp3"));
    EXPECT_FALSE(r.reason.isEmpty());
    // This file does not exist either, yet the message is about the extension: that check comes
    // before the one for existence. Both give -1 and differ only in the message.
    r = addFileToArchive(root + QStringLiteral("/notes.txt"), session);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.message, QStringLiteral("Invalid file extension \"") + root + QStringLiteral("/notes.txt\""));
    r = addFileToArchive(root + QStringLiteral("/missing.mp3"), session);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.message, QStringLiteral("File not found \"") + root + QStringLiteral("/missing.mp3\""));
    EXPECT_EQ(rowCount(db), 1);
}

// A folder on a network share: a GVFS mount made of files (a mount table naming a folder of
// this machine as the GVFS mount point) stands for the share.
TEST_F(AddFilesTest, FilesOnANetworkShareGetTheComputerAndTheirWholeNetworkPath)
{
    const QString gvfs = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/gvfs");
    // The folder name carries the server and the share, from which //mediaserver and /mp3 are
    // expected below.
    const QString share = gvfs + QStringLiteral("/smb-share:server=mediaserver,share=mp3");
    QDir().mkpath(share + QStringLiteral("/dir"));
    QFile::copy(root + QStringLiteral("/Artist/Album/01 one.mp3"), share + QStringLiteral("/dir/a.mp3"));
    VolumeEnvironment env;
    env.mountInfoPath = tmp.filePath(QStringLiteral("mountinfo"));
    // One line in the format of the kernel's mountinfo; the type fuse.gvfsd-fuse marks the folder
    // as a GVFS mount point.
    writeFile(env.mountInfoPath, "40 1 0:52 / " + QFile::encodeName(gvfs) + " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n");
    const PresentVolumes network = listPresentVolumes(env);
    ASSERT_EQ(network.size(), 1);

    // The session gets the made-up volume list instead of the fixture's, which would place the
    // folder on a local disk.
    AddSession session(db, media, network);
    CountingProgress progress;
    ScanResult run;
    QString error;
    ASSERT_TRUE(
        kolvane::addFolder(share, Subfolders::Yes, masksOfFormats(int(AddFormat::Mp3)), session, progress, run, &error))
        << error.toStdString();
    EXPECT_EQ(run.counts.added, 1);
    ASSERT_FALSE(progress.media.isEmpty());
    EXPECT_EQ(progress.media.at(0).typeText, QStringLiteral("Remote"));
    EXPECT_EQ(progress.media.at(0).diskId, QStringLiteral("//mediaserver"));
    // The disk id names just the computer, while the stored path repeats it and goes on with
    // share, folder and file.
    const int id = findRow(db, QStringLiteral("//mediaserver/mp3/dir/a.mp3"), QStringLiteral("//mediaserver"));
    ASSERT_GT(id, 0);
    Statement s(db, QStringLiteral("SELECT * FROM maindata WHERE id = ?"));
    s.bind(1, id);
    ASSERT_TRUE(s.next());
    ArchiveRow row;
    readRowComplete(row, s);
    EXPECT_EQ(row.driveTypeNo, 4);
    EXPECT_TRUE(row.driveLabel.isEmpty());
    // The way back: the network path must lead to the local folder under the mount point again.
    EXPECT_EQ(fullPath(network, row.diskId, row.path), share + QStringLiteral("/dir/a.mp3"));
}
