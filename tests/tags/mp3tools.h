#pragma once

// Real MP3 files for the tests: a short sine encoded by lame, tagged by mutagen (the independent
// reader and writer the tests compare against).

#include "testsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kolvane::test {

inline const QString &systemPython()
{
    static const QString python = QStringLiteral("/usr/bin/python3");
    return python;
}

inline bool haveMp3Tools()
{
    return haveProgram(QStringLiteral("lame")) && haveProgram(QStringLiteral("sox"))
           && runProgram(systemPython(), {QStringLiteral("-c"), QStringLiteral("import mutagen")}).exitCode == 0;
}

// Encodes `seconds` of a sine with lame and the given options into dir/name; empty on failure.
inline QString makeMp3(const QString &dir, const QString &name, const QStringList &lameArgs, double seconds = 1.0,
                       const QString &channels = QStringLiteral("2"))
{
    const QString wav = QDir(dir).filePath(name + QStringLiteral(".wav"));
    const QString mp3 = QDir(dir).filePath(name);
    if (runProgram(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                           QStringLiteral("-c"), channels, wav, QStringLiteral("synth"),
                                           QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")})
            .exitCode
        != 0)
        return {};
    QStringList args{QStringLiteral("--quiet")};
    args += lameArgs;
    args << wav << mp3;
    if (runProgram(QStringLiteral("lame"), args).exitCode != 0)
        return {};
    QFile::remove(wav);
    return mp3;
}

// Runs a Python snippet with mutagen; `args` reach it as sys.argv[1:]. Returns its standard output.
inline RunResult runPython(const QString &script, const QStringList &args = {})
{
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return runProgram(systemPython(), all);
}

// What mutagen reads from a file's ID3 tag: {"FRAMEKEY": "text", ...} of its frames
// (HashKey -> pprint of the frame), plus "version".
inline QJsonObject mutagenFrames(const QString &path)
{
    const RunResult r = runPython(QStringLiteral(R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
out = {k: repr(f) for k, f in t.items()}
out["version"] = "2.%d" % t.version[1]
print(json.dumps(out))
)PY"),
                                  {path});
    return QJsonDocument::fromJson(r.out).object();
}

} // namespace kolvane::test
