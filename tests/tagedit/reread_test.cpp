#include "tageditfixture.h"

#include "indexedsearch.h"

#include "archive/recordaccess.h"
#include "tagedit/reread.h"

#include <utime.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class RecordingProgress : public RereadProgress
{
public:
    QStringList lines;
    qint64 maximum = -1;
    qint64 cancelAt = -1;
    qint64 position = 0;
    void setMaximum(qint64 m) override { maximum = m; }
    void setPosition(qint64 p) override { position = p; }
    void addMessage(const QString &line, const QString &) override { lines.append(line); }
    bool isCancelled() const override { return cancelAt >= 0 && position >= cancelAt; }
};

// Sets a file's modification time a day later, as an edit by another program would.
void touchLater(const QString &path)
{
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    struct utimbuf times {
        st.st_atime, st.st_mtime + 86400
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

class RereadTest : public TagEditFixture
{
};

// A re-read row is the row adding the same file gives: the stream values of WAV and Monkey's
// Audio files and the titles that only an APE tag holds included.
TEST_F(RereadTest, ARereadRowEqualsTheAddedRowInEveryColumn)
{
    addLibrary();
    const QMap<int, QVariantMap> added = allRows();
    // Spoil every value a re-read must restore.
    db.exec(QStringLiteral("update maindata set dTitle = 'stale', dArtist = '', dYear = 0, dTrack = 0, dLength = 0, "
                           "dMPEGBitrate = 0, dMPEGFrequency = 0, dChannelMode = 0, dMPEGVersion = 0, dMPEGLayer = 0, "
                           "dMPEGFrames = 0, dMPEGEmphasis = 0, dMPEGEncoder = '', dComposer = '', dFileSize = 0, "
                           "dFileDate = null, dFileModified = null"));
    RecordingProgress progress;
    const RereadResult r = rereadTags(db, media, volumes, {}, progress);
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(r.reread, 5);
    EXPECT_FALSE(r.anyFailed());
    EXPECT_TRUE(progress.lines.isEmpty()) << progress.lines.join(QLatin1Char('\n')).toStdString();
    const QMap<int, QVariantMap> reread = allRows();
    ASSERT_EQ(reread.keys(), added.keys());
    for (const int id : added.keys()) {
        for (auto it = added[id].cbegin(); it != added[id].cend(); ++it)
            EXPECT_EQ(reread[id].value(it.key()), it.value())
                << "row " << id << " (" << added[id].value(QStringLiteral("dPath")).toString().toStdString()
                << ") column " << it.key().toStdString();
    }
    EXPECT_EQ(text(idOf(apeMp3), QStringLiteral("dTitle")), QStringLiteral("Only in APE"));
    EXPECT_NE(text(idOf(wav), QStringLiteral("dLength")), QStringLiteral("0"));
}

TEST_F(RereadTest, ChangedOnlyReadsTheFilesChangedSinceTheyWereRead)
{
    addLibrary();
    RecordingProgress quiet;
    RereadOptions changedOnly;
    changedOnly.changedOnly = true;
    RereadResult r = rereadTags(db, media, volumes, changedOnly, quiet);
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(r.unchanged, 5);
    EXPECT_EQ(r.reread, 0);

    // Another program retags one file.
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Retagged elsewhere")}));
    touchLater(mp3);
    r = rereadTags(db, media, volumes, changedOnly, quiet);
    EXPECT_EQ(r.reread, 1);
    EXPECT_EQ(r.unchanged, 4);
    EXPECT_EQ(text(idOf(mp3), QStringLiteral("dTitle")), QStringLiteral("Retagged elsewhere"));
    // The text index follows the re-read row.
    EXPECT_EQ(idsContaining(db, QStringLiteral("Title"), QStringLiteral("retagged")), QList<int>{idOf(mp3)});
    EXPECT_TRUE(idsContaining(db, QStringLiteral("Title"), QStringLiteral("one")).isEmpty());

    // A tagger that keeps the file's modification time (and its size): the status-change time,
    // which no program can set back, still shows the edit.
    const RunResult kept =
        python(QStringLiteral(
                   "import os, sys\nfrom mutagen.id3 import ID3, TIT2\np = sys.argv[1]\nst = os.stat(p)\n"
                   "t = ID3(p)\nt.add(TIT2(encoding=3, text='Kept time'))\nt.save()\n"
                   "os.utime(p, ns=(st.st_atime_ns, st.st_mtime_ns))\n"
                   "after = os.stat(p)\n"
                   "sys.exit(0 if (after.st_mtime_ns, after.st_size) == (st.st_mtime_ns, st.st_size) else 3)"),
               {mp3});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    r = rereadTags(db, media, volumes, changedOnly, quiet);
    EXPECT_EQ(r.reread, 1);
    EXPECT_EQ(r.unchanged, 4);
    EXPECT_EQ(text(idOf(mp3), QStringLiteral("dTitle")), QStringLiteral("Kept time"));

    // Rows of archives from before the modification time or the status-change time was kept are
    // read once.
    for (const char *column : {"dFileModified", "dFileChanged"}) {
        SCOPED_TRACE(column);
        db.exec(QStringLiteral("update maindata set %1 = null").arg(QLatin1String(column)));
        r = rereadTags(db, media, volumes, changedOnly, quiet);
        EXPECT_EQ(r.reread, 5);
        r = rereadTags(db, media, volumes, changedOnly, quiet);
        EXPECT_EQ(r.unchanged, 5);
    }
}

TEST_F(RereadTest, AbsentUnreadableAndFilteredRowsAndCancel)
{
    addLibrary();
    // A row on a medium that is not present, and a file that is no longer audio.
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dFormat, dTitle) "
                           "values ('/Music/away.mp3', 'DEADBEEF', 2, 'Away')"));
    writeFile(ogg, QByteArray(5000, 'x'));
    RecordingProgress progress;
    RereadResult r = rereadTags(db, media, volumes, {}, progress);
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(r.notAccessible, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.reread, 4);
    EXPECT_TRUE(progress.lines.contains(QStringLiteral("File not accessible: /Music/away.mp3")));
    EXPECT_TRUE(progress.lines.contains(QStringLiteral("Couldn't read file: ") + ogg));
    EXPECT_EQ(text(idOf(ogg), QStringLiteral("dTitle")), QStringLiteral("Two")); // the row stays as it was

    // Only the rows below a path.
    RereadOptions only;
    only.paths = {monkey, root + QStringLiteral("/no such folder")};
    r = rereadTags(db, media, volumes, only, progress);
    EXPECT_EQ(r.rows, 1);

    // Cancelled after the first row: the rest is not read.
    db.exec(QStringLiteral("update maindata set dTitle = 'stale'"));
    RecordingProgress cancelling;
    cancelling.cancelAt = 1;
    r = rereadTags(db, media, volumes, {}, cancelling);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rows, 1);
    Statement q(db, QStringLiteral("select count(*) from maindata where dTitle = 'stale'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), 5);
}

// Files are read and rows stored many at a time: over more rows than one batch, messages keep
// the order of the rows, a cancel keeps exactly the rows visited before it, and only rows whose
// values differ from the file's are written.
TEST_F(RereadTest, ManyRowsKeepTheirOrderCancelAndUnchangedRowsAreNotWritten)
{
    const QString many = root + QStringLiteral("/many \u00e9t\u00e9");
    ASSERT_TRUE(QDir().mkpath(many));
    const auto addCopies = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(QFile::copy(mp3, many + QStringLiteral("/%1.mp3").arg(i, 3, 10, QLatin1Char('0'))));
        ScanResult run;
        AddProgress adding;
        AddSession session(db, media, drives);
        ASSERT_TRUE(
            kolvane::addFolder(many, Subfolders::No, masksOfFormats(int(AddFormat::All)), session, adding, run));
        ASSERT_EQ(run.counts.added, to - from);
    };
    addCopies(0, 100);
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dFormat) "
                           "values ('/Music/away.mp3', 'DEADBEEF', 2)"));
    addCopies(100, 200);
    const QString broken = many + QStringLiteral("/150.mp3");
    writeFile(broken, QByteArray(5000, 'x'));

    // Counts the rows each run writes.
    db.exec(QStringLiteral("create table written (id integer); create trigger count_written after update "
                           "on maindata begin insert into written values (new.id); end"));
    const auto written = [&] {
        Statement q(db, QStringLiteral("select count(distinct id) from written"));
        const int n = q.next() ? q.toInt(0) : -1;
        q.reset();
        db.exec(QStringLiteral("delete from written"));
        return n;
    };

    RecordingProgress progress;
    RereadResult r = rereadTags(db, media, volumes, {}, progress);
    EXPECT_EQ(r.rows, 201);
    EXPECT_EQ(r.reread, 199);
    EXPECT_EQ(progress.lines, QStringList({QStringLiteral("File not accessible: /Music/away.mp3"),
                                           QStringLiteral("Couldn't read file: ") + broken}));
    EXPECT_EQ(progress.position, 201);
    EXPECT_EQ(written(), 0); // every file is as it was added

    // Rows spoilt in a few columns are written again, and only they.
    db.exec(QStringLiteral("update maindata set dTitle = 'stale' where id % 10 = 0"));
    db.exec(QStringLiteral("update maindata set dFileChanged = null where id % 10 = 5"));
    Statement spoilt(db, QStringLiteral("select count(*) from maindata where (id % 10 = 0 or id % 10 = 5) and "
                                        "dDriveSerialNumber <> 'DEADBEEF' and dPath not like '%/150.mp3'"));
    ASSERT_TRUE(spoilt.next());
    const int spoiltRows = spoilt.toInt(0);
    spoilt.reset();
    written();
    r = rereadTags(db, media, volumes, {}, progress);
    EXPECT_EQ(written(), spoiltRows);
    Statement stale(db, QStringLiteral("select count(*) from maindata where (dTitle = 'stale' or dFileChanged is null) "
                                       "and dDriveSerialNumber <> 'DEADBEEF' and dPath not like '%/150.mp3'"));
    ASSERT_TRUE(stale.next());
    EXPECT_EQ(stale.toInt(0), 0);
    stale.reset();

    // Cancelled at the 130th row: the rows before it are stored, none after it.
    db.exec(QStringLiteral("update maindata set dTitle = 'stale'"));
    RecordingProgress cancelling;
    cancelling.cancelAt = 130;
    r = rereadTags(db, media, volumes, {}, cancelling);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rows, 130);
    Statement firstStale(db, QStringLiteral("select min(id), count(*) from maindata where dTitle = 'stale' and "
                                            "dDriveSerialNumber <> 'DEADBEEF'"));
    ASSERT_TRUE(firstStale.next());
    Statement ids(db, QStringLiteral("select id from maindata order by id limit 1 offset 130"));
    ASSERT_TRUE(ids.next());
    EXPECT_EQ(firstStale.toInt(0), ids.toInt(0));
    EXPECT_EQ(firstStale.toInt(1), 201 - 130); // the rows after the 130th

    // The files are as they were read (the broken one changed after it was added).
    RereadOptions changedOnly;
    changedOnly.changedOnly = true;
    r = rereadTags(db, media, volumes, changedOnly, progress);
    EXPECT_EQ(r.unchanged, 199);
    EXPECT_EQ(r.notAccessible, 1);
    EXPECT_EQ(r.failed, 1);

    // A row the archive refuses to update keeps its old values; every other row is stored.
    const QString refused = many + QStringLiteral("/020.mp3");
    const int refusedId = idOf(refused);
    db.exec(QStringLiteral("update maindata set dTitle = 'stale'"));
    db.exec(QStringLiteral("create trigger refuse before update on maindata when new.id = %1 "
                           "begin select raise(abort, 'refused'); end")
                .arg(refusedId));
    RecordingProgress refusing;
    r = rereadTags(db, media, volumes, {}, refusing);
    EXPECT_EQ(r.failed, 2); // the broken file and the refused row
    EXPECT_TRUE(refusing.lines.contains(QStringLiteral("Couldn't update the archive row of ") + refused))
        << refusing.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(text(refusedId, QStringLiteral("dTitle")), QStringLiteral("stale"));
    Statement restored(db, QStringLiteral("select count(*) from maindata where dTitle = 'stale'"));
    ASSERT_TRUE(restored.next());
    EXPECT_EQ(restored.toInt(0), 3); // the refused row, the broken file and the absent one
}

// A text longer than its column is cut like adding cuts it; the file keeps the whole text.
TEST_F(RereadTest, LongTextsAreCutInTheRowAndWholeInTheFile)
{
    addLibrary();
    const QString longTitle = QString(300, QLatin1Char('t'));
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=") + longTitle}));
    RecordingProgress progress;
    rereadTags(db, media, volumes, {}, progress);
    EXPECT_EQ(text(idOf(mp3), QStringLiteral("dTitle")), longTitle.left(media.widths.title));
    const RunResult m = python(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\n"
                                              "sys.stdout.write(str(ID3(sys.argv[1])['TIT2']))"),
                               {mp3});
    EXPECT_EQ(QString::fromUtf8(m.out), longTitle);
}
