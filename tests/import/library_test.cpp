// The library that bench/make_library.py writes, added to an archive: every row holds what the
// script wrote into the file's tags, and adding it again adds nothing.
#include "import/addfiles.h"

#include "../media/mediatools.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "indexedsearch.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Both tests share this state: makeLibraryAndArchive fills `library` and opens `db`, and each
// AddSession then takes `db`, `media` and `drives`. Members are destroyed in reverse order, so the
// connection goes before `tmp` removes the directory that holds its database file.
class GeneratedLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here, like a failed ASSERT below, keeps the test body from running at all.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(tmp.isValid());
        // The temporary directory is resolved first and the name appended afterwards, because
        // canonicalFilePath returns an empty string for a path that does not exist yet.
        library = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/library");
    }

    // Writes a library of `files` files and opens a new archive.
    void makeLibraryAndArchive(int files)
    {
        const RunResult made = runProgram(QStringLiteral("/usr/bin/python3"),
                                          {QDir::cleanPath(dataPath(QStringLiteral("../../bench/make_library.py"))),
                                           QStringLiteral("--count"), QString::number(files), library});
        // A failed ASSERT only leaves this helper, not the test that called it, so each caller
        // checks HasFatalFailure before it goes on.
        ASSERT_EQ(made.exitCode, 0) << made.err.constData();
        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        options.path = tmp.filePath(QStringLiteral("kolvane.db"));
        // The widths come from the opened archive and reach each session through `media`, so the
        // archive has to be opened before a session is made.
        media.widths = openArchive(db, options, ui).widths;
    }

    QTemporaryDir tmp;
    QString library;
    Connection db;
    MediaRowContext media;
    const PresentVolumes drives = listPresentVolumes();
};

} // namespace

TEST_F(GeneratedLibrary, EveryRowHoldsWhatTheScriptWrote)
{
    makeLibraryAndArchive(60);
    ASSERT_FALSE(HasFatalFailure());
    {
        // The block ends this session before the rows are read back and before the second session
        // starts on the same connection.
        AddSession session(db, media, drives);
        AddProgress progress;
        ScanResult run;
        ASSERT_TRUE(addFolder(library, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run));
        EXPECT_EQ(run.counts.found, 60);
        EXPECT_EQ(run.counts.added, 60);
        EXPECT_EQ(run.counts.invalid, 0);
    }

    const QStringList lines =
        QString::fromUtf8(readFile(library + QStringLiteral("/manifest.tsv"))).split(u'\n', Qt::SkipEmptyParts);
    // One heading line and 60 file lines; mid(1) below skips the heading.
    ASSERT_EQ(lines.size(), 61);
    const PathMedium medium = mediumOfPath(drives, library);
    for (const QString &line : lines.mid(1)) {
        // Empty fields are kept here, so a file without tags still splits into 9 fields and the
        // positions below hold.
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 9) << line.toStdString();
        // A medium path of "/" is replaced by nothing, or the joined path would start with two
        // slashes: "/" and "a/b.mp3" give "/a/b.mp3".
        const QString stored = (medium.storedPath == QLatin1String("/") ? QString() : medium.storedPath) + u'/'
                               + f.at(0);
        const int id = findRow(db, stored, medium.diskId);
        ASSERT_GT(id, 0) << stored.toStdString();
        Statement s(db, QStringLiteral("SELECT * FROM maindata WHERE id = ?"));
        s.bind(1, id);
        ASSERT_TRUE(s.next());
        ArchiveRow row;
        readRowComplete(row, s);
        const QString kind = f.at(1);
        EXPECT_EQ(row.title, f.at(3)) << line.toStdString();
        EXPECT_EQ(row.artist, f.at(4)) << line.toStdString();
        EXPECT_EQ(row.album, f.at(5)) << line.toStdString();
        // Ogg Vorbis rows do not take the date comment.
        EXPECT_EQ(row.year, kind == QLatin1String("ogg") ? 0 : f.at(6).toInt()) << line.toStdString();
        EXPECT_EQ(row.track, f.at(7).toInt()) << line.toStdString();
        EXPECT_EQ(row.genre, f.at(8)) << line.toStdString();
        // Every kind other than ogg and wav, cbr included, is expected as format 2.
        EXPECT_EQ(row.format, kind == QLatin1String("ogg") ? 11 : kind == QLatin1String("wav") ? 5 : 2);
        if (kind == QLatin1String("cbr")) {
            EXPECT_EQ(row.mpegBitRate, 128);
        }
        EXPECT_EQ(row.diskId, medium.diskId);
        EXPECT_GT(row.length, 0.9);
    }

    // Again: nothing new.
    AddSession session(db, media, drives);
    AddProgress progress;
    ScanResult again;
    // The same folder and masks as in the first pass, so all 60 files have to move from the added
    // count to the existing count.
    ASSERT_TRUE(addFolder(library, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, again));
    EXPECT_EQ(again.counts.added, 0);
    EXPECT_EQ(again.counts.existing, 60);
}

TEST_F(GeneratedLibrary, AddedToANewArchiveItsSearchIndexIsBuiltAlongside)
{
    const int files = int(textindex::kRowsIndexedAtCommit) + 100; // more than a commit indexes itself
    makeLibraryAndArchive(files);
    ASSERT_FALSE(HasFatalFailure());
    {
        AddSession session(db, media, drives);
        // The request comes before the files are added and the install after them, both within the
        // life of this one session.
        session.buildTextIndexAlongside();
        AddProgress progress;
        ScanResult run;
        ASSERT_TRUE(addFolder(library, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run));
        EXPECT_EQ(run.counts.added, files);
        EXPECT_TRUE(session.installTextIndex());
    }
    Statement queued(db, QStringLiteral("SELECT count(*) FROM maindata_text_pending"));
    ASSERT_TRUE(queued.next());
    // With the index installed, no row may be left in the pending table.
    EXPECT_EQ(queued.toInt(0), 0);

    // Every file with a title is found by it, from the index.
    const QStringList lines =
        QString::fromUtf8(readFile(library + QStringLiteral("/manifest.tsv"))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), files + 1);
    const PathMedium medium = mediumOfPath(drives, library);
    int titled = 0;
    for (const QString &line : lines.mid(1)) {
        const QStringList f = line.split(u'\t');
        if (f.at(3).isEmpty())
            continue; // a WAV file without tags
        ++titled;
        const QString stored = (medium.storedPath == QLatin1String("/") ? QString() : medium.storedPath) + u'/'
                               + f.at(0);
        const int id = findRow(db, stored, medium.diskId);
        // The title is searched in upper case, so the match must ignore case. The list must hold
        // exactly this one id, which also requires that no other row contains the title.
        ASSERT_EQ(test::idsContaining(db, QStringLiteral("Title"), f.at(3).toUpper()), QList<int>{id})
            << line.toStdString();
    }
    // Guards the loop above, which would pass without testing anything if the manifest had no
    // titles.
    EXPECT_GT(titled, files / 2);
}
