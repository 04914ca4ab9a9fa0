// kolvane-cli on archives it cannot use, cannot write, or shares with another program that writes.
#include "../archive/archivetestutil.h"
#include "../media/mediatools.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// QDir::System is needed for the named pipe, which is not listed as an ordinary file. The names
// are sorted, so two lists can be compared directly, and a -wal, -shm or journal file left beside
// an archive shows up as a difference.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class CliArchiveAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests may count on the
        // three songs being there.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        // Links in the temporary path are resolved first, so the paths given to the program and
        // those looked for in its output have one spelling.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // Settings and data go below the temporary folder and not into the user's own. This has to
        // be set before the first program is started, which takes over the environment.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        lib = root + QStringLiteral("/lib");
        QDir().mkpath(lib);
        // The titles Song a to Song c and the artist Band are what the searches in the tests look
        // for.
        for (const char *name : {"a", "b", "c"})
            ASSERT_TRUE(makeMp3(lib + QStringLiteral("/%1.mp3").arg(QLatin1String(name)),
                                {QStringLiteral("--tt"), QStringLiteral("Song %1").arg(QLatin1String(name)),
                                 QStringLiteral("--ta"), QStringLiteral("Band")}));
        playlist = root + QStringLiteral("/list.m3u");
        writeFile(playlist, QFile::encodeName(lib + QStringLiteral("/a.mp3\n")));
    }
    // An archive of the three files with a collection of one, at `path`.
    void makeArchive(const QString &path)
    {
        // The three steps build on each other: a.mp3 must be in the archive and Party must exist
        // before the one can be put into the other. A failed assertion ends only this helper, and
        // the calling test goes on.
        ASSERT_EQ(cli(path, {QStringLiteral("add"), lib}).exitCode, 0);
        ASSERT_EQ(
            cli(path, {QStringLiteral("collection"), QStringLiteral("Party"), QStringLiteral("--create")}).exitCode, 0);
        ASSERT_EQ(cli(path, {QStringLiteral("collection"), QStringLiteral("Party"), QStringLiteral("--add"),
                             lib + QStringLiteral("/a.mp3")})
                      .exitCode,
                  0);
    }
    RunResult cli(const QString &archive, const QStringList &args, int timeoutMs = 60000)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args, timeoutMs);
    }
    // Commands that only read the archive.
    QList<QStringList> readingCommands() const
    {
        // The export writes its file to root, outside the folders whose contents the tests
        // compare, so it does not count as a change there.
        return {
            {QStringLiteral("info")},
            {QStringLiteral("search"), QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("Band")},
            {QStringLiteral("summary")},
            {QStringLiteral("volumes"), QStringLiteral("--all")},
            {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
             root + QStringLiteral("/out.csv")},
            {QStringLiteral("collections")},
            {QStringLiteral("duplicates"), QStringLiteral("--by"), QStringLiteral("title")},
            {QStringLiteral("check")},
        };
    }
    // Commands that change it.
    QList<QStringList> writingCommands() const
    {
        // Both tests that use this list expect exit status 2 from the commands they run. A command
        // added here therefore has to fail on a file that is no archive as well as on an archive
        // that cannot be written.
        return {
            {QStringLiteral("add"), lib},
            {QStringLiteral("tag"), lib + QStringLiteral("/b.mp3"), QStringLiteral("--set"),
             QStringLiteral("Title=New")},
            {QStringLiteral("collection"), QStringLiteral("Other"), QStringLiteral("--create")},
            {QStringLiteral("delete"), lib + QStringLiteral("/c.mp3")},
            {QStringLiteral("check"), QStringLiteral("--remove-missing")},
            {QStringLiteral("reread")},
            {QStringLiteral("pack")},
        };
    }

    QTemporaryDir tmp;
    QString root, lib, playlist;
};

// The line kolvane-cli wrote about the archive.
QByteArray archiveLine(const QByteArray &err, const QString &path)
{
    // The line is found by the path and not by its position, since other lines may stand around
    // it. Without a match the empty result fails the checks on its text.
    for (const QByteArray &line : err.split('\n')) {
        if (line.contains(QFile::encodeName(path)))
            return line;
    }
    return QByteArray();
}

} // namespace

// A named pipe, a file cut short and another program's database: every command refuses them at
// once with the same line and exit status, and leaves the file and its folder as they were.
TEST_F(CliArchiveAccess, EveryCommandRefusesWhatIsNoArchiveInTheSameWords)
{
    const QString bad = root + QStringLiteral("/bad");
    QDir().mkpath(bad);
    const QString fifo = bad + QStringLiteral("/pipe.db");
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // command has to see what kind of file it is before it opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString cut = bad + QStringLiteral("/cut.db");
    makeArchive(cut);
    {
        // The block closes the connection before the file is cut. The 400 rows make the file large
        // enough that half of it lacks pages which the database header still counts.
        Connection c;
        c.open(cut);
        for (int i = 1; i <= 400; ++i)
            appendRow(c, sampleRow(i));
    }
    // A log left beside the file could give SQLite back the pages cut off below. If the files are
    // already gone, the failed removal does not matter.
    QFile::remove(bad + QStringLiteral("/cut.db-wal"));
    QFile::remove(bad + QStringLiteral("/cut.db-shm"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString foreign = bad + QStringLiteral("/foreign.db");
    {
        Connection c;
        c.open(foreign, Connection::OpenMode::ReadWriteCreate);
        // With this journal mode no -wal or -shm file belongs to the database, so the folder
        // listing stays steady. The table has the name an archive uses but not its id column, so
        // the name alone must not be enough.
        c.exec(QStringLiteral("PRAGMA journal_mode=DELETE; CREATE TABLE maindata (name TEXT, value TEXT)"));
    }
    const struct {
        QString path;
        const char *says;
    } cases[] = {
        {fifo, "is not a regular file (it is a named pipe)"},
        {cut, "is damaged: the file is cut short"},
        {foreign, "is not a Kolvane archive: its table maindata, another program's, has no column id"},
    };
    for (const auto &c : cases) {
        const QStringList filesBefore = filesIn(bad);
        // Reading the pipe would wait for a writer, so its content is neither read here nor
        // compared below.
        const QByteArray before = c.path == fifo ? QByteArray() : readFile(c.path);
        QByteArray firstLine;
        for (const QStringList &command : readingCommands() + writingCommands()) {
            // The limit is 20 seconds instead of the usual 60, so a command that hangs on the pipe
            // fails sooner.
            const RunResult r = cli(c.path, command, 20000);
            const QByteArray line = archiveLine(r.err, c.path);
            EXPECT_EQ(r.exitCode, 2) << command.join(u' ').toStdString() << ": " << r.err.constData();
            EXPECT_TRUE(line.startsWith("kolvane-cli: ") && line.contains(c.says))
                << command.join(u' ').toStdString() << ": " << r.err.constData();
            // The first command's line becomes the measure for all later ones. It starts empty for
            // each file, because the three files have different messages.
            if (firstLine.isEmpty())
                firstLine = line;
            EXPECT_EQ(line, firstLine) << command.join(u' ').toStdString();
        }
        if (c.path != fifo) {
            EXPECT_EQ(readFile(c.path), before) << c.path.toStdString();
        }
        // Refusing a file must not leave a journal or log beside it either.
        EXPECT_EQ(filesIn(bad), filesBefore) << c.path.toStdString();
    }
}

// An archive in a read-only folder (a read-only mount) and one on a full disk: the commands that
// only read work and change nothing; those that write say the archive is read-only (or the disk
// full) and why, with the exit status of every archive error.
TEST_F(CliArchiveAccess, ReadingCommandsWorkWhereTheArchiveCannotBeWrittenAndWritersSayWhy)
{
    // Mounts made from here on are seen only by this process and the programs it starts, not by
    // the rest of the system.
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount read-only and full file systems in a private mount namespace";
    const QString source = root + QStringLiteral("/source");
    const QString bound = root + QStringLiteral("/bound");
    const QString full = root + QStringLiteral("/full");
    for (const QString &d : {source, bound, full})
        ASSERT_TRUE(QDir().mkpath(d));
    // The archive is made in source while that can still be written; the commands later reach the
    // same file through bound.
    makeArchive(source + QStringLiteral("/kolvane.db"));
    {
        // A tag write a killed run left: it cannot be undone here, and is said to wait.
        Connection c;
        c.open(source + QStringLiteral("/kolvane.db"));
        c.exec(QStringLiteral("INSERT INTO tagwrites (dPath) VALUES ('/nowhere/cut.mp3')"));
    }
    // Two calls are needed: the first shows source at bound, and the read-only flag takes effect
    // only when that mount is remounted. The folder source itself stays writable.
    ASSERT_EQ(::mount(QFile::encodeName(source).constData(), QFile::encodeName(bound).constData(), nullptr, MS_BIND,
                      nullptr),
              0);
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(bound).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr),
              0);
    // A file system of 4 MB of its own is quickly filled, and filling it takes no space from the
    // real disk.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=4m"), 0);
    makeArchive(full + QStringLiteral("/kolvane.db"));
    // The archive has to be finished before the disk is filled, since making it needs room.
    fillDisk(full);

    const struct {
        QString folder;
        const char *writersSee;
    } cases[] = {
        {bound, "is read-only (the file system that holds it is mounted read-only)"},
        {full, "The disk that holds the archive"},
    };
    for (const auto &c : cases) {
        const QString path = c.folder + QStringLiteral("/kolvane.db");
        // Taken once before all commands and compared once after them, so the readers and the
        // writers together must leave no trace.
        const QStringList filesBefore = filesIn(c.folder);
        const QByteArray before = readFile(path);
        for (const QStringList &command :
             readingCommands()
                 + QList<QStringList>{{QStringLiteral("show"), lib + QStringLiteral("/a.mp3")},
                                      {QStringLiteral("playlist"), playlist}}) {
            const RunResult r = cli(path, command);
            EXPECT_EQ(r.exitCode, 0) << command.join(u' ').toStdString() << ": " << r.err.constData();
            // A command that succeeds still has to say something, on one of its two outputs.
            EXPECT_FALSE(r.out.isEmpty() && r.err.isEmpty()) << command.join(u' ').toStdString();
        }
        const RunResult info = cli(path, {QStringLiteral("info")});
        EXPECT_TRUE(info.out.contains("Files in archive: 3\n")) << info.out.constData();
        // Only the archive behind bound was given an unfinished tag write. Comparing with the
        // folder asks for the message there and for its absence on the full disk.
        EXPECT_EQ(info.err.contains("1 tag write cut short waits to be undone"), c.folder == bound)
            << info.err.constData();
        // Goes beyond the exit status: the search has to find the right song although nothing can
        // be written.
        const RunResult found = cli(path, {QStringLiteral("search"), QStringLiteral("Title"),
                                           QStringLiteral("Contains"), QStringLiteral("Song b")});
        EXPECT_TRUE(found.out.contains("b.mp3")) << found.out.constData();
        const RunResult members = cli(path, {QStringLiteral("collections")});
        EXPECT_TRUE(members.out.contains("Party")) << members.out.constData();

        for (const QStringList &command : writingCommands()) {
            if (command.first() == QLatin1String("add") || command.first() == QLatin1String("reread"))
                continue; // they read files before the archive: covered by the others
            const RunResult r = cli(path, command);
            // Status 2 is the same one the refused files give; the reason is told apart only by
            // the text checked next.
            EXPECT_EQ(r.exitCode, 2) << command.join(u' ').toStdString() << ": " << r.err.constData();
            EXPECT_TRUE(archiveLine(r.err, path).contains(c.writersSee))
                << command.join(u' ').toStdString() << ": " << r.err.constData();
        }
        // The archive is compared byte for byte, so a write that was begun and then failed would
        // show as well.
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(filesIn(c.folder), filesBefore);
    }
    ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
}

// Another program adds to the archive, one transaction after another, each holding the write lock
// for a while; the rows it adds wait in the text index's queue. Commands of every kind still get
// their turn (those that only read need no lock, opening takes none, the others wait for it), and
// none fails.
TEST_F(CliArchiveAccess, CommandsOfEveryKindSucceedWhileAnotherProgramAdds)
{
    const QString path = root + QStringLiteral("/kolvane.db");
    makeArchive(path);
    // Both are shared between the threads: commits tells the test that the first transaction is
    // in, and stop tells the writer to finish.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    QString writerError;
    std::thread adder([&] {
        // An exception that left the thread's function would end the whole program, so a database
        // error is kept as text and checked after the join.
        try {
            Connection c;
            c.open(path);
            // Prepared once and used for every row. The inner select takes the drive number from a
            // row already there, which is why makeArchive has to run first.
            Statement insert(c, QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dArtist) VALUES (?, "
                                               "(SELECT dDriveSerialNumber FROM maindata LIMIT 1), 'Other')"));
            // The number goes on counting across transactions, so no path repeats. stop is looked
            // at only between transactions, so the last one is always committed or has failed,
            // never just left open by the loop.
            for (int n = 0; !stop;) {
                c.exec(QStringLiteral("BEGIN IMMEDIATE"));
                QElapsedTimer held;
                held.start();
                // The lock is held for at least 300 ms; with a pause of 20 ms after each row, that
                // makes about 15 rows a transaction.
                while (held.elapsed() < 300) {
                    // The statement has to be reset before a new value can be bound to it.
                    insert.reset();
                    insert.bind(1, QStringLiteral("/other/%1.mp3").arg(++n));
                    insert.exec();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                c.exec(QStringLiteral("COMMIT"));
                ++commits;
                // Leaves a gap without the lock in which a waiting command can take it; without
                // the pause the next BEGIN IMMEDIATE would follow almost at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const DatabaseError &e) {
            writerError = e.message();
        }
    });
    // The commands start only when the writer is really at work. The second condition ends the
    // wait when the writer failed before its first commit, which would otherwise never come.
    while (commits == 0 && writerError.isEmpty())
        std::this_thread::yield();
    QList<QStringList> commands = readingCommands();
    // The order matters for the collection: Other has to be created before b.mp3 can be put into
    // it.
    commands += QList<QStringList>{
        {QStringLiteral("show"), lib + QStringLiteral("/a.mp3")},
        {QStringLiteral("playlist"), playlist},
        {QStringLiteral("tag"), lib + QStringLiteral("/b.mp3"), QStringLiteral("--set"), QStringLiteral("Title=New")},
        {QStringLiteral("collection"), QStringLiteral("Other"), QStringLiteral("--create")},
        {QStringLiteral("collection"), QStringLiteral("Other"), QStringLiteral("--add"),
         lib + QStringLiteral("/b.mp3")},
        {QStringLiteral("delete"), lib + QStringLiteral("/c.mp3")},
        {QStringLiteral("reread"), lib + QStringLiteral("/a.mp3")},
        {QStringLiteral("add"), lib},
    };
    // The checks in this loop are EXPECT and not ASSERT for a reason: leaving the test before the
    // join would destroy a running thread object, and that ends the program.
    for (const QStringList &command : commands) {
        const RunResult r = cli(path, command);
        EXPECT_EQ(r.exitCode, 0) << command.join(u' ').toStdString() << ": " << r.err.constData();
        // SQLite reports a lock it could not get as "database is locked". The word must not even
        // appear as a warning beside a successful exit status.
        EXPECT_FALSE(r.err.contains("locked")) << command.join(u' ').toStdString() << ": " << r.err.constData();
    }
    stop = true;
    // After the join the writer has ended and its connection is closed, so writerError holds its
    // final value.
    adder.join();
    EXPECT_TRUE(writerError.isEmpty()) << writerError.toStdString();
}
