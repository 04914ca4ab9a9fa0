// kolvane-cli pack, and the command list that the manual page and the completion must keep up with.
#include "../archive/archivetestutil.h"
#include "testsupport.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Words in `more` come after the command word, so they reach pack as its own arguments, while the
// archive option stands before the command.
RunResult pack(const QString &archive, const QStringList &more = {})
{
    return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive, QStringLiteral("pack")} + more);
}

} // namespace

// Packing is judged by the file size and by the rows: a file that shrank but lost or changed a row
// fails on the dump compared at the end.
TEST(CliPack, GivesBackTheSpaceOfRemovedRowsAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    QStringList before;
    {
        // The connection lives in its own block so that it is closed before pack starts, because
        // pack needs the archive to itself. `before` is declared outside to outlive it.
        Connection db;
        SilentArchiveUi ui;
        openArchive(db, {path}, ui);
        for (int i = 1; i <= 3000; ++i)
            appendRow(db, sampleRow(i));
        // The archive is new, so the ids run from 1 to 3000. This leaves 1 to 100, the 100 files
        // counted after packing.
        db.exec(QStringLiteral("delete from maindata where id > 100"));
        before = dumpRows(db);
    }
    // Measured after the deletion, so it still includes the space of the 2900 removed rows.
    const qint64 sizeBefore = QFileInfo(path).size();

    const RunResult r = pack(path);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Database packed successfully.")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("bytes after packing")) << r.out.toStdString();
    // One row in thirty is left. A quarter of the old size is a loose limit that leaves room for
    // the parts of the file that do not shrink with the rows.
    EXPECT_LT(QFileInfo(path).size(), sizeBefore / 4);

    Connection db;
    SilentArchiveUi ui;
    EXPECT_EQ(openArchive(db, {path}, ui).fileCount, 100);
    EXPECT_EQ(dumpRows(db), before);
}

TEST(CliPack, FailsWithoutChangeWhileAnotherProgramReadsTheArchive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    Connection db;
    SilentArchiveUi ui;
    openArchive(db, {path}, ui);
    for (int i = 1; i <= 20; ++i)
        appendRow(db, sampleRow(i));
    const QStringList before = dumpRows(db);
    // The open transaction and the fetched row together keep this connection reading while pack
    // runs in another process.
    db.exec(QStringLiteral("BEGIN"));
    Statement read(db, QStringLiteral("select count(*) from maindata"));
    ASSERT_TRUE(read.next());

    const RunResult r = pack(path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Exclusive rights to the database is needed")) << r.err.toStdString();
    // The statement is reset before the transaction ends, so no read is left hanging when the rows
    // are dumped for the comparison.
    read.reset();
    db.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(dumpRows(db), before);

    // A surplus word is a usage error with exit code 2, distinct from the 1 of a pack that was
    // called correctly but could not be done.
    EXPECT_EQ(pack(path, {QStringLiteral("now")}).exitCode, 2);
}

// Packing needs room for a second copy of the archive: on a disk without it the message says the
// disk is full (not that another program holds the archive), and no row is lost.
TEST(CliPack, AFullDiskIsSaidAndNoRowIsLost)
{
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs root to mount a small file system in a private mount namespace";
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    // A small file system of its own can be filled quickly, and filling it takes no space from the
    // disk the other tests use.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=8m"), 0);
    const QString path = small + QStringLiteral("/kolvane.db");
    QStringList before;
    {
        Connection db;
        SilentArchiveUi ui;
        openArchive(db, {path}, ui);
        for (int i = 1; i <= 3000; ++i)
            appendRow(db, sampleRow(i));
        // 2000 of the 3000 rows stay, so even the packed copy is large and cannot fit into the
        // little space left below.
        db.exec(QStringLiteral("delete from maindata where id > 2000"));
        before = dumpRows(db);
    }
    // What is left is more than opening needs and less than a copy of the archive.
    {
        QFile filler(small + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush after each block pushes it out of QFile's buffer, so a full disk ends the loop
        // at once instead of showing up only at close.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // Cutting 512 * 1024 = 524288 bytes off the filler frees about that much, whatever size
        // the archive has grown to.
        ASSERT_TRUE(filler.resize(filler.size() - 512 * 1024));
    }
    // Guards the set-up: if the rows ever became so small that the archive fitted into the freed
    // space, packing could succeed and the test would prove nothing.
    ASSERT_LT(512 * 1024, QFileInfo(path).size());

    const RunResult r = pack(path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("the disk that holds it is full")) << r.err.toStdString();
    // A busy archive and a full disk both end with exit code 1, so only the text tells the user
    // which one it was.
    EXPECT_FALSE(r.err.contains("Exclusive rights")) << r.err.toStdString();
    // The filler goes first, so that reopening the archive and reading it back do not depend on
    // the little space that was left.
    QFile::remove(small + QStringLiteral("/filler"));
    Connection db;
    SilentArchiveUi ui;
    EXPECT_EQ(openArchive(db, {path}, ui).fileCount, 2000);
    EXPECT_EQ(dumpRows(db), before);
    // The archive file is on the mounted disk, so it is closed before the unmount. The unmount in
    // turn comes before QTemporaryDir clears its tree, since a directory in use as a mount point
    // cannot be removed.
    db.close();
    ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
}

// The commands are taken from the program's own help, so a new command is checked here without
// anyone adding it to this test.
TEST(CliCommandList, ManualPageAndCompletionNameEveryCommand)
{
    const RunResult help = runProgram(cliPath(), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    const QString text = QString::fromUtf8(help.out);
    const QString commandsPart = text.mid(text.indexOf(QStringLiteral("Commands:")));
    QStringList commands;
    // Exactly two spaces and then a lower-case letter: a line indented further is not taken for a
    // command. The multiline option lets ^ match at every line and not just at the start of the
    // text.
    static const QRegularExpression line(QStringLiteral("^  ([a-z][a-z-]*)\\b"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(commandsPart); it.hasNext();)
        commands << it.next().captured(1);
    // If the layout of the help changed and the pattern matched nothing, the loop below would pass
    // without checking anything. This minimum prevents that.
    ASSERT_GE(commands.size(), 15) << text.toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("pack")));

    QFile man(QStringLiteral(KOLVANE_DATA_DIR "/kolvane-cli.1"));
    QFile completion(QStringLiteral(KOLVANE_DATA_DIR "/kolvane-cli.bash-completion"));
    ASSERT_TRUE(man.open(QIODevice::ReadOnly));
    ASSERT_TRUE(completion.open(QIODevice::ReadOnly));
    const QString manText = QString::fromUtf8(man.readAll());
    const QString completionText = QString::fromUtf8(completion.readAll());
    // From local commands="add pack" this takes add and pack. Without a match the capture is
    // empty, and every command is then reported as lacking.
    static const QRegularExpression listed(QStringLiteral("local commands=\"([^\"]*)\""));
    const QStringList completed = listed.match(completionText).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &c : commands) {
        // The command has to open a bold line of its own in the manual page; a mention within
        // running text does not count.
        EXPECT_TRUE(manText.contains(
            QRegularExpression(QStringLiteral("^\\.B %1\\b").arg(c), QRegularExpression::MultilineOption)))
            << "manual page lacks " << c.toStdString();
        EXPECT_TRUE(completed.contains(c)) << "completion lacks " << c.toStdString();
    }
}
