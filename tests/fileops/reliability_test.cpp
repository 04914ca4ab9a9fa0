// A few hundred real files with hostile tags organized within one file system and across two
// (a tmpfs mounted in a mount namespace of this test alone): contents unchanged, nothing outside
// the base folder, every row at an existing file, undo restores every path; a run or an undo
// killed with SIGKILL loses no file, the next start reconciles the rows and the next undo
// finishes the job. Moves onto a bind mount of the same file system, and from a source that
// cannot be removed, keep exactly one copy of each file.
//
// KOLVANE_SOAK=1 in the environment kills the undo 40 times on each kind of target instead of
// a few times.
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
    return enterPrivateMountNamespace()
           && ::mount("kolvane-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256m") == 0;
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
            ASSERT_TRUE(
                addFolder(library, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run));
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

    // Waits until a run's undo has begun (its journal says so) or the program has ended.
    bool waitUntilUndoing(QProcess &program)
    {
        Connection db;
        db.open(lib.db.path(), Connection::OpenMode::ReadOnly);
        while (program.state() == QProcess::Running) {
            Statement q(db, QStringLiteral("SELECT count(*) FROM FileOpRun WHERE dState = 3"));
            if (q.next() && q.toInt(0) > 0)
                return true;
            program.waitForFinished(1);
        }
        return false;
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

// kolvane-cli undo killed with SIGKILL at random moments, within one file system and across two:
// after each kill the next start reconciles (every row at an existing file with its own content,
// no copy twice, no temporary file), and the next undo brings every file and row back.
TEST_F(Reliability, UndoKilledAtRandomIsFinishedByTheNextUndo)
{
    const QString tmpfsBase = lib.root + QStringLiteral("/tmpfs");
    QDir().mkpath(tmpfsBase);
    QStringList bases{lib.root + QStringLiteral("/base")};
    if (mountPrivateTmpfs(tmpfsBase)) {
        tmpfs = tmpfsBase;
        lib.refreshDrives();
        bases << tmpfsBase;
    } else {
        std::printf("no private tmpfs (needs root): undo across file systems is not killed\n");
    }
    // Kills that hit the undo while it undoes (others come after its end).
    const int wanted = qEnvironmentVariableIntValue("KOLVANE_SOAK") > 0 ? 40 : 3;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(lib.root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(lib.root + QStringLiteral("/data")));
    {
        SettingsStore store(lib.root + QStringLiteral("/config/Kolvane/Kolvane.conf"));
        store.writeRegInt(keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, 1);
    }
    const auto cli = [](const QStringList &args) { return runProgram(cliPath(), args); };
    const QStringList undo{QStringLiteral("--archive"), lib.db.path(), QStringLiteral("undo")};
    std::mt19937 random(11);
    for (const QString &base : bases) {
        const QStringList organize{QStringLiteral("--archive"), lib.db.path(),
                                   QStringLiteral("organize"),  library,
                                   QStringLiteral("--base"),    base,
                                   QStringLiteral("--folders"), QStringLiteral("artist/album"),
                                   QStringLiteral("--names"),   QStringLiteral("artist-title")};
        ASSERT_LE(cli(organize).exitCode, 1); // some hostile names are refused
        // How long the undo itself takes, from the moment its journal says it undoes.
        QElapsedTimer clock;
        QProcess first;
        first.start(cliPath(), undo);
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(waitUntilUndoing(first));
        clock.start();
        ASSERT_TRUE(first.waitForFinished());
        ASSERT_EQ(first.exitCode(), 0);
        // Measured once on a shared machine it may be far longer than the undos that follow: an
        // undo that ends before its kill shortens it, so the kills keep landing while undoing.
        qint64 duration = std::max<qint64>(clock.elapsed(), 5);
        int killedMidway = 0; // while it undid
        int partly = 0;       // with some files back and some not
        int stranded = 0;
        int round = 0;
        for (; killedMidway < wanted && round < wanted * 10; ++round) {
            ASSERT_LE(cli(organize).exitCode, 1) << "round " << round;
            int moved = 0;
            for (const int id : all)
                moved += lib.pathOf(id) != oldPath.value(id) ? 1 : 0;
            QProcess run;
            run.start(cliPath(), undo);
            ASSERT_TRUE(run.waitForStarted());
            const bool undoing = waitUntilUndoing(run);
            if (undoing) {
                QElapsedTimer undoClock;
                undoClock.start();
                if (run.waitForFinished(int(std::uniform_int_distribution<qint64>(0, duration)(random))))
                    duration = std::max<qint64>(std::min(duration, undoClock.elapsed()), 5);
            }
            run.kill();
            run.waitForFinished();
            killedMidway += undoing && run.exitStatus() == QProcess::CrashExit ? 1 : 0;

            // The next start reconciles.
            ASSERT_EQ(cli({QStringLiteral("--archive"), lib.db.path(), QStringLiteral("info")}).exitCode, 0);
            expectRowsAtTheirFiles(base);
            expectSameContents(base);
            QDirIterator temps(base, {QStringLiteral(".kolvane-*")}, QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            EXPECT_FALSE(temps.hasNext()) << "round " << round;
            int stillMoved = 0;
            for (const int id : all)
                stillMoved += lib.pathOf(id) != oldPath.value(id) ? 1 : 0;
            partly += stillMoved > 0 && stillMoved < moved ? 1 : 0;

            // The next undo finishes it: every file and row back where it was.
            if (stillMoved > 0) {
                const RunResult again = cli(undo);
                EXPECT_EQ(again.exitCode, 0) << again.err.constData();
            }
            for (const int id : all) {
                if (lib.pathOf(id) != oldPath.value(id))
                    ++stranded;
                EXPECT_EQ(lib.pathOf(id), oldPath.value(id)) << "round " << round;
                EXPECT_EQ(hashOf(oldPath.value(id)), hash.value(id)) << "round " << round;
            }
            EXPECT_TRUE(hashesBelow(base).isEmpty()) << "round " << round;
        }
        std::printf("%s: kolvane-cli undo (%lld ms) killed %d times, %d of them while undoing (%d with some files "
                    "back); %d files stranded\n",
                    base == tmpfsBase ? "across file systems" : "within one file system", qlonglong(duration), round,
                    killedMidway, partly, stranded);
        EXPECT_EQ(stranded, 0);
        EXPECT_EQ(killedMidway, wanted);
    }
}

// A base folder on another mount of the source's file system (a bind mount): one device, yet
// rename() between the two refuses with EXDEV. The files are copied and their sources removed,
// and undo brings them back the same way.
TEST(Mounts, MoveOntoABindMountOfTheSameFileSystem)
{
    Library lib;
    const QString real = lib.root + QStringLiteral("/real");
    const QString bound = lib.root + QStringLiteral("/bound");
    QDir().mkpath(real);
    QDir().mkpath(bound);
    if (!enterPrivateMountNamespace()
        || ::mount(QFile::encodeName(real).constData(), QFile::encodeName(bound).constData(), nullptr, MS_BIND, nullptr)
               != 0)
        GTEST_SKIP() << "no private bind mount (needs root): the move onto a bind mount is not tested";
    lib.refreshDrives();
    const int a = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    const int b = lib.add(QStringLiteral("in/b.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("Waterloo")));
    const QByteArray contentA = readFile(lib.pathOf(a));
    OrganizeOptions o;
    o.base = bound + QStringLiteral("/Music");
    o.names = NameChoice::ArtistTitle;
    o.removeEmptyFolders = true;
    const FilePlan plan = planOrganize(lib.rows({a, b}), o, lib.context());
    ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    FileOperationUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.done, 2) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(readFile(lib.pathOf(a)), contentA);
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("/Music/Abba/Abba - SOS.mp3")));
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(b)));
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/in"))); // sources gone, folder removed

    const FileRunResult undone = undoLastRun(lib.db, lib.drives, ui);
    EXPECT_EQ(undone.done, 2) << undone.messages.join(u'\n').toStdString();
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/in/a.mp3"));
    EXPECT_EQ(readFile(lib.pathOf(a)), contentA);
    EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral("/Music")));
    ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH);
}

// A move across file systems whose source cannot be removed (its file system is read-only) is
// not done: the copy goes, the row stays with the source, the folder made for it goes, and no
// run is recorded.
TEST(Mounts, MoveWhoseSourceCannotBeRemovedKeepsOneCopy)
{
    Library lib;
    const QString source = lib.root + QStringLiteral("/source");
    QDir().mkpath(source);
    if (!mountPrivateTmpfs(source))
        GTEST_SKIP() << "no private tmpfs (needs root): the unremovable source is not tested";
    lib.refreshDrives();
    const int a = lib.add(QStringLiteral("source/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    const QString before = lib.pathOf(a);
    const QByteArray content = readFile(before);
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(source).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    lib.refreshDrives();
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music");
    const FilePlan plan = planOrganize(lib.rows({a}), o, lib.context());
    ASSERT_EQ(plan.files.size(), 1);
    ASSERT_EQ(plan.files.at(0).status, PlanStatus::Ready) << plan.files.at(0).message.toStdString();
    EXPECT_TRUE(plan.files.at(0).crossFilesystem);
    FileOperationUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(r.actions.isEmpty());
    EXPECT_EQ(lib.pathOf(a).toStdString(), before.toStdString());
    EXPECT_EQ(readFile(before), content);
    EXPECT_TRUE(hashesBelow(lib.root + QStringLiteral("/Music")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lib.root + QStringLiteral("/Music/Abba")));
    EXPECT_FALSE(lastUndoableRun(lib.db).has_value());
    ::umount2(QFile::encodeName(source).constData(), MNT_DETACH);
}

// A cycle of two moves across file systems whose first file's source cannot be removed: neither
// file moves, each is counted once as failed, and nothing is left under a temporary name.
TEST(Mounts, CycleAcrossFileSystemsWhoseSourceCannotBeRemovedCountsEachFileOnce)
{
    Library lib;
    const QString x = lib.root + QStringLiteral("/Music/X");
    QDir().mkpath(x);
    if (!mountPrivateTmpfs(x))
        GTEST_SKIP() << "no private tmpfs (needs root): the cycle across file systems is not tested";
    // a goes to Y/b.mp3 while b goes to X/a.mp3.
    const int a = lib.add(QStringLiteral("Music/X/a.mp3"), tagged(QStringLiteral("Y"), QStringLiteral("b")));
    const int b = lib.add(QStringLiteral("Music/Y/b.mp3"), tagged(QStringLiteral("X"), QStringLiteral("a")));
    const QByteArray contentA = readFile(lib.pathOf(a));
    const QByteArray contentB = readFile(lib.pathOf(b));
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(x).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    lib.refreshDrives();
    OrganizeOptions o;
    o.base = lib.root + QStringLiteral("/Music");
    o.names = NameChoice::Title;
    const FilePlan plan = planOrganize(lib.rows({a, b}), o, lib.context());
    ASSERT_EQ(orderMoves(plan).size(), 3); // a cycle: a in two halves, b whole
    FileOperationUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.done, 0) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(r.failed, 2) << r.messages.join(u'\n').toStdString();
    EXPECT_TRUE(r.actions.isEmpty());
    EXPECT_EQ(readFile(lib.pathOf(a)), contentA);
    EXPECT_EQ(readFile(lib.pathOf(b)), contentB);
    EXPECT_EQ(hashesBelow(lib.root + QStringLiteral("/Music/Y")).size(), 1); // no temporary name left
    EXPECT_FALSE(lastUndoableRun(lib.db).has_value());
    ::umount2(QFile::encodeName(x).constData(), MNT_DETACH);
}
