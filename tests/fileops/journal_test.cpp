// The journal of file operations: which run undo takes, undo refused or cut short, runs that
// moved nothing, how much of the journal is kept, and the volumes a run writes onto.
#include "fileopsfixture.h"

#include "indexedsearch.h"

#include "archive/knownvolumes.h"
#include "archive/transaction.h"
#include "fileops/filemover.h"
#include "fileops/fileoperations.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class AnswerUi : public FileOperationUi
{
public:
    explicit AnswerUi(ReplaceAnswer answer = ReplaceAnswer::No) : m_answer(answer) {}
    ReplaceAnswer askReplace(const PlannedFile &) override { return m_answer; }

private:
    ReplaceAnswer m_answer;
};

int countOf(Connection &db, const QString &sql)
{
    Statement q(db, sql);
    return q.next() ? q.toInt(0) : -1;
}

QList<int> fourFiles(Library &lib)
{
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids << lib.add(QStringLiteral("f%1.mp3").arg(i),
                       tagged(QStringLiteral("A%1").arg(i), QStringLiteral("T%1").arg(i)));
    return ids;
}

// The rows' paths, one a line.
std::string pathsOf(Library &lib, const QList<int> &ids)
{
    QStringList out;
    for (const int id : ids)
        out << lib.pathOf(id);
    return out.join(u'\n').toStdString();
}

// Undoes the last run in a child process that is killed with SIGKILL before its `killAt`-th file.
void undoKilled(Library &lib, int killAt)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        Connection db;
        db.open(lib.db.path());
        class KillUi : public FileOperationUi
        {
        public:
            explicit KillUi(int at) : m_at(at) {}
            bool step(qsizetype done, qsizetype, const QString &, const QString &) override
            {
                if (done == m_at)
                    ::raise(SIGKILL);
                return true;
            }

        private:
            int m_at;
        } ui(killAt);
        undoLastRun(db, lib.drives, ui);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

} // namespace

// An undo refused because the volume is not present leaves the run to undo once it is back.
TEST(Undo, RefusedForAnAbsentVolumeStaysPossible)
{
    Library lib;
    const QList<int> ids = fourFiles(lib);
    const std::string before = pathsOf(lib, ids);
    AnswerUi ui;
    ASSERT_EQ(performPlan(lib.db, planRename(lib.rows(ids), QStringLiteral("%1"), lib.context()), ui).done, 4);

    const FileRunResult refused = undoLastRun(lib.db, PresentVolumes{}, ui);
    EXPECT_EQ(refused.done, 0);
    EXPECT_EQ(refused.failed, 4);
    ASSERT_FALSE(refused.messages.isEmpty());
    EXPECT_TRUE(refused.messages.at(0).startsWith(QStringLiteral("Insert volume ")))
        << refused.messages.at(0).toStdString();
    ASSERT_TRUE(lastUndoableRun(lib.db).has_value());
    EXPECT_EQ(lastUndoableRun(lib.db)->files, 4);

    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(undone.done, 4) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(pathsOf(lib, ids), before);
    EXPECT_FALSE(lastUndoableRun(lib.db).has_value());
}

// An undo killed midway is taken up again by the next undo (not an older run), which brings the
// rest back; then the older run is undone in its turn.
TEST(Undo, KilledMidwayIsResumedBeforeOlderRuns)
{
    Library lib;
    const QList<int> ids = fourFiles(lib);
    const std::string original = pathsOf(lib, ids);
    AnswerUi ui;
    ASSERT_EQ(performPlan(lib.db, planRename(lib.rows(ids), QStringLiteral("%1"), lib.context()), ui).done, 4);
    const std::string first = pathsOf(lib, ids);
    ASSERT_EQ(performPlan(lib.db, planRename(lib.rows(ids), QStringLiteral("%0 %1"), lib.context()), ui).done, 4);
    const int second = lastUndoableRun(lib.db)->runId;

    undoKilled(lib, 2);
    const FileRunResult fixed = reconcileFileOperations(lib.db);
    EXPECT_EQ(fixed.failed, 0) << fixed.messages.join(u'\n').toStdString();
    ASSERT_TRUE(lastUndoableRun(lib.db).has_value());
    EXPECT_EQ(lastUndoableRun(lib.db)->runId, second);
    EXPECT_EQ(lastUndoableRun(lib.db)->files, 2);

    FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(undone.done, 2) << undone.messages.join(u'\n').toStdString();
    EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(pathsOf(lib, ids), first);
    undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(undone.done, 4) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(pathsOf(lib, ids), original);
    for (const int id : ids)
        EXPECT_TRUE(QFileInfo::exists(lib.pathOf(id))) << lib.pathOf(id).toStdString();
}

// A run in which nothing moved (every conflict declined, a base folder that cannot be made) is
// not recorded: undo still takes the run before it.
TEST(Undo, RunThatMovedNothingIsNotRecorded)
{
    Library lib;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("One")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("Two")));
    AnswerUi ui;
    ASSERT_EQ(performPlan(lib.db, planRename(lib.rows({a}), QStringLiteral("%0 %1"), lib.context()), ui).done, 1);
    const int first = lastUndoableRun(lib.db)->runId;
    lib.add(QStringLiteral("in the way.mp3"), tagged(QStringLiteral("X"), QStringLiteral("Y")));
    QFile blocker(lib.root + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        const char *what;
        FilePlan plan;
    };
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/blocker/Music"); // below a file: cannot be made
    const QList<Case> cases{
        {"declined conflict", planRename(lib.rows({b}), QStringLiteral("in the way"), lib.context())},
        {"base folder below a file", planOrganize(lib.rows({b}), o, lib.context())},
    };
    for (const Case &c : cases) {
        const FileRunResult r = performPlan(lib.db, c.plan, ui);
        EXPECT_EQ(r.done, 0) << c.what;
        EXPECT_TRUE(r.anyFailed()) << c.what;
        ASSERT_TRUE(lastUndoableRun(lib.db).has_value()) << c.what;
        EXPECT_EQ(lastUndoableRun(lib.db)->runId, first) << c.what;
        EXPECT_EQ(countOf(lib.db, QStringLiteral("SELECT count(*) FROM FileOpRun")), 1) << c.what;
        EXPECT_TRUE(QFileInfo::exists(lib.root + QStringLiteral("/b.mp3"))) << c.what;
    }
    EXPECT_EQ(undoLastRun(lib.db, lib.drives, ui).done, 1);
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/a.mp3"));
}

// The journal keeps what undo needs: an undone run's files and the files a run did not touch
// are forgotten, and only a bounded number of runs is kept.
TEST(Journal, KeepsWhatUndoNeedsAndABoundedHistory)
{
    Library lib;
    const QList<int> ids = fourFiles(lib);
    AnswerUi ui;
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music");
    ASSERT_EQ(performPlan(lib.db, planOrganize(lib.rows(ids), o, lib.context()), ui).done, 4);
    ASSERT_EQ(undoLastRun(lib.db, lib.drives, ui).done, 4);
    EXPECT_EQ(countOf(lib.db, QStringLiteral("SELECT count(*) FROM FileOpEntry")), 0);

    // One file of four is gone when the run comes to it: its entry is not kept.
    const FilePlan plan = planOrganize(lib.rows(ids), o, lib.context());
    ASSERT_TRUE(QFile::remove(lib.pathOf(ids.at(1))));
    ASSERT_EQ(performPlan(lib.db, plan, ui).done, 3);
    EXPECT_EQ(countOf(lib.db, QStringLiteral("SELECT count(*) FROM FileOpEntry")), 3);

    // Many runs later the oldest ones are gone; the last ones can still be undone in turn.
    for (int run = 0; run < 40; ++run) {
        ASSERT_EQ(performPlan(lib.db,
                              planRename(lib.rows({ids.at(0)}),
                                         run % 2 ? QStringLiteral("%1") : QStringLiteral("%0 %1"), lib.context()),
                              ui)
                      .done,
                  1);
    }
    EXPECT_LE(countOf(lib.db, QStringLiteral("SELECT count(*) FROM FileOpRun")), 20);
    EXPECT_GE(countOf(lib.db, QStringLiteral("SELECT count(*) FROM FileOpRun")), 10);
    for (int undo = 0; undo < 10; ++undo)
        EXPECT_EQ(undoLastRun(lib.db, lib.drives, ui).done, 1) << undo;
}

// Organizing onto a volume the archive did not know yet makes it a known volume, as adding does.
TEST(Organize, RecordsTheTargetVolumeAmongTheKnownOnes)
{
    Library lib;
    const int id = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    const PathMedium medium = mediumOfPath(lib.drives, lib.root);
    ASSERT_TRUE(medium.isValid());
    lib.db.exec(QStringLiteral("DELETE FROM volumes"));
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music");
    AnswerUi ui;
    ASSERT_EQ(performPlan(lib.db, planOrganize(lib.rows({id}), o, lib.context()), ui).done, 1);
    const KnownVolumes known = knownvolumes::readAll(lib.db);
    const auto it = std::find_if(known.cbegin(), known.cend(),
                                 [&](const KnownVolume &v) { return v.diskId == medium.diskId; });
    ASSERT_NE(it, known.cend());
    EXPECT_EQ(it->label, medium.label);
    EXPECT_FALSE(it->fileSystem.isEmpty());
    EXPECT_EQ(it->lastMountPoint, medium.mountPoint);
    EXPECT_EQ(it->fileCount, 1);
}

// Organizing a whole archive and undoing it, again and again, leaves the search index about the
// size it had: the deletion markers of the changed rows are merged away.
TEST(Journal, OrganizeAndUndoCyclesKeepTheSearchIndexSmall)
{
    Library lib;
    QList<int> ids;
    for (int i = 0; i < 1200; ++i) {
        ids << lib.add(QStringLiteral("in/%1.mp3").arg(i),
                       tagged(QStringLiteral("Artist %1").arg(i % 40), QStringLiteral("Title %1").arg(i)));
    }
    const auto indexBytes = [&lib] {
        Transaction t(lib.db); // a commit indexes the queued rows
        t.commit();
        return countOf(lib.db, QStringLiteral("SELECT sum(length(block)) FROM maindata_text_data"));
    };
    const int added = indexBytes();
    ASSERT_GT(added, 0);
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music");
    o.names = NameChoice::ArtistTitle;
    AnswerUi ui;
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(performPlan(lib.db, planOrganize(lib.rows(ids), o, lib.context()), ui).done, 1200);
        ASSERT_EQ(undoLastRun(lib.db, lib.drives, ui).done, 1200);
    }
    EXPECT_LE(indexBytes(), added * 3 / 2);
    EXPECT_EQ(test::idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("in/17.mp3")),
              QList<int>{ids.at(17)});
}
