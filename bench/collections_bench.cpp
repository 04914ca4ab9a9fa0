// Speed of collections on a large archive: a collection of 100,000 members (every tenth row of
// a 1,000,000-row archive, in a shuffled order) saved as an M3U playlist (entries/s), its member
// list read in order, and adding 100,000 members to a new collection.
//
// The archive (KOLVANE_BENCH_ROWS rows) is generated once into KOLVANE_BENCH_ARCHIVE (default:
// kolvane-collections-bench-<rows>.db in the temporary folder) and reused.
#include "benchsupport.h"
#include "collectionarchive.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/transaction.h"
#include "collections/collectionplaylist.h"
#include "collections/collectionstore.h"
#include "volumes/filelocation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace kolvane;

namespace {

// Expects the archive to hold a collection named "Big": the lookup's result is dereferenced
// without a test.
qint32 bigCollection()
{
    return *findCollectionByName(bench::collectionArchive(), QStringLiteral("Big"));
}

RowLocator locator()
{
    const MountedVolumes mounted{{QStringLiteral("ABCD1234"), {}, QStringLiteral("/media/music")}};
    // The lambda captures the volume list by value, because the returned locator is called after
    // this function's local is gone. The empty second argument is the same for every row.
    return [mounted](const QString &diskId, const QString &label, const QString &path) {
        return locateArchivedFile(mounted, {}, diskId, label, path);
    };
}

void bmSaveCollectionAsPlaylist(benchmark::State &state)
{
    // The lookup, the temporary folder and the locator are set up before the loop, so only the
    // save itself is timed.
    const qint32 id = bigCollection();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.m3u"));
    const RowLocator locate = locator();
    int written = 0;
    for (auto _ : state) {
        // Every iteration saves to the same path, so the "bytes" counter below is the size of one
        // playlist, not a sum over the iterations.
        const CollectionPlaylistResult r = saveCollectionAsPlaylist(bench::collectionArchive(), id, locate, file);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.error));
        written = r.written;
    }
    state.SetItemsProcessed(state.iterations() * written);
    state.counters["entries"] = written;
    state.counters["bytes"] = double(QFile(file).size());
}
// CPU time is taken for the whole process, helper threads included, while the rates are worked out
// from wall clock time.
BENCHMARK(bmSaveCollectionAsPlaylist)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void bmReadMembersInOrder(benchmark::State &state)
{
    const qint32 id = bigCollection();
    qsizetype n = 0;
    // Only the size is kept, but the timed call still builds the complete member list.
    for (auto _ : state)
        n = collectionMembers(bench::collectionArchive(), id).size();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(bmReadMembersInOrder)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void bmAddMembersToANewCollection(benchmark::State &state)
{
    // A scratch database, so the shared archive gains no collections. The folder is declared
    // before the connection and is therefore removed after the connection is destroyed.
    QTemporaryDir dir;
    Connection c;
    c.open(dir.filePath(QStringLiteral("copy.db")), Connection::OpenMode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE SubColl (id INTEGER PRIMARY KEY AUTOINCREMENT, dName CHAR(100), "
                          "dDescription CHAR(100), dUserid CHAR(50), dPassword CHAR(50), dFiles INTEGER, "
                          "dLength INTEGER, dSize INTEGER, dCreatedDate DATETIME, dUsePositions INTEGER)"));
    c.exec(QStringLiteral("CREATE TABLE SubCollD (id INTEGER PRIMARY KEY AUTOINCREMENT, dSubCollectionId INTEGER, "
                          "dDataId INTEGER, dPosition DOUBLE, dEnabled INTEGER, dLogical INTEGER)"));
    // With this index in place, the time measured for adding members includes keeping it up to
    // date.
    c.exec(QStringLiteral("CREATE INDEX SubCollD_collection ON SubCollD (dSubCollectionId)"));
    QList<qint32> ids;
    // Ids 1, 11, 21 and so on: with 100,000 members the last is 1 + 99,999 * 10 = 999,991.
    for (int i = 0; i < bench::memberCount(); ++i)
        ids << 1 + i * 10;
    for (auto _ : state) {
        // A new collection in each iteration means that no id is already a member. The rows of
        // earlier iterations stay in the tables.
        const qint32 id = createCollection(c, QStringLiteral("New"), CollectionKind::Ordered);
        addToCollection(c, id, ids);
    }
    state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(bmAddMembersToANewCollection)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { bench::collectionArchive(); });
}
