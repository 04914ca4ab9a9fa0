/*
 * Runs external programs, reads and writes whole files and sets up mounts for tests, raising file
 * errors as gtest failures but returning a failed run as exit code -1 for the caller to judge.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kolvane::test {

QString dataPath(const QString &relative)
{
    return QDir(QStringLiteral(KOLVANE_TEST_DATA_DIR)).filePath(relative);
}

QString cliPath()
{
    return QStringLiteral(KOLVANE_CLI_PATH);
}

bool haveProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

RunResult runProgram(const QString &program, const QStringList &args, int timeoutMs, const QByteArray &input)
{
    RunResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Ends the program's standard input even when nothing was written; a program that reads to the
    // end of input would otherwise wait until the time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // A run cut off here returns exit code -1 and no output, because r still has its defaults.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

bool enterPrivateMountNamespace()
{
    // The order matters: propagation is made private after unshare, so later mounts stay in this
    // process's namespace.
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
           && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void fillDisk(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // The flush pushes each block out of QFile's buffer, so a full disk ends the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

} // namespace kolvane::test
