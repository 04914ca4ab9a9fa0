// Search speed on a large archive: the statement, the engine and the list filling of a "Contains"
// search on Artist for a rare and a common value, an "Exact match" and a comparison on Year; and
// the first 100 rows and the count of a search, with and without the text index.
//
// The archive is generated once (KOLVANE_BENCH_ROWS rows, 1,000,000 by default) into
// KOLVANE_BENCH_ARCHIVE (default: kolvane-search-bench-<rows>.db in the temporary folder) and
// reused while it holds that many rows.
#include "benchsupport.h"
#include "searcharchive.h"

#include "archive/archiverow.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

using namespace kolvane;

namespace {

using bench::kExactArtist;

Connection &archive()
{
    return bench::searchArchive();
}

SimpleSearch form(const char *caption, const char *condition, const QString &value)
{
    SimpleSearch s;
    s.field = searchFieldIndex(QString::fromLatin1(caption));
    s.condition = int(searchConditions(s.kind()).indexOf(QString::fromLatin1(condition)));
    s.value = value;
    return s;
}

enum Query { ContainsRare, ContainsCommon, ExactArtist, YearEquals };

SimpleSearch queryForm(int q)
{
    switch (q) {
    case ContainsRare:
        return form("Artist", "Contains", QStringLiteral("zyxwv"));
    case ContainsCommon:
        return form("Artist", "Contains", QStringLiteral("the"));
    case ExactArtist:
        return form("Artist", "Exact match", kExactArtist.toLower());
    default:
        return form("Year", "=", QStringLiteral("1999"));
    }
}

const char *queryName(int q)
{
    static const char *names[] = {"Artist Contains rare", "Artist Contains common (\"the\")", "Artist Exact match",
                                  "Year = 1999"};
    return names[q];
}

// Building the statement from the form.
void bmStatement(benchmark::State &state)
{
    const SimpleSearch f = queryForm(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(simpleSearchStatement(f));
    state.SetLabel(queryName(int(state.range(0))));
}

// The engine alone: every row stepped, no column read.
void bmEngine(benchmark::State &state)
{
    const SearchStatement s = simpleSearchStatement(queryForm(int(state.range(0))), QLocale::system(),
                                                    plannedTextIndexUse(archive()));
    Connection &c = archive();
    int rows = 0;
    for (auto _ : state)
        rows = runSearch(c, s, {}).rows;
    state.counters["rows"] = rows;
    state.SetLabel(queryName(int(state.range(0))));
}

// Filling the list: every row read into its record and the texts of the list's columns.
void bmFill(benchmark::State &state)
{
    const SearchStatement s = simpleSearchStatement(queryForm(int(state.range(0))), QLocale::system(),
                                                    plannedTextIndexUse(archive()));
    Connection &c = archive();
    int rows = 0;
    for (auto _ : state) {
        QList<ArchiveRow> records;
        QList<QStringList> texts;
        rows = runSearch(c, s, [&](const Statement &row) {
                   ArchiveRow rec;
                   readRowComplete(rec, row);
                   records.append(rec);
                   QStringList t;
                   for (int col = 3; col < 19; ++col)
                       t << row.toText(col);
                   texts.append(t);
               }).rows;
        benchmark::DoNotOptimize(records.size());
    }
    state.counters["rows"] = rows;
    state.SetLabel(queryName(int(state.range(0))));
}

// The statement of a query without the text index (0), with it (1), or as the programs build it:
// with the index where it narrows the value enough (2).
SearchStatement statementOf(const benchmark::State &state)
{
    const SimpleSearch form = queryForm(int(state.range(0)));
    switch (state.range(1)) {
    case 0:
        return simpleSearchStatement(form, QLocale::system(), TextIndex::Missing);
    case 1:
        return simpleSearchStatement(form, QLocale::system(), TextIndex::Available);
    default:
        return simpleSearchStatement(form, QLocale::system(), plannedTextIndexUse(archive()));
    }
}

void labelOf(benchmark::State &state)
{
    static const char *const kUse[] = {", every row tested", ", text index", ", as planned"};
    state.SetLabel(std::string(queryName(int(state.range(0)))) + kUse[state.range(1)]);
}

// The first screen of a list: the first 100 rows read as the list reads them, then stopped.
void bmFirstRows(benchmark::State &state)
{
    const SearchStatement s = statementOf(state);
    Connection &c = archive();
    int rows = 0;
    for (auto _ : state) {
        Statement q(c, s.sql);
        bindSearchValues(q, s);
        QList<ArchiveRow> records;
        for (rows = 0; rows < 100 && q.next(); ++rows) {
            ArchiveRow rec;
            readRowComplete(rec, q);
            records.append(rec);
        }
        benchmark::DoNotOptimize(records.size());
    }
    state.counters["rows"] = rows;
    labelOf(state);
}

// The number of rows a search finds, counted by the engine.
void bmCount(benchmark::State &state)
{
    SearchStatement s = statementOf(state);
    s.sql = QStringLiteral("select count(*) from (") + s.sql + QLatin1Char(')');
    Connection &c = archive();
    qint64 rows = 0;
    for (auto _ : state) {
        Statement q(c, s.sql);
        bindSearchValues(q, s);
        rows = q.next() ? q.toInt64(0) : -1;
    }
    state.counters["rows"] = double(rows);
    labelOf(state);
}

} // namespace

BENCHMARK(bmFirstRows)->ArgsProduct({{0, 1, 3}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bmCount)->ArgsProduct({{0, 1, 3}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bmStatement)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(bmEngine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bmFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { archive(); }); // generated before any timing
}
