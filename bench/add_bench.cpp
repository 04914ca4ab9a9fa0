// Adding files to the archive, over the library bench/make_library.py writes
// (KOLVANE_BENCH_LIBRARY, default /tmp/kolvane-bench/library). Warm cache: every benchmark reads
// the whole library once before it is timed.
//
//  BareRead     opens each file and reads the blocks the readers need (head and tail), nothing else
//  ReadRows     the media layer only: each file read into the row it would become, no archive
//  InsertRows   the archive only: the rows ReadRows makes inserted into a new archive, with an
//               existence query before each (as adding does), in transactions
//  AddNew       the whole add into a new archive (scan, existence query, read, insert)
//  AddAgain     the same folder again: every file already archived (existence queries only)
// Adding reads the files on a reader thread while this one scans and inserts, so AddNew and
// AddAgain report wall time and the CPU time of the whole process (both threads). The reading's
// share of AddNew's CPU is ReadRows' CPU; the rest (scan, existence queries, inserts, handing
// rows between the threads) is AddNew's CPU minus ReadRows'.
#include "benchsupport.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/transaction.h"
#include "import/addfiles.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kolvane;

namespace {

QString libraryFolder()
{
    const QByteArray env = qgetenv("KOLVANE_BENCH_LIBRARY");
    return env.isEmpty() ? QStringLiteral("/tmp/kolvane-bench/library") : QString::fromLocal8Bit(env);
}

const QStringList &libraryFiles()
{
    static const QStringList files = [] {
        QStringList list;
        QDirIterator it(libraryFolder(),
                        {QStringLiteral("*.mp3"), QStringLiteral("*.ogg"), QStringLiteral("*.wav"),
                         QStringLiteral("*.ape"), QStringLiteral("*.mac")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            list.append(QFileInfo(it.next()).canonicalFilePath());
        list.sort();
        return list;
    }();
    return files;
}

// Head and tail of each file: the ID3v2 tag and first frames or pages, the ID3v1/APE tags and
// the last Ogg page.
qint64 bareRead(const QString &path)
{
    static thread_local char buffer[64 * 1024];
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    qint64 total = ::pread(fd, buffer, 16 * 1024, 0);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 16 * 1024)
        total += ::pread(fd, buffer, 8 * 1024, std::max<off_t>(16 * 1024, size - 8 * 1024));
    ::close(fd);
    return total;
}

bool haveLibrary(benchmark::State &state)
{
    if (libraryFiles().isEmpty()) {
        state.SkipWithError("no library: run bench/make_library.py first (see bench/add_bench.sh)");
        return false;
    }
    return true;
}

void warmCache()
{
    static bool warm = false;
    if (warm)
        return;
    for (const QString &f : libraryFiles()) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            benchmark::DoNotOptimize(file.readAll().size());
    }
    warm = true;
}

// A new, empty archive in a temporary folder, and the media context it gives.
struct NewArchive {
    QTemporaryDir dir;
    Connection db;
    MediaRowContext media;

    NewArchive()
    {
        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        options.path = dir.filePath(QStringLiteral("kolvane.db"));
        media.widths = openArchive(db, options, ui).widths;
    }
};

// One file read into the row adding would insert (the volume looked up per file here).
bool readRow(const PresentVolumes &drives, const QString &path, ArchiveRow &row)
{
    static const MediaRowContext media = [] {
        MediaRowContext m;
        m.widths.title = m.widths.artist = m.widths.album = m.widths.comment = m.widths.composer = 100;
        m.widths.driveLabel = 50;
        return m;
    }();
    const PathMedium m = mediumOfPath(drives, path);
    FoundFile file;
    file.fileName = path;
    file.diskId = m.diskId;
    file.storedPath = m.storedPath;
    return buildFileRow(file, media, row);
}

void bmBareRead(benchmark::State &state)
{
    if (!haveLibrary(state))
        return;
    warmCache();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString &f : libraryFiles())
            bytes += bareRead(f);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * libraryFiles().size());
}

void bmReadRows(benchmark::State &state)
{
    if (!haveLibrary(state))
        return;
    warmCache();
    const PresentVolumes drives = listPresentVolumes();
    for (auto _ : state) {
        int ok = 0;
        for (const QString &f : libraryFiles()) {
            ArchiveRow row;
            ok += readRow(drives, f, row) ? 1 : 0;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * libraryFiles().size());
}

void bmInsertRows(benchmark::State &state)
{
    if (!haveLibrary(state))
        return;
    const PresentVolumes drives = listPresentVolumes();
    QList<ArchiveRow> rows;
    for (const QString &f : libraryFiles()) {
        ArchiveRow row;
        if (readRow(drives, f, row))
            rows.append(row);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = std::make_unique<NewArchive>();
        state.ResumeTiming();
        {
            Transaction t(archive->db, Transaction::Kind::Immediate);
            for (const ArchiveRow &row : rows) {
                benchmark::DoNotOptimize(findRow(archive->db, row.path, row.diskId));
                appendRow(archive->db, row);
            }
            t.commit();
        }
        state.PauseTiming();
        archive.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}

qint64 addLibrary(Connection &db, const MediaRowContext &media, const PresentVolumes &drives)
{
    AddSession session(db, media, drives);
    AddProgress progress;
    ScanResult run;
    addFolder(libraryFolder(), Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run);
    return run.counts.added + run.counts.existing;
}

void bmAddNew(benchmark::State &state)
{
    if (!haveLibrary(state))
        return;
    warmCache();
    const PresentVolumes drives = listPresentVolumes();
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = std::make_unique<NewArchive>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(addLibrary(archive->db, archive->media, drives));
        state.PauseTiming();
        archive.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * libraryFiles().size());
}

void bmAddAgain(benchmark::State &state)
{
    if (!haveLibrary(state))
        return;
    warmCache();
    const PresentVolumes drives = listPresentVolumes();
    NewArchive archive;
    addLibrary(archive.db, archive.media, drives);
    for (auto _ : state)
        benchmark::DoNotOptimize(addLibrary(archive.db, archive.media, drives));
    state.SetItemsProcessed(state.iterations() * libraryFiles().size());
}

} // namespace

BENCHMARK(bmBareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bmReadRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bmInsertRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bmAddNew)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(bmAddAgain)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return kolvane::bench::runBenchmarks(argc, argv);
}
