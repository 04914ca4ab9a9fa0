// The search window's list on a large archive, under the offscreen platform: "Artist Contains the"
// (about 344,000 of 1,000,000 rows) until the list shows its first screen of rows, until the whole
// result is listed, and sorting that list by Artist and by Year.
//
// The archive is the one of bench_search (searcharchive.h), generated once.
#include "benchsupport.h"
#include "searcharchive.h"

#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "search/picklists.h"
#include "search/searchformswidget.h"
#include "search/searchhistory.h"
#include "search/searchservices.h"
#include "search/searchwindow.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

// Rows of the first screen of a list 800 pixels high.
constexpr int kScreenRows = 40;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Fixture {
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{bench::searchArchive()};
    MediaState media;
    SearchHistory history;
    SearchPickLists pickLists;
    SearchServices services;
    ViewContext context;
    std::unique_ptr<SearchWindow> window;

    Fixture()
    {
        media.setVolumes({{QStringLiteral("ABCD1234"), {}, QStringLiteral("/media/music")}});
        services.connection = &bench::searchArchive();
        services.history = &history;
        services.pickLists = &pickLists;
        services.refreshPickLists = [] { return true; };
        context.settings = &settings;
        context.rows = &rows;
        context.media = &media;
        context.search = &services;
        window = std::make_unique<SearchWindow>(context, SearchWindow::SearchMode);
        window->resize(1200, 800);
        window->show();
        // "Artist Contains the"; Artist has a pick list, whose edit text is the value searched for.
        SearchFormsWidget *forms = window->forms();
        forms->fieldBox()->setCurrentIndex(forms->fieldBox()->findText(QStringLiteral("Artist")));
        forms->conditionBox()->setCurrentIndex(forms->conditionBox()->findText(QStringLiteral("Contains")));
        forms->pickListBox()->setEditText(QStringLiteral("the"));
        QApplication::processEvents();
    }
};

// Paints the window, so every visible row has been read.
void paint(QWidget &w)
{
    w.grab();
}

// Runs the search of the form shown and lets the window's events run until it has ended (the
// search works on a thread of its own).
void searchAndWait(SearchWindow &w)
{
    w.runSearch();
    while (w.isSearching())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// The time from pressing "Search" until the list has painted its first screen of rows (manual
// time, wall clock; the process's CPU time in the counter), and until the whole result is listed.
void bmSearchListFirstScreen(benchmark::State &state)
{
    Fixture f;
    SearchWindow &w = *f.window;
    QElapsedTimer timer;
    double cpuStart = 0;
    double firstWall = -1;
    double firstCpu = -1;
    ResultListModel *model = w.resultList()->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &w, [&] {
        if (firstWall < 0 && model->rowCount() >= kScreenRows) {
            paint(w);
            firstWall = double(timer.nsecsElapsed()) / 1e9;
            firstCpu = cpuSeconds() - cpuStart;
        }
    });
    double wholeWall = 0;
    double wholeCpu = 0;
    for (auto _ : state) {
        firstWall = -1;
        timer.start();
        cpuStart = cpuSeconds();
        searchAndWait(w);
        paint(w);
        wholeWall = double(timer.nsecsElapsed()) / 1e9;
        wholeCpu = cpuSeconds() - cpuStart;
        state.SetIterationTime(firstWall);
    }
    state.counters["first_screen_cpu_ms"] = firstCpu * 1000;
    state.counters["whole_list_ms"] = wholeWall * 1000;
    state.counters["whole_list_cpu_ms"] = wholeCpu * 1000;
    state.counters["rows"] = model->rowCount();
    state.counters["peak_kb"] = bench::peakKilobytes();
}
BENCHMARK(bmSearchListFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole result listed (CPU time of the process's main thread).
void bmSearchListWhole(benchmark::State &state)
{
    Fixture f;
    SearchWindow &w = *f.window;
    for (auto _ : state) {
        searchAndWait(w);
        paint(w);
    }
    state.counters["rows"] = w.resultList()->model()->rowCount();
}
BENCHMARK(bmSearchListWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sorting the listed result by a column (toggling ascending and descending), painted.
void bmSearchListSort(benchmark::State &state)
{
    Fixture f;
    SearchWindow &w = *f.window;
    searchAndWait(w);
    paint(w);
    ResultList *list = w.resultList();
    const int kind = state.range(0) ? KindYear : KindArtist;
    const int section = sectionOfKind(list->model()->columns(), kind);
    for (auto _ : state) {
        list->sortByColumn(section, ColumnSort::Toggle);
        paint(w);
    }
    state.counters["rows"] = list->model()->rowCount();
    state.SetLabel(state.range(0) ? "Year" : "Artist");
}
BENCHMARK(bmSearchListSort)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { bench::searchArchive(); });
}
