// A few hundred real files with hostile tags organized within one file system and across two
// (a tmpfs mounted in a mount namespace of this test alone): contents unchanged, nothing outside
// the base folder, every row at an existing file, undo restores every path; a run killed with
// SIGKILL loses no file and the next start reconciles the rows.
#include "../media/mediatools.h"
#include "fileopsfixture.h"

#include "fileops/fileoperations.h"
#include "import/addfiles.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <random>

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
        QMap<QString, QByteArray> files = hashesBelow(library);
        files.insert(hashesBelow(base));
        QList<QByteArray> now = files.values();
        std::sort(now.begin(), now.end());
        if (now == contents)
            return;
        // Name the files whose content is there twice or missing.
        QStringList twice;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (now.count(it.value()) > contents.count(it.value()))
                twice << it.key();
        }
        ADD_FAILURE() << now.size() << " files for " << contents.size()
                      << "; more than once: " << twice.join(u' ').toStdString();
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

// kolvane-cli organize killed with SIGKILL at random moments (within an uninterrupted run's
// time), across two file systems where a private tmpfs can be mounted: after each kill the next
// start of kolvane-cli reconciles, every row is at an existing file with its own content, no
// copy is left twice, and undo brings every file back.
TEST_F(Reliability, CommandLineRunsKilledAtRandomAreReconciledAtTheNextStart)
{
    QString base = lib.root + QStringLiteral("/tmpfs");
    QDir().mkpath(base);
    if (mountPrivateTmpfs(base)) {
        tmpfs = base;
        lib.refreshDrives();
    } else {
        base = lib.root + QStringLiteral("/base"); // the same file system only
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(lib.root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(lib.root + QStringLiteral("/data")));
    {
        SettingsStore store(lib.root + QStringLiteral("/config/Kolvane/Kolvane.conf"));
        store.writeRegInt(keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, 1);
    }
    const QStringList organize{QStringLiteral("--archive"), lib.db.path(),
                               QStringLiteral("organize"),  library,
                               QStringLiteral("--base"),    base,
                               QStringLiteral("--folders"), QStringLiteral("artist/album"),
                               QStringLiteral("--names"),   QStringLiteral("artist-title")};
    const auto cli = [](const QStringList &args) { return runProgram(cliPath(), args); };
    const QStringList undo{QStringLiteral("--archive"), lib.db.path(), QStringLiteral("undo")};

    QElapsedTimer clock;
    clock.start();
    const RunResult whole = cli(organize);
    ASSERT_EQ(whole.exitCode, 1) << whole.err.constData(); // some hostile names are refused
    ASSERT_TRUE(whole.out.contains("moved: "));
    const qint64 duration = std::max<qint64>(clock.elapsed(), 20);
    ASSERT_EQ(cli(undo).exitCode, 0);

    std::mt19937 random(14);
    int killedMidway = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess run;
        run.start(cliPath(), organize);
        ASSERT_TRUE(run.waitForStarted());
        QThread::msleep(std::uniform_int_distribution<qint64>(0, duration)(random));
        run.kill();
        run.waitForFinished();
        killedMidway += run.exitStatus() == QProcess::CrashExit ? 1 : 0;

        // The next start reconciles; then every row is at a file with its own content.
        ASSERT_EQ(cli({QStringLiteral("--archive"), lib.db.path(), QStringLiteral("info")}).exitCode, 0);
        expectRowsAtTheirFiles(base);
        expectSameContents(base);
        QDirIterator temps(base, {QStringLiteral(".kolvane-*")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        EXPECT_FALSE(temps.hasNext()) << "round " << round;

        // Undo (when the run got as far as moving something) brings every file back.
        cli(undo);
        for (const int id : all)
            ASSERT_EQ(lib.pathOf(id), oldPath.value(id)) << "round " << round;
    }
    RecordProperty("killedMidway", killedMidway);
    std::printf("kolvane-cli organize killed before its end in %d of 12 rounds\n", killedMidway);
    EXPECT_GT(killedMidway, 0);
}
