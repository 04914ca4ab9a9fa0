// Renaming and organizing archived files: plans, the run, conflicts, undo and the journal.
#include "fileopsfixture.h"

#include "indexedsearch.h"

#include "archive/databaseerror.h"
#include "fileops/filemover.h"
#include "fileops/fileoperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Stands in for the user in a run: gives the same answer to each replace question and counts the
// questions. The count lets a test tell "answered no" from "never asked".
class AnswerUi : public FileOperationUi
{
public:
    explicit AnswerUi(ReplaceAnswer answer = ReplaceAnswer::No) : m_answer(answer) {}
    ReplaceAnswer askReplace(const PlannedFile &) override
    {
        ++asked;
        return m_answer;
    }
    int asked = 0;

private:
    ReplaceAnswer m_answer;
};

// The paths come from the keys of the hash map, so they are unique, and the size of the list is
// the number of files found.
QStringList filesBelow(const QString &folder)
{
    return hashesBelow(folder).keys();
}

} // namespace

TEST(Rename, RenamesByFormatKeepingFolderExtensionAndId)
{
    Library lib;
    // The upper-case extension is deliberate: a rename changes the name before it but must keep
    // the extension as written, which gives "Hello.MP3".
    const int hello = lib.add(QStringLiteral("m/x.MP3"), tagged(QStringLiteral("A"), QStringLiteral("Hello")));
    const int same = lib.add(QStringLiteral("m/y.mp3"), tagged(QStringLiteral("B"), QStringLiteral("Hello")));
    const int empty = lib.add(QStringLiteral("m/z.mp3"), tagged(QStringLiteral("C"), QString()));
    const int slash = lib.add(QStringLiteral("m/w.mp3"), tagged(QStringLiteral("D"), QStringLiteral("AC/DC")));
    const int dot = lib.add(QStringLiteral("m/v.mp3"), tagged(QStringLiteral("E"), QStringLiteral(".")));
    const QString before = lib.row(hello).path;

    // "%1" stands for the title, so the five rows ask for Hello, Hello, nothing, AC/DC and a
    // single dot. The plan keeps the order of the rows, which the indexes below rely on.
    const FilePlan plan = planRename(lib.rows({hello, same, empty, slash, dot}), QStringLiteral("%1"), lib.context());
    ASSERT_EQ(plan.files.size(), 5);
    EXPECT_EQ(plan.files.at(0).status, PlanStatus::Ready);
    // The first target is "Hello.MP3" and this one "Hello.mp3", so the clash is found without
    // regard to case.
    EXPECT_EQ(plan.files.at(1).status, PlanStatus::Conflict); // "Hello.mp3" is taken by the first file
    EXPECT_EQ(plan.files.at(2).status, PlanStatus::Skipped);
    // The slash in the title is not replaced in this plan. It would name a folder "AC", and a
    // rename must stay in its folder.
    EXPECT_EQ(plan.files.at(3).status, PlanStatus::Refused);
    EXPECT_EQ(plan.files.at(3).message, QStringLiteral("Couldn't rename file to: ") + lib.root + "/m/AC/DC.mp3");
    EXPECT_EQ(plan.files.at(4).status, PlanStatus::Refused); // "..mp3" would be hidden

    AnswerUi ui(ReplaceAnswer::YesToAll);
    // Though the plan holds a conflict and refused files, the run still carries out the entry that
    // is ready. YesToAll is the answer that would do harm if the conflict were put to the user.
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(ui.asked, 0); // two files of one run are never offered to replace each other
    EXPECT_TRUE(r.anyFailed());
    EXPECT_EQ(lib.pathOf(hello), lib.root + QStringLiteral("/m/Hello.MP3"));
    // pathOf() is the place on disk, while the row's path is the stored form, which can have
    // another prefix. The folder part of the stored path must survive the rename unchanged.
    EXPECT_EQ(lib.row(hello).path, before.left(before.lastIndexOf(u'/')) + QStringLiteral("/Hello.MP3"));
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(hello)));
    for (const int id : {same, empty, slash, dot})
        EXPECT_TRUE(QFileInfo::exists(lib.pathOf(id))) << id;
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/m/x.MP3")));
    // Still five files: nothing was overwritten by the conflict, and no extra name was left
    // behind.
    EXPECT_EQ(filesBelow(lib.root + QStringLiteral("/m")).size(), 5);
    // The text index follows the renamed row.
    EXPECT_EQ(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/hello.mp3")), QList<int>{hello});
    EXPECT_TRUE(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/x.mp3")).isEmpty());
}

TEST(Rename, FileAtItsTargetIsCountedNotReplacedAndCaseOnlyRenameWorks)
{
    Library lib;
    // Known contents, so that a rename of the file onto itself that emptied or replaced it would
    // show.
    const QByteArray content("precious");
    const int there = lib.add(QStringLiteral("Hello.mp3"), tagged(QStringLiteral("A"), QStringLiteral("Hello")),
                              content);
    const int lower = lib.add(QStringLiteral("world.mp3"), tagged(QStringLiteral("B"), QStringLiteral("World")));
    // The first file already has the name its title asks for. The second differs from its target
    // in one letter's case, which must not be taken for a clash with itself.
    const FilePlan plan = planRename(lib.rows({there, lower}), QStringLiteral("%1"), lib.context());
    EXPECT_EQ(plan.files.at(0).status, PlanStatus::AlreadyThere);
    EXPECT_TRUE(plan.files.at(1).caseOnly);
    AnswerUi ui(ReplaceAnswer::YesToAll);
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.alreadyThere, 1);
    EXPECT_EQ(r.done, 1);
    EXPECT_FALSE(r.anyFailed());
    EXPECT_EQ(readFile(lib.pathOf(there)), content);
    EXPECT_EQ(lib.pathOf(lower), lib.root + QStringLiteral("/World.mp3"));
    EXPECT_EQ(filesBelow(lib.root).size(), 2); // no temporary name left behind
}

TEST(Organize, TargetArchivedAsAnotherFileIsAConflictNeverADatabaseError)
{
    Library lib;
    const int mover = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("Fernando")));
    // Another row archived at the target, its file gone (the target itself is free on disk).
    const int ghost = lib.add(QStringLiteral("out/Abba/Abba - Fernando.mp3"),
                              tagged(QStringLiteral("X"), QStringLiteral("Y")));
    // Removes the file but leaves its row, so the disk shows a free target while the database
    // still has that path.
    QFile::remove(lib.pathOf(ghost));
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/out");
    o.names = NameChoice::ArtistTitle;

    const FilePlan plan = planOrganize(lib.rows({mover}), o, lib.context());
    // The clash is found in the plan, through the row. If it looked at the disk alone, the entry
    // would be ready and the clash would first show up when the row is updated.
    ASSERT_EQ(plan.files.at(0).status, PlanStatus::Conflict);
    EXPECT_EQ(plan.files.at(0).conflictRowId, ghost);
    AnswerUi no(ReplaceAnswer::No);
    FileRunResult r = performPlan(lib.db, plan, no);
    // Here the question is asked, because the target belongs to an earlier row and not to another
    // file of the same run. A no counts as declined, and the file stays where it was.
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(r.declined, 1);
    EXPECT_TRUE(QFileInfo::exists(lib.root + QStringLiteral("/in/a.mp3")));

    AnswerUi yes(ReplaceAnswer::Yes);
    // The plan is made afresh from the current rows. The declined run changed nothing, so it finds
    // the same conflict, this time answered with yes.
    r = performPlan(lib.db, planOrganize(lib.rows({mover}), o, lib.context()), yes);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(lib.pathOf(mover), lib.root + QStringLiteral("/out/Abba/Abba - Fernando.mp3"));
    // lib.row() gives a row with id 0 when there is none. The old row has to make way, or two rows
    // would have the same path.
    EXPECT_EQ(lib.row(ghost).id, 0); // the replaced file's row is gone
}

TEST(Organize, MovesIntoArtistAlbumTreeOrCopiesWithANewRow)
{
    Library lib;
    const int id = lib.add(QStringLiteral("old/x.mp3"),
                           tagged(QStringLiteral("Abba"), QStringLiteral("Fernando"), QStringLiteral("Arrival")));
    const QByteArray content = readFile(lib.pathOf(id));
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music/"); // a trailing "/" is no matter
    o.folders = FolderChoice::ArtistAlbum;
    o.names = NameChoice::ArtistTitle;
    // The copy comes first and is undone, after which the same options, switched to a move, run
    // against a free target.
    o.operation = FileOperation::Copy;

    AnswerUi ui;
    FileRunResult r = performPlan(lib.db, planOrganize(lib.rows({id}), o, lib.context()), ui);
    EXPECT_EQ(r.done, 1);
    // A copy adds a second row, and the original row still points to the old file.
    EXPECT_EQ(lib.rowCount(), 2);
    EXPECT_EQ(lib.pathOf(id), lib.root + QStringLiteral("/old/x.mp3"));
    const QString target = lib.root + QStringLiteral("/Music/Abba/Arrival/Abba - Fernando.mp3");
    EXPECT_EQ(readFile(target), content);
    // The copy's row is the newest, so it has the highest id. Result columns are counted from 0,
    // unlike bound values, which start at 1.
    Statement q(lib.db, QStringLiteral("SELECT max(id) FROM maindata"));
    ASSERT_TRUE(q.next());
    const ArchiveRow copy = lib.row(q.toInt(0));
    // The new row takes over the tags of the original, not just the path.
    EXPECT_EQ(copy.title, QStringLiteral("Fernando"));
    EXPECT_EQ(lib.pathOf(copy.id), target);

    // Undo of the copy: the copy and its row go, the folders it made too.
    r = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(lib.rowCount(), 1);
    // The base folder itself was created by the run, so undo removes it together with the artist
    // and album folders.
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/Music")));

    o.operation = FileOperation::Move;
    o.removeEmptyFolders = true;
    // The row kept its id through copy and undo, so it can be planned again by the same id; a move
    // then changes its path and adds no row.
    r = performPlan(lib.db, planOrganize(lib.rows({id}), o, lib.context()), ui);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(lib.pathOf(id), target);
    EXPECT_EQ(readFile(target), content);
    // The text index follows the moved row.
    EXPECT_EQ(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/abba - fernando.mp3")),
              QList<int>{id});
    EXPECT_TRUE(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("old/x.mp3")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/old"))); // left empty, removed
    // Cleaning up stops at a folder that still has contents: the root now holds Music.
    EXPECT_TRUE(QFileInfo::exists(lib.root));
}

TEST(Organize, RefusesBaseFoldersWithoutAVolumeOrNotAbsolute)
{
    Library lib;
    const int id = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("T")));
    OrganizeOptions o;
    // A relative base is refused for the plan as a whole, so the reason is in plan.error and not
    // in the status of a single file.
    o.base = QStringLiteral("relative/folder");
    FilePlan plan = planOrganize(lib.rows({id}), o, lib.context());
    EXPECT_EQ(plan.error, QStringLiteral("Please select a valid parent folder."));
    PlanContext noVolumes = lib.context();
    // With no volumes known, an absolute folder cannot be assigned to one, and a row could not be
    // given a volume identity. The message has to name the folder concerned.
    noVolumes.drives.clear();
    o.base = lib.root + QStringLiteral("/out");
    plan = planOrganize(lib.rows({id}), o, noVolumes);
    EXPECT_TRUE(plan.error.contains(lib.root + QStringLiteral("/out"))) << plan.error.toStdString();
    AnswerUi ui;
    // A plan with an error may be passed to performPlan: it reports a failure and leaves the file
    // in place.
    EXPECT_TRUE(performPlan(lib.db, plan, ui).anyFailed());
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(id)));
}

// A base folder on a network share: the moved rows get the share's identity, as adding gives it.
TEST(Organize, TargetOnANetworkShareGetsTheComputersIdentity)
{
    Library lib;
    const int id = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    // An ordinary folder inside the library plays the mounted share. It also lies below the
    // library's own volume, so the target must be matched to the deeper mount point.
    const QString mount = lib.root + QStringLiteral("/share");
    QDir().mkpath(mount);
    PresentVolume share;
    share.mountPoint = mount;
    share.diskId = QStringLiteral("//NAS");
    share.volume.mountPoint = mount;
    share.volume.sharePrefix = QStringLiteral("//NAS/music");
    share.volume.serial = share.diskId;
    share.volume.typeCode = DriveTypeRemote;
    // Must come before lib.context() is called below, so that the plan is made with the share
    // among its drives.
    lib.drives.append(share);
    OrganizeOptions o;
    o.base = mount + QStringLiteral("/sorted");
    AnswerUi ui;
    const FileRunResult r = performPlan(lib.db, planOrganize(lib.rows({id}), o, lib.context()), ui);
    ASSERT_EQ(r.done, 1) << r.messages.join(u'\n').toStdString();
    const ArchiveRow row = lib.row(id);
    EXPECT_EQ(row.diskId, QStringLiteral("//NAS"));
    // The mount point is exchanged for the share prefix: mount + "/sorted/Abba/a.mp3" becomes
    // "//NAS/music" + "/sorted/Abba/a.mp3".
    EXPECT_EQ(row.path, QStringLiteral("//NAS/music/sorted/Abba/a.mp3"));
    EXPECT_EQ(row.driveTypeNo, int(DriveTypeRemote));
    // The way back: from the stored share path and the drives, pathOf() has to arrive at the local
    // mount point again.
    EXPECT_EQ(lib.pathOf(id), mount + QStringLiteral("/sorted/Abba/a.mp3"));
    EXPECT_TRUE(QFileInfo::exists(mount + QStringLiteral("/sorted/Abba/a.mp3")));
}

// Hostile tag values: each file is placed inside the base folder under a visible name, or
// refused and left where it was; the plan (the dry run) touches nothing; undo restores everything.
TEST(Organize, HostileTagsStayInsideTheBaseAndUndoRestoresEverything)
{
    const QStringList hostile{QStringLiteral(".."),      QStringLiteral("."),       QStringLiteral("../x"),
                              QStringLiteral("/"),       QStringLiteral("AC/DC"),   QString(),
                              QString(300, u'n'),        QStringLiteral("a\tb\nc"), QStringLiteral(".hidden"),
                              QStringLiteral("dots..."), QStringLiteral("space  "), QStringLiteral("Normal")};
    // Each setting gets a new library, because the rows, files and journal of the first pass would
    // otherwise show up in the second.
    for (const bool repair : {true, false}) {
        Library lib;
        QList<int> ids;
        QMap<int, QString> oldPaths;
        int n = 0;
        // Twelve values as artist times twelve as title give 144 files, src/0.mp3 to src/143.mp3.
        // The artist also serves as album, so folder levels get the same odd values as file names.
        for (const QString &artist : hostile) {
            for (const QString &title : hostile) {
                const int id = lib.add(QStringLiteral("src/%1.mp3").arg(n++), tagged(artist, title, artist));
                ids << id;
                oldPaths.insert(id, lib.pathOf(id));
            }
        }
        // Maps each path to the hash of its contents. It is the reference for three checks:
        // planning changes nothing, the run keeps the contents, and undo brings back paths and
        // contents alike.
        const QMap<QString, QByteArray> before = hashesBelow(lib.root);
        OrganizeOptions o;
        o.base = lib.root + QStringLiteral("/base");
        o.folders = FolderChoice::ArtistAlbum;
        o.names = NameChoice::ArtistTitle;
        o.removeEmptyFolders = true;

        const FilePlan plan = planOrganize(lib.rows(ids), o, lib.context(repair));
        EXPECT_EQ(hashesBelow(lib.root), before); // planning touched nothing
        EXPECT_FALSE(QFileInfo::exists(o.base));
        for (const PlannedFile &f : plan.files) {
            // Only targets that the run might really use are checked. The target of a refused file
            // may well lie elsewhere, which can be the very reason for refusing it.
            if (f.status == PlanStatus::Ready || f.status == PlanStatus::Conflict) {
                EXPECT_TRUE(f.target.startsWith(o.base + u'/')) << f.target.toStdString();
            }
        }

        AnswerUi ui;
        const FileRunResult r = performPlan(lib.db, plan, ui);
        // Each of the 144 files must end up in exactly one of the four counts, so none is dropped
        // without a trace or counted twice.
        EXPECT_EQ(r.done + r.failed + r.declined + r.alreadyThere, int(ids.size()));
        EXPECT_GT(r.done, 0);
        // With repair most names can be made usable. Without it more files are refused, and the
        // test asks just for at least one success.
        if (repair) {
            EXPECT_GT(r.done, r.failed);
        }
        // Same contents, every row at an existing file, each file inside the base or untouched.
        const QMap<QString, QByteArray> after = hashesBelow(lib.root);
        // Compares the hashes without their paths, since the files have moved: a lost, doubled or
        // altered file makes the sorted lists differ.
        EXPECT_EQ(sortedValues(after), sortedValues(before));
        for (const int id : ids) {
            const QString p = lib.pathOf(id);
            EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
            if (p != oldPaths.value(id)) {
                ASSERT_TRUE(p.startsWith(o.base + u'/')) << p.toStdString();
                // The + 1 skips the slash after the base. Each remaining part, folder or file,
                // must be non-empty and visible.
                for (const QString &part : p.mid(o.base.size() + 1).split(u'/')) {
                    EXPECT_FALSE(part.isEmpty() || part.startsWith(u'.')) << p.toStdString();
                    // The limit counts bytes, not characters. The value of 300 letters would break
                    // it, so such a name must be shortened or its file refused.
                    EXPECT_LE(part.toUtf8().size(), 255);
                }
            }
        }
        // Looks at the files on disk instead of the rows, and so also finds a stray one that
        // belongs to no row, such as a leftover temporary file.
        for (const QString &file : after.keys())
            EXPECT_TRUE(file.startsWith(o.base + u'/') || file.startsWith(lib.root + QStringLiteral("/src/")))
                << file.toStdString();

        const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
        // Undo handles just the files the run really moved, so its count equals the run's and not
        // the 144 planned.
        EXPECT_EQ(undone.done, r.done);
        EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
        EXPECT_EQ(hashesBelow(lib.root), before);
        for (const int id : ids)
            EXPECT_EQ(lib.pathOf(id), oldPaths.value(id));
        EXPECT_FALSE(QFileInfo::exists(o.base)); // the folders it made are gone
        // A run that has been undone in full is no longer offered, so a second undo cannot apply
        // to it.
        EXPECT_FALSE(lastUndoableRun(lib.db).has_value());
    }
}

TEST(Undo, RefusesFilesChangedSinceAndMovesTheOthersBack)
{
    Library lib;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("One")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("Two")));
    AnswerUi ui;
    // "%0" is the artist and "%1" the title, which gives "A One.mp3" and "B Two.mp3".
    performPlan(lib.db, planRename(lib.rows({a, b}), QStringLiteral("%0 %1"), lib.context()), ui);
    const std::optional<UndoableRun> run = lastUndoableRun(lib.db);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->files, 2);
    EXPECT_EQ(run->operation, FileOperation::Rename);
    // Changes the second file after the run. It is closed before the undo, so the added bytes are
    // in the file when undo compares it.
    QFile f(lib.pathOf(b));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("changed");
    f.close();

    const FileRunResult r = undoLastRun(lib.db, lib.drives, ui);
    // A file that cannot be taken back does not stop the others: a.mp3 returns although b was
    // refused.
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.at(0).contains(lib.root + QStringLiteral("/B Two.mp3")));
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/a.mp3"));
    // For the refused file neither side moves: the row keeps naming the place where the changed
    // file lies.
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/B Two.mp3"));
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(b)));
}

// A run cut short between moving the files and updating their rows: the next start finds each
// file at its new place and sets its row there; a file never moved keeps its row.
TEST(Journal, ReconcilesRowsOfARunCutShort)
{
    Library lib;
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids << lib.add(QStringLiteral("f%1.mp3").arg(i), tagged(QStringLiteral("A"), QStringLiteral("T%1").arg(i)));
    AnswerUi ui;
    // The plan is kept beyond the run because its rows still hold the old paths, which are needed
    // below to turn the database back.
    const FilePlan plan = planRename(lib.rows(ids), QStringLiteral("%1"), lib.context());
    const FileRunResult r = performPlan(lib.db, plan, ui);
    ASSERT_EQ(r.done, 4);
    // Make the journal and the rows look as a kill after two renames leaves them; while the
    // run's owner (this process) still runs, the run is left alone.
    lib.db.exec(QStringLiteral("UPDATE FileOpEntry SET dState = 0"));
    lib.db.exec(QStringLiteral("UPDATE FileOpRun SET dState = 0"));
    // Without this check a second program start would "repair" a run that another process is still
    // carrying out.
    EXPECT_EQ(reconcileFileOperations(lib.db).done, 0);
    lib.db.exec(QStringLiteral("UPDATE FileOpRun SET dOwner = '999999999:1'")); // a process long gone
    // Puts all four rows back to their old paths, but moves only files 2 and 3 back. Files 0 and 1
    // are then at their targets with stale rows, and files 2 and 3 look as if they had never been
    // moved.
    for (int i = 0; i < 4; ++i) {
        const ArchiveRow &old = plan.files.at(i).row;
        Statement q(lib.db, QStringLiteral("UPDATE maindata SET dPath = ? WHERE id = ?"));
        q.bind(1, old.path).bind(2, old.id);
        q.exec();
        if (i >= 2) {
            // renameFile returns 0 on success. Its arguments are swapped here, from target to
            // source, and Replace::No makes it fail rather than overwrite.
            ASSERT_EQ(renameFile(plan.files.at(i).target, plan.files.at(i).source, Replace::No), 0);
        }
    }
    const FileRunResult fixed = reconcileFileOperations(lib.db);
    // All four entries count as settled, including the two whose files never moved and whose rows
    // were already right.
    EXPECT_EQ(fixed.done, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(QFileInfo::exists(lib.pathOf(ids.at(i))));
        EXPECT_EQ(lib.pathOf(ids.at(i)), i < 2 ? plan.files.at(i).target : plan.files.at(i).source);
    }
    // The run can be undone: the two files that moved go back.
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    // The journal must now know which files moved. Taking back four would fail for files 2 and 3,
    // which are no longer at their targets.
    EXPECT_EQ(undone.done, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lib.pathOf(ids.at(i)), plan.files.at(i).source);
    EXPECT_EQ(reconcileFileOperations(lib.db).done, 0); // nothing left in flight
}

namespace {

// A volume of the given file-system type mounted (as the plan sees it) on a folder of the library.
void addVolume(Library &lib, const QString &mount, const QString &fsType, const QString &diskId)
{
    QDir().mkpath(mount);
    PresentVolume v;
    v.mountPoint = mount;
    v.diskId = diskId;
    v.volume.mountPoint = mount;
    v.volume.fsType = fsType;
    v.volume.serial = diskId;
    v.volume.typeCode = DriveTypeRemovable;
    lib.drives.append(v);
}

} // namespace

// Chains (1 -> 2 while 2 -> 3) and cycles (a <-> b, x -> y -> z -> x) of renames: each target is
// left by another file of the run before it is taken; nothing is asked, nothing replaced.
TEST(Rename, ChainsAndCyclesOfTargetsLeftByTheRunWork)
{
    Library lib;
    struct File {
        QString name;
        QString title; // the new name
    };
    const File files[] = {{"1.mp3", "2"}, {"2.mp3", "3"}, {"a.mp3", "b"}, {"b.mp3", "a"},
                          {"x.mp3", "y"}, {"y.mp3", "z"}, {"z.mp3", "x"}};
    QList<int> ids;
    QMap<int, QByteArray> content;
    for (const File &f : files) {
        const int id = lib.add(QStringLiteral("m/") + f.name, tagged(QStringLiteral("A"), f.title));
        ids << id;
        content.insert(id, readFile(lib.pathOf(id)));
    }
    const FilePlan plan = planRename(lib.rows(ids), QStringLiteral("%1"), lib.context(false));
    for (const PlannedFile &f : plan.files)
        EXPECT_EQ(f.status, PlanStatus::Ready) << f.target.toStdString() << ": " << f.message.toStdString();
    AnswerUi ui(ReplaceAnswer::YesToAll);
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(ui.asked, 0);
    EXPECT_EQ(r.done, 7) << r.messages.join(u'\n').toStdString();
    EXPECT_FALSE(r.anyFailed()) << r.messages.join(u'\n').toStdString();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString expected = lib.root + QStringLiteral("/m/") + files[i].title + QStringLiteral(".mp3");
        EXPECT_EQ(lib.pathOf(ids.at(i)), expected);
        EXPECT_EQ(readFile(expected), content.value(ids.at(i))) << expected.toStdString();
    }
    EXPECT_EQ(filesBelow(lib.root + QStringLiteral("/m")).size(), 7); // no temporary name left
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/m/1.mp3")));

    // Undo takes every file back to its old name.
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString old = lib.root + QStringLiteral("/m/") + files[i].name;
        EXPECT_EQ(lib.pathOf(ids.at(i)), old);
        EXPECT_EQ(readFile(old), content.value(ids.at(i))) << old.toStdString();
    }
}

// A rename never replaces a file that stays: its target exists and nothing of the run leaves it.
TEST(Rename, NeverReplacesAFileTheRunDoesNotMove)
{
    Library lib;
    const int a = lib.add(QStringLiteral("1.mp3"), tagged(QStringLiteral("A"), QStringLiteral("2")));
    const int b = lib.add(QStringLiteral("2.mp3"), tagged(QStringLiteral("B"), QStringLiteral("Two")),
                          QByteArray("stays"));
    AnswerUi ui(ReplaceAnswer::YesToAll);
    const FileRunResult r = performPlan(lib.db, planRename(lib.rows({a}), QStringLiteral("%1"), lib.context()), ui);
    EXPECT_EQ(ui.asked, 0);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Couldn't rename file to: ") + lib.root + "/2.mp3"});
    EXPECT_EQ(readFile(lib.pathOf(b)), QByteArray("stays"));
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/1.mp3"));
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(a)));
}

// Moving a tree again: a target that another moved file leaves is no conflict, and the replace
// question never names it.
TEST(Organize, TargetLeftByAnotherMovedFileIsNotOfferedForReplacing)
{
    Library lib;
    const int a = lib.add(QStringLiteral("out/A.mp3"), tagged(QStringLiteral("X"), QStringLiteral("B")));
    const int b = lib.add(QStringLiteral("out/B.mp3"), tagged(QStringLiteral("X"), QStringLiteral("C")));
    const QByteArray ca = readFile(lib.pathOf(a));
    const QByteArray cb = readFile(lib.pathOf(b));
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/out");
    o.folders = FolderChoice::Skip;
    o.names = NameChoice::Title;
    const FilePlan plan = planOrganize(lib.rows({a, b}), o, lib.context());
    EXPECT_EQ(plan.files.at(0).status, PlanStatus::Ready) << plan.files.at(0).message.toStdString();
    AnswerUi ui(ReplaceAnswer::Yes);
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(ui.asked, 0);
    EXPECT_EQ(r.done, 2) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.rowCount(), 2);
    EXPECT_EQ(readFile(lib.pathOf(a)), ca);
    EXPECT_EQ(readFile(lib.pathOf(b)), cb);
    EXPECT_EQ(lib.pathOf(a), o.base + QStringLiteral("/B.mp3"));
    EXPECT_EQ(lib.pathOf(b), o.base + QStringLiteral("/C.mp3"));
}

// Under the default settings (repair off) names with dots are placed, not refused: trailing dots
// stay on a Linux file system and go on FAT; leading dots go everywhere. A refused folder says
// what was wrong.
TEST(Organize, NamesWithDotsArePlacedUnderTheDefaultSettings)
{
    Library lib;
    addVolume(lib, lib.root + QStringLiteral("/usb"), QStringLiteral("vfat"), QStringLiteral("ABCD1234"));
    const int rem = lib.add(QStringLiteral("in/1.mp3"), tagged(QStringLiteral("R.E.M."), QStringLiteral("Drive"),
                                                               QStringLiteral("Automatic for the People.")));
    const int metal = lib.add(QStringLiteral("in/2.mp3"), tagged(QStringLiteral("Metallica"), QStringLiteral("One"),
                                                                 QStringLiteral("...And Justice for All")));
    const int empty = lib.add(QStringLiteral("in/3.mp3"), tagged(QString(), QStringLiteral("Nameless")));
    const int who = lib.add(QStringLiteral("in/4.mp3"),
                            tagged(QStringLiteral("The Who"), QStringLiteral("Who?"), QStringLiteral("Tommy")));
    struct Case {
        QString base;
        QString remFolder;
        QString metalFolder;
    };
    const Case cases[] = {
        {lib.root + QStringLiteral("/ext"), QStringLiteral("/R.E.M./Automatic for the People."),
         QStringLiteral("/Metallica/And Justice for All")},
        {lib.root + QStringLiteral("/usb/Music"), QStringLiteral("/R.E.M/Automatic for the People"),
         QStringLiteral("/Metallica/And Justice for All")},
    };
    for (const Case &c : cases) {
        OrganizeOptions o;
        o.base = c.base;
        o.folders = FolderChoice::ArtistAlbum;
        o.names = NameChoice::Title;
        const FilePlan plan = planOrganize(lib.rows({rem, metal, empty, who}), o, lib.context(false));
        ASSERT_EQ(plan.files.size(), 4);
        EXPECT_EQ(plan.files.at(0).status, PlanStatus::Ready) << plan.files.at(0).message.toStdString();
        EXPECT_EQ(plan.files.at(0).target, c.base + c.remFolder + QStringLiteral("/Drive.mp3"));
        EXPECT_EQ(plan.files.at(1).status, PlanStatus::Ready) << plan.files.at(1).message.toStdString();
        EXPECT_EQ(plan.files.at(1).target, c.base + c.metalFolder + QStringLiteral("/One.mp3"));
        EXPECT_TRUE(plan.files.at(1).repairs.contains(QStringLiteral("leading dots removed")));
        EXPECT_EQ(plan.files.at(2).status, PlanStatus::Refused);
        EXPECT_EQ(plan.files.at(2).message,
                  QStringLiteral("Couldn't create folder for ") + lib.root + QStringLiteral("/in/3.mp3: empty artist"));
        EXPECT_EQ(plan.files.at(3).message, QStringLiteral("Illegal filename Who?.mp3: illegal characters"));
    }
}

// On a medium that folds letter case, "Abba" and "ABBA" are one folder, spelled as on disk (the
// existing folder's spelling, else the first planned one), and the rows record that spelling.
TEST(Organize, NamesDifferingInCaseOnlyAreOneFolderOnMediaThatFoldCase)
{
    for (const bool folderExists : {false, true}) {
        Library lib;
        addVolume(lib, lib.root + QStringLiteral("/usb"), QStringLiteral("vfat"), QStringLiteral("ABCD1234"));
        const QString base = lib.root + QStringLiteral("/usb/Music");
        if (folderExists)
            QDir().mkpath(base + QStringLiteral("/aBBa"));
        const int a = lib.add(QStringLiteral("in/1.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
        const int b = lib.add(QStringLiteral("in/2.mp3"), tagged(QStringLiteral("ABBA"), QStringLiteral("Waterloo")));
        OrganizeOptions o;
        o.base = base;
        o.names = NameChoice::Title;
        AnswerUi ui;
        const FileRunResult r = performPlan(lib.db, planOrganize(lib.rows({a, b}), o, lib.context()), ui);
        EXPECT_EQ(r.done, 2) << r.messages.join(u'\n').toStdString();
        const QString folder = base + (folderExists ? QStringLiteral("/aBBa") : QStringLiteral("/Abba"));
        EXPECT_EQ(lib.pathOf(a), folder + QStringLiteral("/SOS.mp3"));
        EXPECT_EQ(lib.pathOf(b), folder + QStringLiteral("/Waterloo.mp3"));
        EXPECT_EQ(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        EXPECT_EQ(lib.row(b).path,
                  QStringLiteral("/Music") + folder.mid(base.size()) + QStringLiteral("/Waterloo.mp3"));
    }
    // The base folder typed in another case is spelled as on disk too.
    {
        Library lib;
        addVolume(lib, lib.root + QStringLiteral("/usb"), QStringLiteral("vfat"), QStringLiteral("ABCD1234"));
        QDir().mkpath(lib.root + QStringLiteral("/usb/Music"));
        const int a = lib.add(QStringLiteral("in/1.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
        OrganizeOptions o;
        o.base = lib.root + QStringLiteral("/usb/MUSIC/new");
        const FilePlan plan = planOrganize(lib.rows({a}), o, lib.context());
        EXPECT_EQ(plan.files.at(0).target, lib.root + QStringLiteral("/usb/Music/new/Abba/1.mp3"));
        EXPECT_EQ(plan.files.at(0).targetPath, QStringLiteral("/Music/new/Abba/1.mp3"));
    }
    // On a file system that keeps case they are two folders.
    Library lib;
    const int a = lib.add(QStringLiteral("in/1.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    const int b = lib.add(QStringLiteral("in/2.mp3"), tagged(QStringLiteral("ABBA"), QStringLiteral("Waterloo")));
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/out");
    const FilePlan plan = planOrganize(lib.rows({a, b}), o, lib.context());
    EXPECT_EQ(plan.files.at(1).target, o.base + QStringLiteral("/ABBA/2.mp3"));
}

// A stop after a cycle has begun (its first file at a temporary name) still closes the cycle, so
// no file is left under a temporary name; files not begun stay as they are.
TEST(Rename, StopDuringACycleClosesTheCycleFirst)
{
    Library lib;
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("b")));
    const int c = lib.add(QStringLiteral("m/c.mp3"), tagged(QStringLiteral("A"), QStringLiteral("d")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    const QByteArray ca = readFile(lib.pathOf(a));
    const QByteArray cb = readFile(lib.pathOf(b));
    class StopUi : public FileOperationUi
    {
    public:
        bool step(qsizetype done, qsizetype, const QString &, const QString &) override { return done < 1; }
    } ui;
    const FileRunResult r = performPlan(lib.db, planRename(lib.rows({a, c, b}), QStringLiteral("%1"), lib.context()),
                                        ui);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/m/b.mp3"));
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(lib.pathOf(c), lib.root + QStringLiteral("/m/c.mp3"));
    EXPECT_EQ(readFile(lib.pathOf(a)), ca);
    EXPECT_EQ(readFile(lib.pathOf(b)), cb);
    EXPECT_EQ(filesBelow(lib.root + QStringLiteral("/m")).size(), 3);
}

// A file that the run never moves (a second file aiming at the same name) does not make the
// files whose targets it would leave fail: they are reported as the plan says.
TEST(Rename, ChainOntoAFileThatStaysIsNotPlannedAsReady)
{
    Library lib;
    const int zero = lib.add(QStringLiteral("m/0.mp3"), tagged(QStringLiteral("A"), QStringLiteral("T")));
    const int t = lib.add(QStringLiteral("m/T.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("T")));
    const FilePlan plan = planRename(lib.rows({zero, t, a}), QStringLiteral("%1"), lib.context());
    qsizetype ready = 0;
    for (const PlannedFile &f : plan.files)
        ready += f.status == PlanStatus::Ready ? 1 : 0;
    AnswerUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    // What the plan offers as ready is what the run does.
    EXPECT_EQ(r.done, ready) << r.messages.join(u'\n').toStdString();
    for (const int id : {zero, t, a})
        EXPECT_TRUE(QFileInfo::exists(lib.pathOf(id))) << id;
}

// A cycle whose other file cannot move puts its first file back under its old name; the run
// keeps no entry for the temporary name, so undo takes back the rest and nothing is left to undo.
TEST(Rename, CycleThatCannotCloseLeavesNoEntryForItsTemporaryName)
{
    Library lib;
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("b")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    const int c = lib.add(QStringLiteral("m/c.mp3"), tagged(QStringLiteral("A"), QStringLiteral("d")));
    const FilePlan plan = planRename(lib.rows({a, b, c}), QStringLiteral("%1"), lib.context());
    // b cannot be renamed (immutable: root and a file system with the flag only).
    const QByteArray bPath = QFile::encodeName(lib.pathOf(b));
    const int fd = ::open(bPath.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0
        || (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a file immutable here";
    }
    AnswerUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(r.done, 1) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/m/a.mp3"));
    EXPECT_TRUE(QFileInfo::exists(lib.root + QStringLiteral("/m/a.mp3")));
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.pathOf(c), lib.root + QStringLiteral("/m/c.mp3"));
    EXPECT_FALSE(lastUndoableRun(lib.db).has_value());
}

// A cycle in the top folder of a volume: the paths the journal records, the temporary name's
// included, are plain paths below the mount point, and undo takes both files back.
TEST(Rename, CycleInTheTopFolderOfAVolumeRecordsPlainPaths)
{
    Library lib;
    addVolume(lib, lib.root + QStringLiteral("/m"), QStringLiteral("ext4"), QStringLiteral("VOL-TOP"));
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("b")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    ASSERT_EQ(lib.row(a).path, QStringLiteral("/a.mp3"));
    AnswerUi ui;
    const FileRunResult r = performPlan(lib.db, planRename(lib.rows({a, b}), QStringLiteral("%1"), lib.context()), ui);
    ASSERT_EQ(r.done, 2) << r.messages.join(u'\n').toStdString();
    Statement q(lib.db, QStringLiteral("SELECT dOldPath, dNewPath, dOldFullPath, dNewFullPath FROM FileOpEntry"));
    int entries = 0;
    while (q.next()) {
        ++entries;
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(q.toText(column).contains(QStringLiteral("//"))) << q.toText(column).toStdString();
    }
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(lib.row(a).path, QStringLiteral("/b.mp3"));
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.row(a).path, QStringLiteral("/a.mp3"));
    EXPECT_EQ(lib.row(b).path, QStringLiteral("/b.mp3"));
}

// Undo of a run with a cycle (a <-> b) and a plain rename: files are offered and counted, not
// journal entries, though the file that broke the cycle has two.
TEST(Rename, UndoOfACycleCountsFiles)
{
    Library lib;
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("b")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    const int c = lib.add(QStringLiteral("m/c.mp3"), tagged(QStringLiteral("A"), QStringLiteral("d")));
    AnswerUi ui;
    const FileRunResult r = performPlan(lib.db, planRename(lib.rows({a, b, c}), QStringLiteral("%1"), lib.context()),
                                        ui);
    ASSERT_EQ(r.done, 3) << r.messages.join(u'\n').toStdString();
    const std::optional<UndoableRun> run = lastUndoableRun(lib.db);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->files, 3);
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(undone.done, 3) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(undone.actions.size(), 3);
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/m/a.mp3"));
}

// An undo stopped once a cycle has begun going back still closes it: no file is left under a
// temporary name, and the files not begun stay as they are.
TEST(Rename, StoppedUndoClosesTheCycleItBegan)
{
    Library lib;
    const int c = lib.add(QStringLiteral("m/c.mp3"), tagged(QStringLiteral("A"), QStringLiteral("d")));
    const int a = lib.add(QStringLiteral("m/a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("b")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("A"), QStringLiteral("a")));
    const QByteArray ca = readFile(lib.pathOf(a));
    const QByteArray cb = readFile(lib.pathOf(b));
    AnswerUi answers;
    ASSERT_EQ(performPlan(lib.db, planRename(lib.rows({c, a, b}), QStringLiteral("%1"), lib.context()), answers).done,
              3);
    class StopUi : public FileOperationUi
    {
    public:
        bool step(qsizetype done, qsizetype, const QString &, const QString &) override { return done < 1; }
    } ui;
    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_TRUE(undone.stopped);
    EXPECT_EQ(undone.done, 2) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/m/b.mp3"));
    EXPECT_EQ(lib.pathOf(c), lib.root + QStringLiteral("/m/d.mp3"));
    EXPECT_EQ(readFile(lib.pathOf(a)), ca);
    EXPECT_EQ(readFile(lib.pathOf(b)), cb);
    EXPECT_EQ(filesBelow(lib.root + QStringLiteral("/m")).size(), 3);
}

// A planning its caller stops (a cancel while a large range is planned) refuses the whole plan:
// performing it touches no file and no row.
TEST(Plan, StoppedPlanningRefusesTheWholeRun)
{
    Library lib;
    QList<int> ids;
    for (const char *name : {"a", "b", "c"})
        ids << lib.add(QStringLiteral("in/%1.mp3").arg(QLatin1String(name)),
                       tagged(QStringLiteral("Abba"), QString::fromLatin1(name)));
    const QMap<QString, QByteArray> before = hashesBelow(lib.root);
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/out");
    for (const bool organize : {false, true}) {
        SCOPED_TRACE(organize);
        PlanContext context = lib.context();
        int asked = 0;
        context.keepGoing = [&asked] { return ++asked < 2; };
        const FilePlan plan = organize ? planOrganize(lib.rows(ids), o, context)
                                       : planRename(lib.rows(ids), QStringLiteral("%1 x"), context);
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(plan.files.isEmpty());
        EXPECT_EQ(plan.error, QStringLiteral("Organizing stopped "));
        AnswerUi ui;
        const FileRunResult r = performPlan(lib.db, plan, ui);
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(r.messages, QStringList{QStringLiteral("Organizing stopped ")});
        EXPECT_EQ(hashesBelow(lib.root), before);
        EXPECT_EQ(lib.pathOf(ids.at(0)), lib.root + QStringLiteral("/in/a.mp3"));
    }
}
