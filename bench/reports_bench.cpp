// Speed of the summary and of the export on a large archive (KOLVANE_BENCH_ROWS rows, 1,000,000
// by default; the collection benchmarks' generated archive): the summary's tree and the figures
// of every node, and every row exported to CSV (rows/s; the peak memory shows that the rows
// stream through and are not held).
#include "benchsupport.h"
#include "collectionarchive.h"

#include "export/archiveexport.h"
#include "maintenance/archivesummary.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kolvane;

namespace {

// The summary window's work: the tree, then each node selected in turn, with the archive read as
// the desktop program reads it.
void bmSummaryOfEveryNode(benchmark::State &state)
{
    Connection &c = bench::readMapped(bench::collectionArchive(), true);
    qint64 files = 0;
    int nodes = 0;
    for (auto _ : state) {
        nodes = 0;
        const QList<SummaryNode> tree = summaryTree(c);
        for (const SummaryNode &top : tree) {
            files = std::max(files, summaryFigures(c, top).files);
            ++nodes;
            for (const SummaryNode &child : top.children) {
                benchmark::DoNotOptimize(summaryFigures(c, child));
                ++nodes;
            }
        }
    }
    state.counters["rows"] = double(files);
    state.counters["nodes"] = nodes;
}
BENCHMARK(bmSummaryOfEveryNode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The figures of "Total" alone: one pass over every row.
void bmSummaryTotal(benchmark::State &state)
{
    Connection &c = bench::readMapped(bench::collectionArchive(), true);
    SummaryNode total;
    for (auto _ : state)
        benchmark::DoNotOptimize(summaryFigures(c, total));
}
BENCHMARK(bmSummaryTotal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// An export as kolvane-cli writes it (read calls, so the peak memory is the program's own).
void bmExportCsv(benchmark::State &state)
{
    Connection &c = bench::readMapped(bench::collectionArchive(), false);
    QTemporaryDir dir;
    const SettingsStore settings(dir.filePath(QStringLiteral("Kolvane.conf"))); // the default columns
    const QList<ArchiveExportColumn> columns = visibleArchiveColumns(settings);
    const QString file = dir.filePath(QStringLiteral("all.csv"));
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<TableExporter> e = createFileExporter(ExportFormat::Text, file, {});
        const ArchiveExportResult r = exportArchiveRows(c, allRowsStatement(), columns, {}, *e);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.error));
        rows = r.rows;
    }
    state.counters["rows"] = rows;
    state.counters["columns"] = double(columns.size());
    state.counters["rows/s"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["MB"] = double(QFile(file).size()) / 1e6;
    state.counters["peakKB"] = bench::peakKilobytes();
}
BENCHMARK(bmExportCsv)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { bench::collectionArchive(); });
}
