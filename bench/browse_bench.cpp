// Speed of the browse window on a large archive, under the offscreen platform: the time until the
// flat list shows its first rows, sorting it by Artist, expanding an artist node of 1,000 files,
// and the process's peak memory per listed row.
//
// The archive (KOLVANE_BENCH_ROWS rows, 1,000,000 by default; 1,000 artists of equal size) is
// generated once into KOLVANE_BENCH_ARCHIVE (default: kolvane-browse-bench-<rows>.db in the
// temporary folder) and reused while it holds that many rows.
#include "benchsupport.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "browse/browsewindow.h"
#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

constexpr int kArtists = 1000;

QString artistName(int n)
{
    static const char *first[] = {"Marlow", "Kestrel", "Ondine", "Brass", "Velvet", "Northern", "Paper", "Silver"};
    return QString::fromLatin1(first[n % 8]) + QStringLiteral(" Band ") + QString::number(n);
}

Connection &archive()
{
    bench::GeneratedRows style;
    style.artist = [](std::mt19937 &, int i) { return artistName(i % kArtists); };
    style.diskId = [](int i) { return i % 3 ? QStringLiteral("ABCD1234") : QStringLiteral("EEEE0001"); };
    return bench::generatedArchive("browse", [&style](const QString &path, int rows) {
        bench::generateArchive(path, rows, style);
    });
}

struct Fixture {
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{archive()};
    MediaState media;
    ViewContext context;
    explicit Fixture(int topLevelIndex)
    {
        media.setVolumes({{QStringLiteral("ABCD1234"), {}, QStringLiteral("/media/music")}});
        context.settings = &settings;
        context.rows = &rows;
        context.media = &media;
        settings.writeRegInt(QStringLiteral("LAST_BROWSE_TOP_LEVEL"), topLevelIndex);
    }
};

// Paints the window, so every visible row has been read.
void paint(QWidget &w)
{
    w.grab();
    QApplication::processEvents();
}

void bmFlatListFirstRows(benchmark::State &state)
{
    archive();
    for (auto _ : state) {
        Fixture f(3);
        QElapsedTimer timer;
        timer.start();
        BrowseWindow w(f.context);
        w.resize(1200, 800);
        w.show();
        paint(w);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["rows"] = w.resultList()->model()->rowCount();
    }
    state.counters["peak_kb"] = bench::peakKilobytes();
    state.counters["peak_bytes_per_row"] = bench::peakKilobytes() * 1024.0 / bench::rowCount();
}
BENCHMARK(bmFlatListFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void bmFlatListSortByArtist(benchmark::State &state)
{
    Fixture f(3);
    BrowseWindow w(f.context);
    w.resize(1200, 800);
    w.show();
    paint(w);
    ResultList *list = w.resultList();
    const int artist = sectionOfKind(list->model()->columns(), KindArtist);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->sortByColumn(artist, ColumnSort::Toggle); // toggles: ascending, descending, ...
        paint(w);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["peak_kb"] = bench::peakKilobytes();
}
BENCHMARK(bmFlatListSortByArtist)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void bmExpandArtistNode(benchmark::State &state)
{
    Fixture f(0);
    BrowseWindow w(f.context);
    w.resize(1200, 800);
    w.show();
    paint(w);
    ResultList *list = w.resultList();
    ResultListModel *m = list->model();
    const QModelIndex node = m->index(m->rowCount() / 2, 0);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->view()->expand(node);
        list->view()->scrollTo(m->index(0, 0, node), QAbstractItemView::PositionAtTop);
        paint(w);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["children"] = m->rowCount(node);
        list->view()->collapse(node);
    }
    state.counters["nodes"] = m->rowCount();
}
BENCHMARK(bmExpandArtistNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
