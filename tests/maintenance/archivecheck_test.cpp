/*
 * Checks the archive's clean-up: which rows are offered for removal, what the user is asked, and
 * what is deleted, kept or only reported. CheckFixture fills an archive with rows for a present
 * file, a deleted one and several absent media, and its media() describes which volumes and
 * computers count as available. The tests pass both to runArchiveCheck, with a scripted UI that
 * answers its questions, or call the finding and deleting functions directly. A rule running
 * through them is that a row goes only when its file or medium is known to be gone and the
 * question was answered with yes. The last test repeats the search in a child process without
 * root's rights.
 */
#include "../fileops/fileopsfixture.h"

#include "collections/collectionstore.h"
#include "maintenance/archivecheck.h"
#include "volumes/filelocation.h"

#include <algorithm>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Answers the questions from a script and keeps the lines; cancels after `cancelAfter` files.
class ScriptedCheckUi : public ArchiveCheckUi
{
public:
    bool confirmRemoval(Removal kind, const QString &question, const VolumeRowCounts &volumes) override
    {
        asked << question;
        askedKinds << kind;
        askedVolumes << volumes;
        // Answers are used up in the order of the questions. With none left the answer is no, so
        // an unexpected question deletes nothing.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void addLine(const QString &line) override { lines << line; }
    void advance(qint64 position, qint64) override { checked = position; }
    // `checked` follows the position last given to advance(), so the cancel takes effect after
    // that many files. A negative `cancelAfter` never cancels.
    bool isCancelled() const override { return cancelAfter >= 0 && checked >= cancelAfter; }

    QList<bool> answers;
    QStringList asked;
    QList<Removal> askedKinds;
    QList<VolumeRowCounts> askedVolumes;
    QStringList lines;
    qint64 checked = 0;
    qint64 cancelAfter = -1;
};

// Rows on media that are not here, as the archive keeps them.
int addAbsent(Connection &db, const QString &path, const QString &diskId, const QString &label, int driveType)
{
    // Only a row is written, no file: the medium's fields are set by hand to make it belong to a
    // volume or computer that is not there.
    ArchiveRow r = tagged(QStringLiteral("Away"), path);
    r.path = path;
    r.diskId = diskId;
    r.driveLabel = label;
    r.driveTypeNo = driveType;
    return appendRow(db, r);
}

// One row for each case the check has to tell apart, with the ids kept so that a test can ask
// afterwards which rows survived.
struct CheckFixture {
    Library lib;
    int present = 0, gone = 0, stick = 0, oldDisk = 0, oldDisk2 = 0, nas = 0, home = 0;
    qint32 party = 0;

    CheckFixture()
    {
        present = lib.add(QStringLiteral("here.mp3"), tagged(QStringLiteral("A"), QStringLiteral("Here")));
        gone = lib.add(QStringLiteral("gone.mp3"), tagged(QStringLiteral("A"), QStringLiteral("Gone")));
        // The file is removed but its row stays, which makes it missing on a volume that is
        // present.
        QFile::remove(lib.pathOf(gone));
        stick = addAbsent(lib.db, QStringLiteral("/Music/stick.mp3"), QStringLiteral("DEADBEEF"),
                          QStringLiteral("STICK"), DriveTypeRemovable);
        // This row and the next share a disk id, so they must be reported as one volume with 2
        // rows.
        oldDisk = addAbsent(lib.db, QStringLiteral("/old1.mp3"), QStringLiteral("0BADF00D"), QStringLiteral("OLD"),
                            DriveTypeFixed);
        oldDisk2 = addAbsent(lib.db, QStringLiteral("/old2.mp3"), QStringLiteral("0BADF00D"), QStringLiteral("OLD"),
                             DriveTypeFixed);
        nas = addAbsent(lib.db, QStringLiteral("//NAS/music/a.mp3"), QStringLiteral("//NAS"), QString(),
                        DriveTypeRemote);
        // This computer is listed as reachable in media(), unlike NAS, but no share of it is
        // mounted.
        home = addAbsent(lib.db, QStringLiteral("//HOME/music/b.mp3"), QStringLiteral("//HOME"), QString(),
                         DriveTypeRemote);
        party = createCollection(lib.db, QStringLiteral("Party"), CollectionKind::Ordered);
        // One row that can be deleted, one on an absent drive and one that stays, so the count of
        // removed memberships shows whose were dropped.
        addToCollection(lib.db, party, {gone, oldDisk, present});
    }

    CheckMedia media()
    {
        CheckMedia m;
        for (const PresentVolume &v : lib.drives)
            m.presentDiskIds << v.diskId;
        // Lower case on purpose, while the row says "//HOME": the two must match whatever their
        // case.
        m.reachableComputers << QStringLiteral("home");
        const MountedVolumes mounted = mountedVolumesOf(lib.drives);
        // The mounted volumes are captured by value, because the function outlives this call in
        // the returned CheckMedia.
        m.locate = [mounted](const QString &diskId, const QString &label, const QString &stored) {
            return locateArchivedFile(mounted, {}, diskId, label, stored);
        };
        return m;
    }

    // Asks the database directly, so the result does not rest on what the check says it deleted.
    bool exists(int id)
    {
        Statement q(lib.db, QStringLiteral("SELECT 1 FROM maindata WHERE id = ?"));
        q.bind(1, id);
        return q.next();
    }
};

} // namespace

TEST(ArchiveCheckTest, EachCheckAsksWithItsVolumesAndDeletesOnlyOnYes)
{
    CheckFixture f;
    ScriptedCheckUi ui;
    // No to the fixed drives, yes to the computers and to the missing files.
    ui.answers = {false, true, true};
    // The three flags turn on the checks in the order of the questions: absent fixed drives,
    // unreachable computers, missing files.
    const CheckOutcome out = runArchiveCheck(f.lib.db, f.media(), {true, true, true}, ui);

    ASSERT_EQ(ui.asked.size(), 3);
    // Each question names the rows' files.
    EXPECT_EQ(ui.asked[0], QStringLiteral("Delete 2 invalid file references in the database?\n\n/old1.mp3\n/old2.mp3"));
    ASSERT_EQ(ui.askedVolumes[0].size(), 1);
    EXPECT_EQ(ui.askedVolumes[0][0].diskId, QStringLiteral("0BADF00D"));
    EXPECT_EQ(ui.askedVolumes[0][0].label, QStringLiteral("OLD"));
    // The two old files are counted together under their common disk id.
    EXPECT_EQ(ui.askedVolumes[0][0].rows, 2);
    EXPECT_TRUE(ui.asked[1].endsWith(QStringLiteral("Delete 1 record in the database?\n\n//NAS/music/a.mp3")))
        << ui.asked[1].toStdString();
    ASSERT_EQ(ui.askedVolumes[1].size(), 1);
    EXPECT_EQ(ui.askedVolumes[1][0].diskId, QStringLiteral("//NAS"));
    // The path starts with the temporary directory, which differs from run to run, so only the
    // start and the end of the text are compared.
    EXPECT_TRUE(ui.asked[2].startsWith(QStringLiteral("Delete 1 record in the database?\n\n/")))
        << ui.asked[2].toStdString();
    EXPECT_TRUE(ui.asked[2].endsWith(QStringLiteral("/gone.mp3")));
    EXPECT_EQ(ui.askedKinds[2], ArchiveCheckUi::Removal::MissingFiles);

    // Declined: the fixed-drive rows stay. The absent stick is never touched; the reachable
    // computer's row stays (its share is not mounted: unavailable, not missing).
    EXPECT_TRUE(f.exists(f.oldDisk));
    EXPECT_TRUE(f.exists(f.oldDisk2));
    EXPECT_TRUE(f.exists(f.stick));
    EXPECT_TRUE(f.exists(f.home));
    EXPECT_TRUE(f.exists(f.present));
    EXPECT_FALSE(f.exists(f.nas));
    EXPECT_FALSE(f.exists(f.gone));
    EXPECT_TRUE(out.changed);
    // The NAS row and the missing file; the two fixed-drive rows were declined.
    EXPECT_EQ(out.deleted, 2);
    // The membership of the deleted row goes; the declined row's stays.
    EXPECT_EQ(out.membershipsRemoved, 1);

    // A declined question leaves no "deleted" line: "2 records found" is followed at once by the
    // next heading. Only the start is compared here, since the later lines are tested one by one.
    const QStringList expectedStart{QStringLiteral("References to files where fixed drives no longer exists:"),
                                    QStringLiteral("2 records found"),
                                    QStringLiteral("Files seated on a network where the computer referenced is "
                                                   "not accessible:"),
                                    QStringLiteral("1 record found"),
                                    QStringLiteral("1 record deleted"),
                                    QStringLiteral("References to files no longer existing:"),
                                    QStringLiteral("1 record found")};
    EXPECT_EQ(ui.lines.mid(0, expectedStart.size()), expectedStart);
    const QString all = ui.lines.join(QLatin1Char('\n'));
    // The stick, the two rows of the old disk and the HOME row: 1 + 2 + 1 = 4. The NAS row is no
    // longer among them, because the computer check deleted it before the files were looked at.
    EXPECT_TRUE(all.contains(QStringLiteral("unavailable, not checked): 4"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("STICK (DEADBEEF): 1 file"))) << all.toStdString();
    EXPECT_EQ(ui.lines.last(), QStringLiteral("Removed invalid collection references: 1"));
}

TEST(ArchiveCheckTest, VolumeLinesCountFilesInTheRightNumber)
{
    // Without a label the disk id stands alone; with one it moves into brackets behind the label.
    // Several volumes are joined by a line break, with none after the last.
    const struct {
        VolumeRowCounts counts;
        const char *lines;
    } cases[] = {
        {{{QStringLiteral("E52E5EB3"), QString(), 1}}, "E52E5EB3: 1 file"},
        {{{QStringLiteral("E52E5EB3"), QStringLiteral("STICK"), 2}}, "STICK (E52E5EB3): 2 files"},
        {{{QStringLiteral("A"), QString(), 7}, {QStringLiteral("B"), QString(), 1}}, "A: 7 files\nB: 1 file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(volumeCountLines(c.counts), QLatin1String(c.lines));
}

TEST(ArchiveCheckTest, MissingFilesAreOnlyThoseOfPresentMedia)
{
    CheckFixture f;
    MaintenanceProgress quiet;
    const MissingFilesResult r = findMissingFiles(f.lib.db, f.media(), quiet);
    ASSERT_EQ(r.missing.size(), 1);
    EXPECT_EQ(r.missing[0].id, f.gone);
    EXPECT_EQ(r.missing[0].path, f.lib.root + QStringLiteral("/gone.mp3"));
    // Only "here.mp3" and "gone.mp3" lie on a present volume. Rows on other media are not looked
    // up as files, so they do not count as tested.
    EXPECT_EQ(r.tested, 2);
    QStringList unavailable;
    for (const VolumeRowCount &c : r.unavailable)
        unavailable << QStringLiteral("%1=%2").arg(c.diskId).arg(c.rows);
    // Sorted so that the comparison does not depend on the order in which the volumes are
    // returned.
    unavailable.sort();
    EXPECT_EQ(unavailable, (QStringList{QStringLiteral("//HOME=1"), QStringLiteral("//NAS=1"),
                                        QStringLiteral("0BADF00D=2"), QStringLiteral("DEADBEEF=1")}));
}

TEST(ArchiveCheckTest, WithoutPresentDrivesEveryFixedRowCountsAndUnreachableAreAllComputers)
{
    CheckFixture f;
    // With no drive present, no fixed row can be excused, so the sum over the volumes must equal
    // the number of fixed rows in the table.
    const VolumeRowCounts fixed = countRowsOfAbsentFixedDrives(f.lib.db, {});
    qint64 n = 0;
    for (const VolumeRowCount &c : fixed)
        n += c.rows;
    // The fixture's own files sit on a volume that may be fixed or not: count them as the archive has them.
    Statement q(f.lib.db, QStringLiteral("SELECT count(*) FROM maindata WHERE dDriveType = 3"));
    q.next();
    EXPECT_EQ(n, q.toInt64(0));
    // The two old-disk rows are there in any case; the fixture's own two add to them if the test
    // directory is on a fixed drive.
    EXPECT_GE(n, 2);
    const VolumeRowCounts computers = countRowsOfUnreachableComputers(f.lib.db, {});
    // NAS and HOME, one entry for each computer.
    EXPECT_EQ(computers.size(), 2);
    // Computer names match whatever their case.
    EXPECT_EQ(countRowsOfUnreachableComputers(f.lib.db, {QStringLiteral("nas"), QStringLiteral("HOME")}).size(), 0);
}

TEST(ArchiveCheckTest, CancelledFileCheckReportsAndDeletesNothing)
{
    CheckFixture f;
    ScriptedCheckUi ui;
    // Every answer would be yes, so if a question were asked after the cancel, the missing row
    // would be deleted and the last expectation would fail.
    ui.answers = {true, true, true};
    ui.cancelAfter = 1;
    const CheckOutcome out = runArchiveCheck(f.lib.db, f.media(), {false, false, true}, ui);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.changed);
    EXPECT_TRUE(ui.asked.isEmpty());
    // Not even the heading or a partial count is shown, since an unfinished check could give a
    // wrong picture.
    EXPECT_TRUE(ui.lines.isEmpty());
    EXPECT_TRUE(f.exists(f.gone));
}

TEST(ArchiveCheckTest, ManyRowsAreDeletedInBatchesAndOrphanMembersGo)
{
    Library lib;
    QList<qint32> ids;
    for (int i = 0; i < 120; ++i)
        ids << addAbsent(lib.db, QStringLiteral("/f%1.mp3").arg(i), QStringLiteral("12345678"), QString(),
                         DriveTypeRemovable);
    // Same disk id as the 120 rows but not in the list, so it shows that deletion goes by row id
    // and not by volume.
    const int keep = addAbsent(lib.db, QStringLiteral("/keep.mp3"), QStringLiteral("12345678"), QString(), 2);
    const qint32 c = createCollection(lib.db, QStringLiteral("C"), CollectionKind::Ordered);
    // Members from the start, the middle and the end of the list, so that rows from different
    // batches leave orphans, plus one whose row stays.
    addToCollection(lib.db, c, {ids[0], ids[119], keep, ids[60]});
    // The result is the total over all batches, not the count of the last one.
    EXPECT_EQ(deleteRowsById(lib.db, ids), 120);
    EXPECT_EQ(lib.rowCount(), 1);
    EXPECT_EQ(removeOrphanMemberships(lib.db), 3);
    // A second run finds nothing, so the first removed every orphan and left the kept row's
    // membership alone.
    EXPECT_EQ(removeOrphanMemberships(lib.db), 0);
}

namespace {

// Rewrites a row's stored path (the file name part) to `name`.
void renameRow(Library &lib, int id, const QString &name)
{
    // Cuts the old name off the end and appends the new one. For "/m/long.mp3", 11 characters with
    // a name of 8, the first 3 are kept, giving "/m/" and then `name`. Only the row changes; the
    // file on disk keeps its name.
    Statement q(lib.db, QStringLiteral("UPDATE maindata SET dPath = substr(dPath, 1, length(dPath) - "
                                       "length(?1)) || ?2 WHERE id = ?3"));
    // The old name is read through the row's current path, so it has to be fetched before the
    // update runs.
    q.bind(1, QFileInfo(lib.pathOf(id)).fileName());
    q.bind(2, name);
    q.bind(3, id);
    q.exec();
}

} // namespace

// Only "nothing there" makes a file missing: a path that cannot be looked at (a link loop, a name
// too long, no permission, a dead mount) is not checked, and its row stays whatever the answers.
TEST(ArchiveCheckTest, APathThatCannotBeTestedIsNotCheckedAndNeverRemoved)
{
    CheckFixture f;
    // These three files are added while their paths are still good, so their rows are ordinary
    // ones; the paths are broken only afterwards.
    const int inLoop = f.lib.add(QStringLiteral("loop/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("Loop")));
    const int longName = f.lib.add(QStringLiteral("long.mp3"), tagged(QStringLiteral("A"), QStringLiteral("Long")));
    const int underFile = f.lib.add(QStringLiteral("dir/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("B")));
    // A folder that became a link to itself: ELOOP.
    ASSERT_TRUE(QDir(f.lib.root + QStringLiteral("/loop")).removeRecursively());
    // Resolving the link leads back to the link itself, so the lookup of "loop/a.mp3" fails
    // without telling whether the file exists.
    ASSERT_TRUE(QFile::link(f.lib.root + QStringLiteral("/loop"), f.lib.root + QStringLiteral("/loop")));
    // A name longer than any file system allows: ENAMETOOLONG.
    renameRow(f.lib, longName, QString(300, u'n') + QStringLiteral(".mp3"));
    // A folder that became a file: ENOTDIR, nothing can be there.
    ASSERT_TRUE(QDir(f.lib.root + QStringLiteral("/dir")).removeRecursively());
    writeFile(f.lib.root + QStringLiteral("/dir"), "a file");

    MaintenanceProgress quiet;
    const MissingFilesResult r = findMissingFiles(f.lib.db, f.media(), quiet);
    QList<qint32> missing;
    for (const MissingFile &m : r.missing)
        missing << m.id;
    std::sort(missing.begin(), missing.end());
    // The file under "dir" counts as missing although its lookup fails with an error other than
    // "not found": nothing can exist below a plain file.
    EXPECT_EQ(missing, (QList<qint32>{f.gone, underFile}));
    struct Expected {
        int id;
        const char *reason;
    };
    const Expected expected[] = {{inLoop, "Too many levels of symbolic links"}, {longName, "File name too long"}};
    ASSERT_EQ(r.unchecked.size(), 2);
    for (const Expected &e : expected) {
        // Searched by id, since the order of the unchecked files is not part of what is tested.
        const auto it = std::find_if(r.unchecked.begin(), r.unchecked.end(),
                                     [&](const UncheckedFile &u) { return u.id == e.id; });
        // Fatal, because the next line reads through the iterator and may not do so at the end of
        // the list.
        ASSERT_NE(it, r.unchecked.end()) << e.reason;
        EXPECT_EQ(it->reason, QString::fromLatin1(e.reason));
    }
    // The two unchecked files are left out of this count.
    EXPECT_EQ(r.tested, 3); // here, gone, dir/b

    ScriptedCheckUi ui;
    // One answer is enough: files that could not be checked lead to no question of their own, only
    // to lines in the report.
    ui.answers = {true};
    runArchiveCheck(f.lib.db, f.media(), {false, false, true}, ui);
    ASSERT_EQ(ui.asked.size(), 1);
    // The two records are "gone.mp3" and "dir/b.mp3".
    EXPECT_TRUE(ui.asked[0].startsWith(QStringLiteral("Delete 2 records in the database?\n\n")))
        << ui.asked[0].toStdString();
    EXPECT_TRUE(ui.asked[0].contains(f.lib.pathOf(f.gone)));
    EXPECT_TRUE(f.exists(inLoop));
    EXPECT_TRUE(f.exists(longName));
    EXPECT_FALSE(f.exists(underFile));
    EXPECT_FALSE(f.exists(f.gone));
    const QString all = ui.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Files that could not be checked (kept in the archive): 2")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(f.lib.root
                             + QStringLiteral("/loop/a.mp3: not checked (Too many levels of symbolic "
                                              "links)")))
        << all.toStdString();
}

// A folder the user may not enter (EACCES): the check runs as another user in a child process,
// since the tests run as root, whom no permission stops.
TEST(ArchiveCheckTest, AFolderWithoutPermissionIsNotChecked)
{
    CheckFixture f;
    const int locked = f.lib.add(QStringLiteral("locked/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("L")));
    // The library may be entered and its archive read by everyone; the folder by nobody.
    ASSERT_EQ(::chmod(QFile::encodeName(f.lib.root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f.lib.root + QStringLiteral("/locked")).constData(), 0), 0);
    // Another user needs the execute bit on every folder above the library to get to it. If one
    // lacks it, the failure would come from that folder and not from "locked", so the test is
    // skipped. The root directory itself ends the loop unchecked.
    for (QString dir = QFileInfo(f.lib.root).absolutePath(); dir != QLatin1String("/");
         dir = QFileInfo(dir).absolutePath()) {
        struct stat st {
        };
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << "another user cannot reach " << dir.toStdString();
    }
    // Built before the fork, so the child starts with a finished copy.
    const CheckMedia media = f.media();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child reports only through this text: a failed expectation there would not reach the
        // parent's test results.
        QByteArray report;
        // As root, the child changes its group and then its user, in that order, since the group
        // cannot be changed once root is given up. If that works, or if the tests do not run as
        // root, the next branch does the search; geteuid is asked again there to confirm that the
        // rights are really gone.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            report = "skip: cannot become nobody";
        } else if (::geteuid() != 0) {
            MaintenanceProgress quiet;
            const MissingFilesResult r = findMissingFiles(f.lib.db, media, quiet);
            for (const MissingFile &m : r.missing)
                report += "missing " + QByteArray::number(m.id) + '\n';
            // The reason is passed on as text, so the parent can tell a permission error from
            // other failures.
            for (const UncheckedFile &u : r.unchecked)
                report += "unchecked " + QByteArray::number(u.id) + ' ' + u.reason.toUtf8() + '\n';
        } else {
            report = "skip: still root";
        }
        (void)!::write(pipeFds[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    char buffer[4096];
    // Ends when the child has exited and the parent's own write end is closed; with that end still
    // open the read would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    ::chmod(QFile::encodeName(f.lib.root + QStringLiteral("/locked")).constData(), 0700);
    // The prefix separates "could not be tried" from a real result; mid(6) removes its six
    // characters and leaves the reason.
    if (report.startsWith("skip: "))
        GTEST_SKIP() << report.mid(6).toStdString();
    // The whole text is compared, so an additional missing or unchecked row fails the test too.
    // The locked file must appear as unchecked and not as missing.
    EXPECT_EQ(report, "missing " + QByteArray::number(f.gone) + "\nunchecked " + QByteArray::number(locked)
                          + " Permission denied\n");
}
