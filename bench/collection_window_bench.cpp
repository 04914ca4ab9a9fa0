// Speed of the collection window on a large archive, under the offscreen platform: the time until
// a collection of 100,000 members (every tenth row of a 1,000,000-row archive, in a shuffled order)
// shows its first rows, the time until its totals show too, and the process's peak memory.
//
// The archive is the one of bench_collections (KOLVANE_BENCH_ARCHIVE, or
// kolvane-collections-bench-<rows>.db in the temporary folder), generated here the same way when
// it is missing.
#include "benchsupport.h"
#include "collectionarchive.h"

#include "archive/connection.h"
#include "collections/collectionservices.h"
#include "collections/collectionstore.h"
#include "collections/collectionwindow.h"
#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

void bmCollectionWindowFirstRows(benchmark::State &state)
{
    Connection &db = bench::collectionArchive();
    const qint32 id = *findCollectionByName(db, QStringLiteral("Big"));
    QTemporaryDir settingsDir;
    SettingsStore settings(settingsDir.path() + QStringLiteral("/Kolvane.conf"));
    ArchiveRowSource rows(db);
    MediaState media;
    media.setVolumes({{QStringLiteral("ABCD1234"), {}, QStringLiteral("/media/music")}});
    CollectionServices services;
    services.connection = &db;
    ViewContext context;
    context.settings = &settings;
    context.rows = &rows;
    context.media = &media;
    context.collections = &services;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CollectionWindow w(context, id, CollectionOpenMode::Plain);
        w.resize(1200, 800);
        w.show();
        w.grab(); // every visible row has been read
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The totals are added up right after the first rows show.
        QApplication::processEvents();
        state.counters["totals_shown_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["lines"] = w.resultList()->model()->rowCount();
        state.counters["files"] = w.totals().files;
    }
    state.counters["peak_kb"] = bench::peakKilobytes();
}
BENCHMARK(bmCollectionWindowFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { bench::collectionArchive(); });
}
