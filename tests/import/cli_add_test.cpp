#include "../media/mediatools.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/transaction.h"
#include "volumes/presentvolumes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>
#include <utility>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Whether the process sleeps in a timed wait; kolvane-cli does so only in SQLite's busy handler,
// while it waits for the archive's write lock.
bool sleepsInTimedWait(qint64 pid)
{
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("nanosleep");
}

// The count after "Files added: " in the summary.
int filesAdded(const QByteArray &out)
{
    const qsizetype at = out.indexOf("Files added: ");
    return at < 0 ? -1 : out.mid(at + 13, out.indexOf('\n', at) - at - 13).toInt();
}

class CliAddTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(tmp.isValid());
        // Keep the user's settings and archive folder out of the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        good = tmp.filePath(QStringLiteral("good"));
        QDir().mkpath(good + QStringLiteral("/sub"));
        ASSERT_TRUE(makeMp3(good + QStringLiteral("/a.mp3")));
        ASSERT_TRUE(makeOgg(good + QStringLiteral("/b.ogg")));
        ASSERT_TRUE(makeWav(good + QStringLiteral("/sub/c.wav")));
        archive = tmp.filePath(QStringLiteral("kolvane.db"));
    }

    RunResult add(const QStringList &args)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive, QStringLiteral("add")} + args);
    }

    int rows()
    {
        Connection db;
        db.open(archive, Connection::OpenMode::ReadOnly);
        Statement s(db, QStringLiteral(
                            "SELECT COUNT(*), COUNT(DISTINCT dPath || '|' || dDriveSerialNumber) FROM maindata"));
        EXPECT_TRUE(s.next());
        EXPECT_EQ(s.toInt(0), s.toInt(1)); // no file twice
        return s.toInt(0);
    }

    QTemporaryDir tmp;
    QString good;
    QString archive;
};

} // namespace

TEST_F(CliAddTest, AddsFoldersAndSummarises)
{
    RunResult r = add({good});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Files found: 3\nFiles added: 3\nFiles already in archive: 0\nInvalid files: 0\n"))
        << r.out.constData();
    // The error output is no terminal here: no progress line of counts not yet made.
    EXPECT_FALSE(r.err.contains("found 0  added 0  already 0  invalid 0")) << r.err.constData();
    EXPECT_EQ(rows(), 3);

    r = add({good});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Files added: 0\nFiles already in archive: 3\n")) << r.out.constData();

    // Bad files: listed with their reason, exit code 1; a single file argument works too.
    writeFile(good + QStringLiteral("/sub/empty.mp3"), QByteArray());
    writeFile(good + QStringLiteral("/noise.wav"), "noise");
    ASSERT_TRUE(makeMp3(tmp.filePath(QStringLiteral("single.mp3"))));
    r = add({good, tmp.filePath(QStringLiteral("single.mp3")), tmp.filePath(QStringLiteral("none.mp3"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("Files found: 7\nFiles added: 1\nFiles already in archive: 3\nInvalid files: 3\n"))
        << r.out.constData();
    EXPECT_TRUE(r.out.contains(QByteArray(QFile::encodeName(good) + "/sub/empty.mp3: the file is empty")))
        << r.out.constData();
    EXPECT_TRUE(r.out.contains("noise.wav: ")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("File not found")) << r.out.constData();
    EXPECT_EQ(rows(), 4);
}

TEST_F(CliAddTest, FormatsAndSubfolderOptions)
{
    RunResult r =
        add({QStringLiteral("--formats"), QStringLiteral("mp3,wav"), QStringLiteral("--no-subfolders"), good});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Files added: 1\n")) << r.out.constData(); // a.mp3 only
    r = add({QStringLiteral("--formats=ogg"), good});
    EXPECT_TRUE(r.out.contains("Files added: 1\n")) << r.out.constData();
    EXPECT_EQ(rows(), 2);

    EXPECT_EQ(add({QStringLiteral("--formats"), QStringLiteral("flac"), good}).exitCode, 2);
    EXPECT_EQ(add({QStringLiteral("--bogus"), good}).exitCode, 2);
    EXPECT_EQ(add({}).exitCode, 2);
    // An archive that cannot be used stops the run before anything.
    writeFile(tmp.filePath(QStringLiteral("not-an-archive.db")), "plain text, not a database at all........");
    const RunResult broken = runProgram(cliPath(),
                                        {QStringLiteral("--archive"), tmp.filePath(QStringLiteral("not-an-archive.db")),
                                         QStringLiteral("add"), good});
    EXPECT_EQ(broken.exitCode, 2);
}

TEST_F(CliAddTest, TwoRunsAtOnceArchiveEveryFileOnce)
{
    const QString many = tmp.filePath(QStringLiteral("many"));
    for (int d = 0; d < 6; ++d) {
        const QString folder = many + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 8; ++i) {
            QFile::copy(good + QStringLiteral("/a.mp3"), folder + QStringLiteral("/%1.mp3").arg(i));
            QFile::copy(good + QStringLiteral("/b.ogg"), folder + QStringLiteral("/%1.ogg").arg(i));
        }
    }
    ASSERT_EQ(add({good}).exitCode, 0); // the archive exists before both start
    QProcess one, two;
    const QStringList args{QStringLiteral("--archive"), archive, QStringLiteral("add"), many};
    one.start(cliPath(), args);
    two.start(cliPath(), args);
    ASSERT_TRUE(one.waitForFinished(120000));
    ASSERT_TRUE(two.waitForFinished(120000));
    EXPECT_EQ(one.exitCode(), 0) << one.readAllStandardError().constData();
    EXPECT_EQ(two.exitCode(), 0) << two.readAllStandardError().constData();
    const QByteArray a = one.readAllStandardOutput(), b = two.readAllStandardOutput();
    EXPECT_EQ(filesAdded(a) + filesAdded(b), 96) << a.constData() << b.constData();
    EXPECT_EQ(rows(), 99);
}

TEST_F(CliAddTest, ShowPrintsTheRowTheArchiveWouldStore)
{
    const RunResult r = runProgram(cliPath(), {QStringLiteral("--archive"), archive, QStringLiteral("show"),
                                               QStringLiteral("--json"), good + QStringLiteral("/sub/c.wav")});
    const QJsonArray files = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(files.size(), 1) << r.out.constData();
    QJsonObject row;
    for (const QJsonValue &s : files.at(0).toObject().value(QStringLiteral("sections")).toArray()) {
        if (s.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Archive row"))
            row = s.toObject().value(QStringLiteral("fields")).toObject();
    }
    ASSERT_FALSE(row.isEmpty()) << r.out.constData();
    const PresentVolumes drives = listPresentVolumes();
    const QString real = QFileInfo(good + QStringLiteral("/sub/c.wav")).canonicalFilePath();
    const PathMedium medium = mediumOfPath(drives, real);
    EXPECT_EQ(row.value(QStringLiteral("dDriveSerialNumber")).toString(), medium.diskId);
    EXPECT_EQ(row.value(QStringLiteral("dPath")).toString(), medium.storedPath);
    EXPECT_EQ(row.value(QStringLiteral("dDriveType")).toInt(), medium.typeCode);
    EXPECT_EQ(row.value(QStringLiteral("dFormat")).toInt(), 5);
    EXPECT_EQ(row.value(QStringLiteral("dMPEGFrames")).toInt(), 176400);
    EXPECT_EQ(row.value(QStringLiteral("dMPEGLayer")).toInt(), 4);
}

// The test holds the archive's write lock, so the run waits at its first insert until the
// interrupt has arrived; released, the run adds that one file, sees the interrupt and stops.
TEST_F(CliAddTest, InterruptCancelsAndKeepsWhatWasAdded)
{
    ASSERT_EQ(add({good}).exitCode, 0); // the archive exists; opening it takes no write lock
    const QString many = tmp.filePath(QStringLiteral("many"));
    for (int d = 0; d < 3; ++d) {
        const QString folder = many + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(QFile::copy(good + QStringLiteral("/a.mp3"), folder + QStringLiteral("/%1.mp3").arg(i)));
    }
    Connection holder;
    holder.open(archive);
    Transaction lock(holder, Transaction::Kind::Immediate);

    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(cliPath(), {QStringLiteral("--archive"), archive, QStringLiteral("add"), many});
    ASSERT_TRUE(p.waitForStarted());
    // The interrupt key is handled from before the first progress line.
    while (!p.canReadLine() && p.waitForReadyRead(30000)) {
    }
    ASSERT_TRUE(p.canReadLine()) << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();
    // Then the scan of the first folder ends and its first insert waits for the lock (at most
    // 5 s, SQLite's busy time-out in kolvane-cli). Should /proc not show the wait, the interrupt
    // may arrive during the scan instead, and nothing is added.
    QElapsedTimer waited;
    waited.start();
    bool waiting = false;
    while (!(waiting = sleepsInTimedWait(p.processId())) && waited.elapsed() < 2000 && p.state() == QProcess::Running)
        QThread::msleep(2);
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
    lock.rollback();

    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << out.constData() << p.readAllStandardError().constData();
    EXPECT_TRUE(out.contains("Cancelled; the files added so far stay in the archive.")) << out.constData();
    // The interrupt is seen at the latest at the first file after the lock is released: what was
    // read ahead and not inserted then is dropped.
    const int added = filesAdded(out);
    EXPECT_LE(added, 1) << out.constData();
    EXPECT_EQ(rows(), 3 + added);
}

// A file the user may not read is an invalid file with its reason; every other file is added.
// Root reads any file, so as root kolvane-cli runs as an unprivileged user (nobody), which then
// writes the archive in the temporary folder.
TEST_F(CliAddTest, UnreadableFileIsInvalidAndTheOthersAreAdded)
{
    const QString locked = QFileInfo(good).canonicalFilePath() + QStringLiteral("/sub/locked.mp3");
    ASSERT_TRUE(QFile::copy(good + QStringLiteral("/a.mp3"), locked));
    ASSERT_TRUE(QFile::setPermissions(locked, {}));

    QString program = cliPath();
    QStringList prefix;
    if (::geteuid() == 0) {
        ASSERT_TRUE(haveProgram(QStringLiteral("setpriv"))) << "setpriv (util-linux) is needed to drop root";
        ASSERT_TRUE(
            QFile::setPermissions(tmp.path(), QFile::Permissions(0x7777))); // read, write and enter for everyone
        program = QStringLiteral("setpriv");
        prefix = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                  cliPath()};
    }
    const auto run = [&](const QStringList &paths) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), tmp.path());
        p.setProcessEnvironment(env);
        p.start(program, prefix + QStringList{QStringLiteral("--archive"), archive, QStringLiteral("add")} + paths);
        EXPECT_TRUE(p.waitForFinished(120000));
        const QByteArray out = p.readAllStandardOutput();
        return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                              QByteArray(out + p.readAllStandardError()));
    };
    const QByteArray lockedLine = QFile::encodeName(locked) + ": cannot open the file: Permission denied\n";

    auto [code, out] = run({good});
    EXPECT_EQ(code, 1) << out.constData();
    EXPECT_TRUE(out.contains(
        QByteArray("Files found: 4\nFiles added: 3\nFiles already in archive: 0\nInvalid files: 1\n  " + lockedLine)))
        << out.constData();
    EXPECT_EQ(rows(), 3);

    // Given by name, it is refused the same way.
    std::tie(code, out) = run({locked, good + QStringLiteral("/a.mp3")});
    EXPECT_EQ(code, 1) << out.constData();
    EXPECT_TRUE(out.contains(QByteArray("Files added: 0\nFiles already in archive: 1\nInvalid files: 1\n  "
                                        + QFile::encodeName(locked) + ": ")))
        << out.constData();
    EXPECT_TRUE(out.contains(lockedLine)) << out.constData();
    EXPECT_EQ(rows(), 3);
}

// The archive on a filesystem that fills while adding: the summary counts only the rows kept,
// the message says the failed transaction's rows were not kept, and once there is room a second
// run adds the rest.
TEST_F(CliAddTest, FullDiskCountsOnlyKeptRowsAndASecondRunAddsTheRest)
{
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount a small filesystem in a private mount namespace";
    const QString small = tmp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=192k"), 0);
    archive = small + QStringLiteral("/kolvane.db");
    const QString many = tmp.filePath(QStringLiteral("many"));
    constexpr int kFiles = 1200;
    for (int d = 0; d < kFiles / 100; ++d) {
        const QString folder = many + QStringLiteral("/folder %1").arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(QFile::copy(good + QStringLiteral("/a.mp3"),
                                    folder + QStringLiteral("/a fairly long file name number %1.mp3").arg(i)));
    }

    RunResult r = add({many});
    EXPECT_EQ(r.exitCode, 2) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.err.contains("stopped by an archive error: database or disk is full")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("added in the failed transaction were not kept")) << r.err.constData();
    const int kept = rows();
    EXPECT_EQ(filesAdded(r.out), kept) << r.out.constData();
    EXPECT_LT(kept, kFiles);

    ASSERT_EQ(::mount(nullptr, QFile::encodeName(small).constData(), nullptr, MS_REMOUNT, "size=16m"), 0);
    r = add({many});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(filesAdded(r.out), kFiles - kept) << r.out.constData();
    EXPECT_EQ(rows(), kFiles);
    ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
}

// kolvane-cli volumes --all: every volume the archive knows, present or absent, with the number
// and size of its files; adding made the scanned volume known and seen.
TEST_F(CliAddTest, VolumesAllListsTheKnownVolumesWithTheirFiles)
{
    ASSERT_EQ(add({good}).exitCode, 0);
    {
        Connection db;
        db.open(archive);
        db.exec(QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dDriveLabel, dFileSize) VALUES "
                               "('/a.mp3', 'FEEDBEEF', 'STICK', 10), ('/b.mp3', 'FEEDBEEF', 'STICK', 20)"));
    }
    const RunResult r = runProgram(cliPath(), {QStringLiteral("--archive"), archive, QStringLiteral("volumes"),
                                               QStringLiteral("--all"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const PathMedium medium = mediumOfPath(listPresentVolumes(), QFileInfo(good).canonicalFilePath());
    QJsonObject here, stick;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.out).array()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("identifier")).toString() == medium.diskId)
            here = o;
        if (o.value(QStringLiteral("identifier")).toString() == QLatin1String("FEEDBEEF"))
            stick = o;
    }
    ASSERT_FALSE(here.isEmpty()) << r.out.constData();
    ASSERT_FALSE(stick.isEmpty()) << r.out.constData();
    EXPECT_TRUE(here.value(QStringLiteral("present")).toBool());
    EXPECT_EQ(here.value(QStringLiteral("files")).toInt(), 3);
    EXPECT_GT(here.value(QStringLiteral("bytes")).toDouble(), 0);
    EXPECT_FALSE(here.value(QStringLiteral("lastSeen")).toString().isEmpty());
    EXPECT_FALSE(stick.value(QStringLiteral("present")).toBool());
    EXPECT_EQ(stick.value(QStringLiteral("label")).toString(), QStringLiteral("STICK"));
    EXPECT_EQ(stick.value(QStringLiteral("files")).toInt(), 2);
    EXPECT_EQ(stick.value(QStringLiteral("bytes")).toDouble(), 30 * 1024);
    EXPECT_TRUE(stick.value(QStringLiteral("lastSeen")).isNull());

    const RunResult table = runProgram(cliPath(), {QStringLiteral("--archive"), archive, QStringLiteral("volumes"),
                                                   QStringLiteral("--all")});
    EXPECT_TRUE(table.out.contains("FEEDBEEF    STICK")) << table.out.constData();
    EXPECT_TRUE(table.out.contains("absent")) << table.out.constData();
    // --all-volumes takes no paths.
    EXPECT_EQ(add({QStringLiteral("--all-volumes"), good}).exitCode, 2);
}
