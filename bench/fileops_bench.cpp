// Speed of the File Organizer: 20,000 archived files (KOLVANE_BENCH_FILES) organized into an
// artist/album tree within one file system, rows and journal included, and the plan of the same
// run alone (what a dry run or the preview computes).
#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/transaction.h"
#include "fileops/fileoperations.h"
#include "fileops/fileplan.h"
#include "volumes/presentvolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kolvane;

namespace {

int fileCount()
{
    // An unset variable, text that is no number, zero and a negative number all give 20,000;
    // "5000" gives 5,000.
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOLVANE_BENCH_FILES", &ok);
    return ok && n > 0 ? n : 20000;
}

// Small files in 200 folders, each archived with artist, album and title.
struct BenchLibrary {
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir tmp;
    QString root;
    Connection db;
    PresentVolumes drives;
    QList<int> ids;

    BenchLibrary()
    {
        // Symbolic links are resolved once here, so the paths built from the root and handed to
        // the volume lookup are real ones.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        options.path = root + QStringLiteral("/kolvane.db");
        openArchive(db, options, ui);
        drives = listPresentVolumes();
        const QByteArray content(2048, 'a');
        // One transaction spans all the inserts, which spares a commit for each row.
        Transaction t(db);
        for (int i = 0; i < fileCount(); ++i) {
            // File 437 goes to src/37/437.mp3. The first 200 files meet each folder once, so
            // folders are created only for them.
            const QString folder = root + QStringLiteral("/src/%1").arg(i % 200);
            if (i < 200)
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1.mp3").arg(i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
            f.close();
            const PathMedium m = mediumOfPath(drives, path);
            ArchiveRow row;
            // Artist and album repeat together every 1,000 files, the least common multiple of 500
            // and 40, so 20,000 files fill 1,000 album folders with 20 files each. File 1234 gets
            // "Artist 234" and "Album 34"; its title is unique, which keeps the target names
            // apart.
            row.artist = QStringLiteral("Artist %1").arg(i % 500);
            row.album = QStringLiteral("Album %1").arg(i % 40);
            row.title = QStringLiteral("Title %1").arg(i);
            row.path = m.storedPath;
            row.diskId = m.diskId;
            row.driveLabel = m.label;
            row.driveTypeNo = m.typeCode;
            ids << appendRow(db, row);
        }
        t.commit();
    }

    OrganizeOptions options() const
    {
        OrganizeOptions o;
        // The target lies under the same temporary root as the sources, which keeps the moves
        // within one file system.
        o.base = root + QStringLiteral("/Music");
        o.folders = FolderChoice::ArtistAlbum;
        o.names = NameChoice::ArtistTitle;
        return o;
    }

    PlanContext context()
    {
        PlanContext c;
        c.drives = drives;
        // The context points to this library's connection, so it must not outlive the library.
        c.connection = &db;
        return c;
    }
};

BenchLibrary &library()
{
    // Built on the first call and shared by both benchmarks; each calls it before its timed loop,
    // so the setup is not measured.
    static std::unique_ptr<BenchLibrary> lib;
    if (!lib)
        lib = std::make_unique<BenchLibrary>();
    return *lib;
}

// The whole run: reading the rows, planning, moving, updating rows and journal.
void bmOrganizeWithinOneFileSystem(benchmark::State &state)
{
    BenchLibrary &lib = library();
    FileOperationUi ui;
    for (auto _ : state) {
        const FilePlan plan = planOrganize(readRowsById(lib.db, lib.ids), lib.options(), lib.context());
        const FileRunResult r = performPlan(lib.db, plan, ui);
        if (r.done != lib.ids.size())
            state.SkipWithError("not every file was moved");
        state.PauseTiming();
        // Moves the files back outside the timing, so that the next iteration, and the planning
        // benchmark after it, start from the same layout and rows.
        undoLastRun(lib.db, lib.drives, ui);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lib.ids.size());
}
BENCHMARK(bmOrganizeWithinOneFileSystem)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plan alone, as the dry run and the preview compute it.
void bmPlanOrganize(benchmark::State &state)
{
    BenchLibrary &lib = library();
    // Read once before the loop, unlike in the whole run, so that planning alone is timed.
    const QList<ArchiveRow> rows = readRowsById(lib.db, lib.ids);
    for (auto _ : state) {
        const FilePlan plan = planOrganize(rows, lib.options(), lib.context());
        benchmark::DoNotOptimize(plan.files.size());
    }
    state.SetItemsProcessed(state.iterations() * lib.ids.size());
}
BENCHMARK(bmPlanOrganize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
