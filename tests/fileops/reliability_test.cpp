// A few hundred real files with hostile tags organized within one file system and across two
// (a tmpfs mounted in a mount namespace of this test alone): contents unchanged, nothing outside
// the base folder, every row at an existing file, undo restores every path; a run killed with
// SIGKILL loses no file and the next start reconciles the rows.
#include "../media/mediatools.h"
#include "fileopsfixture.h"

#include "fileops/fileoperations.h"
#include "import/addfiles.h"
#include "settings/generalsettings.h"

#include <QDirIterator>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

constexpr int kFiles = 300;

// Mounts a tmpfs on `folder` in a mount namespace of this process alone (root only).
bool mountPrivateTmpfs(const QString &folder)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("kolvane-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256m") == 0;
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

class Reliability : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (!tmpfs.isEmpty())
            ::umount2(QFile::encodeName(tmpfs).constData(), MNT_DETACH);
    }

    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        library = lib.root + QStringLiteral("/library");
        const RunResult made = runProgram(QStringLiteral("/usr/bin/python3"),
                                          {QDir::cleanPath(dataPath(QStringLiteral("../../bench/make_library.py"))),
                                           QStringLiteral("--count"), QString::number(kFiles), library});
        ASSERT_EQ(made.exitCode, 0) << made.err.constData();
        QFile::remove(library + QStringLiteral("/manifest.tsv"));
        MediaRowContext media;
        {
            AddSession session(lib.db, media, lib.drives);
            AddProgress progress;
            ScanResult run;
            ASSERT_TRUE(addFolder(library, true, masksOfFormats(int(AddFormat::All)), session, progress, run));
            ASSERT_EQ(run.counts.added, kFiles);
        }
        // Hostile tags on most rows.
        const QStringList hostile{QStringLiteral(".."),      QStringLiteral("."),      QStringLiteral("../x"),
                                  QStringLiteral("/"),       QStringLiteral("AC/DC"),  QString(),
                                  QString(300, QChar(0xe9)), QStringLiteral("a\tb\n"), QStringLiteral(".hidden"),
                                  QStringLiteral("end. "),   QStringLiteral("Who?"),   QStringLiteral("Plain")};
        Statement ids(lib.db, QStringLiteral("SELECT id, dPath FROM maindata ORDER BY id"));
        int n = 0;
        while (ids.next()) {
            const int id = ids.toInt(0);
            all << id;
            Statement u(lib.db, QStringLiteral("UPDATE maindata SET dArtist = ?, dAlbum = ?, dTitle = ? WHERE id = ?"));
            u.bind(1, hostile.at(n % hostile.size()))
                .bind(2, hostile.at((n / hostile.size()) % hostile.size()))
                .bind(3, n % 5 == 0 ? hostile.at((n / 3) % hostile.size()) : QStringLiteral("Song %1").arg(n))
                .bind(4, id);
            u.exec();
            ++n;
        }
        contents = sortedValues(hashesBelow(library));
        for (const int id : all) {
            oldPath.insert(id, lib.pathOf(id));
            hash.insert(id, hashOf(oldPath.value(id)));
            ASSERT_FALSE(hash.value(id).isEmpty());
        }
    }

    OrganizeOptions options(const QString &base)
    {
        OrganizeOptions o;
        o.base = base;
        o.folders = FolderChoice::ArtistAlbum;
        o.names = NameChoice::ArtistTitle;
        o.removeEmptyFolders = true;
        return o;
    }

    // Every row at an existing file with its own content, inside the base or where it was.
    void expectRowsAtTheirFiles(const QString &base)
    {
        for (const int id : all) {
            const QString p = lib.pathOf(id);
            EXPECT_EQ(hashOf(p), hash.value(id)) << p.toStdString();
            if (p != oldPath.value(id)) {
                EXPECT_TRUE(p.startsWith(base + u'/')) << p.toStdString();
                for (const QString &part : p.mid(base.size() + 1).split(u'/'))
                    EXPECT_FALSE(part.isEmpty() || part.startsWith(u'.')) << p.toStdString();
            }
        }
    }

    // The multiset of contents below both folders equals the original one.
    void expectSameContents(const QString &base)
    {
        QList<QByteArray> now = sortedValues(hashesBelow(library));
        now += sortedValues(hashesBelow(base));
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, contents);
    }

    void expectUndoRestores(const QString &base)
    {
        FileOperationUi ui;
        const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
        EXPECT_FALSE(undone.anyFailed()) << undone.messages.join(u'\n').toStdString();
        for (const int id : all) {
            EXPECT_EQ(lib.pathOf(id), oldPath.value(id));
            EXPECT_EQ(hashOf(oldPath.value(id)), hash.value(id));
        }
        EXPECT_TRUE(hashesBelow(base).isEmpty());
    }

    // Organizes in a child process that kills itself with SIGKILL before its `killAt`-th file.
    void runKilled(const OrganizeOptions &o, int killAt)
    {
        const QString archive = lib.db.path();
        const pid_t pid = ::fork();
        if (pid == 0) {
            Connection db;
            db.open(archive);
            PlanContext context;
            context.drives = lib.drives;
            context.connection = &db;
            context.names.repair = true;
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
            performPlan(db, planOrganize(readRowsById(db, all), o, context), ui);
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    Library lib;
    QString library;
    QList<int> all;
    QMap<int, QString> oldPath;
    QMap<int, QByteArray> hash;
    QList<QByteArray> contents; // every file below the library folder
    QString tmpfs;
};

} // namespace

TEST_F(Reliability, OrganizeWithinOneFileSystemAndAcrossTwoThenUndo)
{
    for (const bool acrossFileSystems : {false, true}) {
        const QString base = lib.root + (acrossFileSystems ? QStringLiteral("/tmpfs") : QStringLiteral("/base"));
        if (acrossFileSystems) {
            QDir().mkpath(base);
            if (!mountPrivateTmpfs(base))
                GTEST_SKIP() << "no private tmpfs (needs root): the move across file systems is not tested";
            tmpfs = base;
            lib.refreshDrives();
            ASSERT_TRUE(mediumOfPath(lib.drives, base).isValid());
            ASSERT_NE(mediumOfPath(lib.drives, base).diskId, mediumOfPath(lib.drives, library).diskId);
        }
        const FilePlan plan = planOrganize(lib.rows(all), options(base), lib.context(true));
        ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
        for (const PlannedFile &f : plan.files)
            EXPECT_EQ(f.crossFilesystem, acrossFileSystems && f.status == PlanStatus::Ready);
        FileOperationUi ui;
        const FileRunResult r = performPlan(lib.db, plan, ui);
        EXPECT_GT(r.done, kFiles / 4);
        EXPECT_EQ(r.done + r.failed + r.declined, kFiles);
        expectRowsAtTheirFiles(base);
        expectSameContents(base);
        if (acrossFileSystems) {
            for (const int id : all) {
                const ArchiveRow row = lib.row(id);
                if (lib.pathOf(id).startsWith(base)) {
                    EXPECT_EQ(row.diskId, mediumOfPath(lib.drives, base).diskId);
                }
            }
        }
        expectUndoRestores(base);
    }
}

TEST_F(Reliability, RunKilledMidwayLosesNoFileAndIsReconciled)
{
    for (const bool acrossFileSystems : {false, true}) {
        const QString base = lib.root + (acrossFileSystems ? QStringLiteral("/tmpfs") : QStringLiteral("/base"));
        if (acrossFileSystems) {
            QDir().mkpath(base);
            if (!mountPrivateTmpfs(base))
                GTEST_SKIP() << "no private tmpfs (needs root): the move across file systems is not tested";
            tmpfs = base;
            lib.refreshDrives();
        }
        const FilePlan plan = planOrganize(lib.rows(all), options(base), lib.context(true));
        runKilled(options(base), 100);
        // Each file is at its old or its new place.
        int moved = 0;
        for (const PlannedFile &f : plan.files) {
            const bool atOld = hashOf(f.source) == hash.value(f.row.id);
            const bool atNew = !f.target.isEmpty() && hashOf(f.target) == hash.value(f.row.id);
            EXPECT_TRUE(atOld || atNew) << f.source.toStdString();
            moved += atNew ? 1 : 0;
        }
        EXPECT_EQ(moved, 100);

        const FileRunResult fixed = reconcileFileOperations(lib.db);
        EXPECT_EQ(fixed.failed, 0) << fixed.messages.join(u'\n').toStdString();
        expectRowsAtTheirFiles(base);
        expectSameContents(base); // no copy left twice, no temporary file
        QDirIterator temps(base, {QStringLiteral(".kolvane-*")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        EXPECT_FALSE(temps.hasNext());
        int atNew = 0;
        for (const int id : all)
            atNew += lib.pathOf(id) != oldPath.value(id) ? 1 : 0;
        // Within one file system the moved files stay moved; across two the copies are dropped.
        EXPECT_EQ(atNew, acrossFileSystems ? 0 : 100);
        if (atNew > 0)
            expectUndoRestores(base);
    }
}
