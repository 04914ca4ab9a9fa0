#pragma once

// What the benchmark programs share: the generator of large archives, their cache and the
// benchmark main.
#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>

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
        // An archive of an older layout (without the text index, or with rows still queued for
        // it) is written anew, as the programs would upgrade it.
        fresh = q.next() && q.toInt(0) == rowCount() && textindex::exists(probe)
                && textindex::pendingRows(probe, 1) == 0;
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

// Reads `c` through a memory map as the desktop program reads its archive (true), or through read
// calls as kolvane-cli does (false); reconnects when that changes.
inline Connection &readMapped(Connection &c, bool mapped)
{
    if (c.readsMapped() != mapped) {
        c.setMappedReads(mapped ? Connection::kDesktopMappedBytes : 0);
        c.reconnect();
    }
    return c;
}

// What varies between the generated archives of the benchmarks: the seed of the random numbers,
// the artist of row i, and the volume of row i.
struct GeneratedRows {
    std::uint32_t seed = 1214;
    std::function<QString(std::mt19937 &rng, int i)> artist;
    std::function<QString(int i)> diskId = [](int) { return QStringLiteral("ABCD1234"); };
};

// Writes a new archive of `rows` MP3 rows at `path`, in one transaction: titles and albums from a
// few words, eight genres, years 1950-2024, tracks 1-14, sizes, lengths, bit rates 128 or 192,
// dates added over 2,000 days. Rows of one artist are spread over the whole table, as files
// added over years are.
inline void generateArchive(const QString &path, int rows, const GeneratedRows &style)
{
    Connection c;
    c.open(path, Connection::OpenMode::ReadWriteCreate);
    archiveschema::createSchema(c);
    std::mt19937 rng(style.seed);
    static const char *genres[] = {"Rock", "Pop", "Jazz", "Classical", "Folk", "Blues", "Electronic", "Hip-Hop"};
    static const char *words[] = {"Love", "Night", "River", "Light", "Home", "Dance", "Rain", "Fire", "Dream", "Road"};
    Transaction t(c);
    Statement q(c, QStringLiteral(
                       "insert into maindata (dArtist, dTitle, dAlbum, dComment, dGenre, dYear, dTrack, dPath, "
                       "dDriveSerialNumber, dDriveLabel, dDriveLetter, dDriveType, dFormat, dFileSize, dLength, "
                       "dMPEGVersion, dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, dMPEGFrames, "
                       "dMPEGEncoder, dDateAdded, dFileDate) values (?, ?, ?, '', ?, ?, ?, ?, ?, 'MUSIC', "
                       "' ', 3, 2, ?, ?, 3, 1, ?, 44100, 1, 9000, 'LAME3.100', ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        const QString artist = style.artist(rng, i);
        const unsigned r = rng();
        const QString title = QString::fromLatin1(words[r % 10]) + QLatin1Char(' ')
                              + QString::fromLatin1(words[(r >> 4) % 10]) + QLatin1Char(' ') + QString::number(i % 997);
        const QString album = QString::fromLatin1(words[(r >> 8) % 10]) + QStringLiteral(" Sessions ")
                              + QString::number((r >> 12) % 50);
        q.bind(1, artist).bind(2, title).bind(3, album).bind(4, QString::fromLatin1(genres[(r >> 18) % 8]));
        q.bind(5, int(1950 + (r >> 21) % 75)).bind(6, int(1 + i % 14));
        q.bind(7, QStringLiteral("/music/%1/%2/%3.mp3").arg(artist, album).arg(i));
        q.bind(8, style.diskId(i));
        q.bind(9, int(3000 + r % 9000)).bind(10, double(120 + r % 300));
        q.bind(11, int((r >> 3) % 2 ? 192 : 128));
        q.bind(12, QDate(2020, 1, 1).addDays(i % 2000)).bind(13, QDate(2019, 1, 1).addDays(i % 2000));
        q.exec();
        q.reset();
    }
    t.commit();
    // The rows the triggers queued for the text index are indexed, as the programs do after adding.
    Transaction indexing(c);
    while (textindex::indexPendingStep(c, 100000) > 0) {
    }
    indexing.commit();
}

// Peak resident memory of the process in kilobytes (VmHWM).
inline double peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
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
