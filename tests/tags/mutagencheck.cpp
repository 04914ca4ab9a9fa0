/*
 * Starts python3 as a child process so that mutagen can read a tagged file, and hands the printed
 * result back as a JSON object. The two readers are Python snippets given to runMutagen, which
 * runs them and reports a failed exit; haveMutagen lets a test find out beforehand whether to
 * skip.
 */
#include "mutagencheck.h"

#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kolvane::test {

namespace {

// The Debian package installs mutagen for the system's python3.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

bool haveMutagen()
{
    // The static keeps the first answer, so the probe starts Python once per test process.
    static const bool have = runProgram(python(), {QStringLiteral("-c"), QStringLiteral("import mutagen")}).exitCode
                             == 0;
    return have;
}

QJsonObject runMutagen(const QString &script, const QStringList &args)
{
    const RunResult r = runProgram(python(), QStringList{QStringLiteral("-c"), script} + args);
    if (r.exitCode != 0) {
        ADD_FAILURE() << "mutagen failed: " << r.err.constData();
        return {};
    }
    // Output that does not parse as a JSON object also becomes an empty object, but without a test
    // failure.
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject mutagenOgg(const QString &path)
{
    // Comments travel as a list of pairs, since a JSON object would lose their order and repeated
    // names.
    return runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.oggvorbis import OggVorbis
f = OggVorbis(sys.argv[1])
print(json.dumps({"vendor": f.tags.vendor, "comments": [[k, v] for k, v in f.tags],
                  "channels": f.info.channels, "sample_rate": f.info.sample_rate,
                  "length": f.info.length}))
)PY"),
                      {path});
}

QJsonObject mutagenApe(const QString &path)
{
    // Values go out as hex because JSON strings cannot hold arbitrary bytes; binary items (kind 1)
    // are dumped raw, others as UTF-8 text.
    return runMutagen(QStringLiteral(R"PY(
import sys, json
from mutagen.apev2 import APEv2
t = APEv2(sys.argv[1])
print(json.dumps({"items": {k: [v.kind, bytes(v.value).hex() if v.kind == 1 else str(v).encode('utf-8').hex()]
                            for k, v in t.items()}}))
)PY"),
                      {path});
}

} // namespace kolvane::test
