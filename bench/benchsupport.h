#pragma once

// What the benchmark programs share: the generated large archives and the benchmark main.
#include "archive/connection.h"
#include "archive/statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace kolvane::bench {

// Rows of a generated archive: KOLVANE_BENCH_ROWS, 1,000,000 by default.
inline int rowCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOLVANE_BENCH_ROWS", &ok);
    return ok && n > 0 ? n : 1000000;
}

// Where the archive of one benchmark lies: KOLVANE_BENCH_ARCHIVE, or
// "kolvane-<name>-bench-<rows>.db" in the temporary folder.
inline QString archivePath(const char *name)
{
    const QString path = qEnvironmentVariable("KOLVANE_BENCH_ARCHIVE");
    if (!path.isEmpty())
        return path;
    return QDir::temp().filePath(QStringLiteral("kolvane-%1-bench-%2.db").arg(QLatin1String(name)).arg(rowCount()));
}

// The archive of rowCount() rows at archivePath(name), opened read-only for the whole process.
// `generate` writes it anew unless an earlier run left one that holds that many rows.
inline Connection &generatedArchive(const char *name, const std::function<void(const QString &, int)> &generate)
{
    static std::unique_ptr<Connection> connection;
    if (connection)
        return *connection;
    const QString path = archivePath(name);
    bool fresh = false;
    if (QFile::exists(path)) {
        Connection probe;
        probe.open(path, Connection::OpenMode::ReadOnly);
        Statement q(probe, QStringLiteral("select count(*) from maindata"));
        fresh = q.next() && q.toInt(0) == rowCount();
    }
    if (!fresh) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        std::fprintf(stderr, "generating %d rows into %s ...\n", rowCount(), qPrintable(path));
        QElapsedTimer timer;
        timer.start();
        generate(path, rowCount());
        std::fprintf(stderr, "generated in %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    connection = std::make_unique<Connection>();
    connection->open(path, Connection::OpenMode::ReadOnly);
    return *connection;
}

// The body of a benchmark program's main, once its application object exists: `prepare` runs
// before any benchmark (to generate inputs outside the timings).
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kolvane::bench
