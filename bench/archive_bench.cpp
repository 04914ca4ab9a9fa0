// Speed of the archive: appending rows inside transactions, findRow, counting the files, and the
// whole opening sequence of a large archive.
//
// The large archive (KOLVANE_BENCH_ROWS rows, 1,000,000 by default) is generated once through
// the same insert path as the program (openArchive, then appendRow inside transactions of 10,000
// rows) into KOLVANE_ARCHIVE_BENCH (default: kolvane-archive-bench-<rows>.db in the temporary
// folder), and reused while it holds that many rows. Run with --generate-only to just make it.
#include "benchsupport.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiverepair.h"
#include "archive/archiverow.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

using namespace kolvane;

namespace {

// Preparing archives: questions answered "No", errors printed.
class QuietUi : public SilentArchiveUi
{
public:
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

int rowCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOLVANE_BENCH_ROWS", &ok);
    return ok && n > 0 ? n : 1000000;
}

QString bigArchivePath()
{
    const QString path = qEnvironmentVariable("KOLVANE_ARCHIVE_BENCH");
    return path.isEmpty() ? QDir::temp().filePath(QStringLiteral("kolvane-archive-bench-%1.db").arg(rowCount())) : path;
}

QString diskIdOf(int i)
{
    return QStringLiteral("%1").arg(0x1A2B0000u + unsigned(i % 40), 8, 16, QLatin1Char('0')).toUpper();
}

QString pathOf(int i)
{
    return QStringLiteral("/Music/Artist %1/Album %2/%3 - Track title number %4.mp3")
        .arg(i / 2000)
        .arg(i / 12)
        .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
        .arg(i);
}

ArchiveRow rowOf(int i)
{
    ArchiveRow r;
    r.groupId = 1;
    r.format = 2;
    r.year = 1960 + i % 60;
    r.track = i % 12 + 1;
    r.fileSize = 2000 + i % 9000;
    r.driveTypeNo = 3;
    r.formatVersion = 1;
    r.formatDetail = 3;
    r.mpegBitRate = 128 + 32 * (i % 6);
    r.channelMode = 1;
    r.mpegFrequency = 44100;
    r.mpegFrames = 5000 + i % 20000;
    r.title = QStringLiteral("Track title number %1").arg(i);
    r.artist = QStringLiteral("Artist %1").arg(i / 2000);
    r.album = QStringLiteral("Album %1").arg(i / 12);
    r.comment = QStringLiteral("Ripped with care");
    r.genre = QStringLiteral("Rock");
    r.encoder = QStringLiteral("LAME 3.100");
    r.path = pathOf(i);
    r.diskId = diskIdOf(i);
    r.driveLabel = QStringLiteral("MUSIC");
    r.mpegEncoder = QStringLiteral("LAME");
    r.mpegOriginal = true;
    r.length = 120.0 + i % 300;
    r.dateAdded = QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(12, 0));
    r.fileDate = QDateTime(QDate(2020, 1, 1).addDays(i % 1000), QTime(0, 0));
    return r;
}

// Appends rows [from, to) in transactions of `perTransaction` rows.
void appendRows(Connection &db, int from, int to, int perTransaction)
{
    for (int start = from; start < to; start += perTransaction) {
        Transaction t(db);
        const int end = std::min(to, start + perTransaction);
        for (int i = start; i < end; ++i)
            appendRow(db, rowOf(i));
        t.commit();
    }
}

// The same with the records made beforehand, so only the insert path is timed.
void appendRecords(Connection &db, const QList<ArchiveRow> &records, int perTransaction)
{
    for (qsizetype start = 0; start < records.size(); start += perTransaction) {
        Transaction t(db);
        const qsizetype end = std::min(records.size(), start + perTransaction);
        for (qsizetype i = start; i < end; ++i)
            appendRow(db, records.at(i));
        t.commit();
    }
}

QList<ArchiveRow> records(int from, int count)
{
    QList<ArchiveRow> list;
    list.reserve(count);
    for (int i = from; i < from + count; ++i)
        list.append(rowOf(i));
    return list;
}

// The large archive, generated when missing or of another size.
const QString &bigArchive()
{
    static const QString path = [] {
        const QString p = bigArchivePath();
        QuietUi ui;
        if (QFile::exists(p)) {
            Connection db;
            try {
                if (openArchive(db, {p, 4096}, ui).fileCount == rowCount())
                    return p;
            } catch (const std::exception &) {
            }
            db.close();
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(p + QString::fromLatin1(suffix));
        }
        std::fprintf(stderr, "Generating %d rows into %s ...\n", rowCount(), qPrintable(p));
        QElapsedTimer timer;
        timer.start();
        Connection db;
        openArchive(db, {p}, ui);
        appendRows(db, 0, rowCount(), 10000);
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::fprintf(stderr, "Generated in %.1f s (%.0f rows/s)\n", timer.elapsed() / 1000.0,
                     rowCount() / (timer.elapsed() / 1000.0));
        return p;
    }();
    return path;
}

void bmAppendRowsInTransactions(benchmark::State &state)
{
    const int perTransaction = int(state.range(0));
    const int rows = 20000;
    const QList<ArchiveRow> recs = records(0, rows);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Connection db;
        QuietUi ui;
        openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
        state.ResumeTiming();
        appendRecords(db, recs, perTransaction);
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(bmAppendRowsInTransactions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Appending to the large archive: the unique index and the other indexes are deep there.
void bmAppendRowsToLargeArchive(benchmark::State &state)
{
    Connection db;
    QuietUi ui;
    openArchive(db, {bigArchive(), 4096}, ui);
    const int rows = 10000;
    const QList<ArchiveRow> recs = records(rowCount() + 1, rows);
    for (auto _ : state) {
        Transaction t(db);
        for (const ArchiveRow &r : recs)
            appendRow(db, r);
        t.rollback(); // leave the archive as it was
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(bmAppendRowsToLargeArchive)->Unit(benchmark::kMillisecond);

void bmFindRow(benchmark::State &state)
{
    Connection db;
    QuietUi ui;
    openArchive(db, {bigArchive(), 4096}, ui);
    const bool existing = state.range(0) != 0;
    std::mt19937 rng(7);
    QList<QPair<QString, QString>> keys;
    for (int k = 0; k < 4096; ++k) {
        const int i = int(rng() % unsigned(rowCount()));
        keys.append({existing ? pathOf(i) : pathOf(i) + QStringLiteral(".missing"), diskIdOf(i)});
    }
    qsizetype n = 0;
    for (auto _ : state) {
        const auto &k = keys.at(n++ % keys.size());
        const int id = findRow(db, k.first, k.second);
        benchmark::DoNotOptimize(id);
        if ((id >= 0) != existing)
            state.SkipWithError("FindRow gave a wrong answer");
    }
}
BENCHMARK(bmFindRow)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void bmCountArchiveFiles(benchmark::State &state)
{
    Connection db;
    QuietUi ui;
    openArchive(db, {bigArchive(), 4096}, ui);
    for (auto _ : state)
        benchmark::DoNotOptimize(countArchiveFiles(db));
}
BENCHMARK(bmCountArchiveFiles)->Unit(benchmark::kMillisecond);

// The whole opening sequence of start-up: connect, test, checks and upgrades (none needed),
// column widths and the count.
void bmOpenArchive(benchmark::State &state)
{
    const QString path = bigArchive();
    QuietUi ui;
    for (auto _ : state) {
        Connection db;
        const ArchiveOpenResult r = openArchive(db, {path, 4096}, ui);
        benchmark::DoNotOptimize(r.fileCount);
        db.close();
    }
}
BENCHMARK(bmOpenArchive)->Unit(benchmark::kMillisecond);

// The full index test (PRAGMA quick_check) that small archives and unclean ends get at opening.
void bmTestArchiveFull(benchmark::State &state)
{
    Connection db;
    QuietUi ui;
    openArchive(db, {bigArchive(), 4096}, ui);
    for (auto _ : state)
        benchmark::DoNotOptimize(testArchive(db, ui, TestMode::Silent, TestDepth::Full));
}
BENCHMARK(bmTestArchiveFull)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--generate-only") == 0) {
            bigArchive();
            return 0;
        }
    }
    return kolvane::bench::runBenchmarks(argc, argv);
}
