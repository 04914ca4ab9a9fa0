#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kolvane::test {

// Path of a committed fixture below tests/data.
QString dataPath(const QString &relative);

// Path of the kolvane-cli program built with the tests.
QString cliPath();

// Whether a program is on PATH (encoders such as lame, oggenc, sox, ffmpeg).
bool haveProgram(const QString &program);

struct RunResult {
    int exitCode = -1; // -1 when the program could not be started or crashed
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (time-out in milliseconds) and returns what it printed.
RunResult runProgram(const QString &program, const QStringList &args, int timeoutMs = 120000,
                     const QByteArray &input = {});

// Reads and writes whole files; a failure fails the running test.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Root writes whatever the permissions say, so read-only and full places are made with mounts in
// a mount namespace of this process alone (the programs it starts see them too). False when not
// root or when the namespace cannot be made.
bool enterPrivateMountNamespace();

// Writes the file "filler" in `folder` until its disk is full.
void fillDisk(const QString &folder);

} // namespace kolvane::test
