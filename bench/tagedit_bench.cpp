// Writing one field into many MP3 files, over 1,000 MP3 files of the library bench/make_library.py
// writes (KOLVANE_BENCH_LIBRARY, default /tmp/kolvane-bench/library), copied to a folder of their
// own. Their ID3v2 tags have padding, so every write fits in place.
//
//  BareLoop    for each file: read its ID3v2 tag, set the title, write the tag in place
//  MassUpdate  the mass update of the title over the same files as archive rows: each write
//              journaled in the archive, read back and compared, the APE tag kept in step, and the
//              rows updated 50 ids a statement
#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "import/addfiles.h"
#include "tagedit/massupdate.h"
#include "tags/id3v2tag.h"
#include "volumes/presentvolumes.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kolvane;

namespace {

constexpr int kFiles = 1000;

struct Mp3Folder {
    QTemporaryDir dir;
    QStringList files;
};

// 1,000 MP3 files of the library with an ID3v2 tag, copied once per run of the program.
Mp3Folder &mp3Folder()
{
    static Mp3Folder folder = [] {
        Mp3Folder f;
        const QByteArray env = qgetenv("KOLVANE_BENCH_LIBRARY");
        const QString library = env.isEmpty() ? QStringLiteral("/tmp/kolvane-bench/library")
                                              : QString::fromLocal8Bit(env);
        QDirIterator it(library, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList sources;
        while (it.hasNext())
            sources.append(it.next());
        sources.sort();
        for (const QString &source : sources) {
            tags::Id3v2Tag tag;
            if (!tag.readFile(source) || !tag.present())
                continue;
            const QString copy = f.dir.filePath(QStringLiteral("%1.mp3").arg(f.files.size(), 4, 10, QLatin1Char('0')));
            if (QFile::copy(source, copy))
                f.files.append(QFileInfo(copy).canonicalFilePath());
            if (f.files.size() == kFiles)
                break;
        }
        return f;
    }();
    return folder;
}

bool haveFiles(benchmark::State &state)
{
    if (mp3Folder().files.size() < kFiles) {
        state.SkipWithError("no library: run bench/make_library.py first (see bench/tagedit_bench.sh)");
        return false;
    }
    return true;
}

void bmBareLoop(benchmark::State &state)
{
    if (!haveFiles(state))
        return;
    int round = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Bare %1").arg(++round);
        for (const QString &file : mp3Folder().files) {
            tags::Id3v2Tag tag;
            tag.readFile(file);
            tag.setTitle(title);
            benchmark::DoNotOptimize(tag.writeFile(file));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void bmMassUpdate(benchmark::State &state)
{
    if (!haveFiles(state))
        return;
    QTemporaryDir dir;
    Connection db;
    SilentArchiveUi ui;
    ArchiveOpenOptions options;
    options.path = dir.filePath(QStringLiteral("kolvane.db"));
    const ArchiveOpenResult opened = openArchive(db, options, ui);
    MediaRowContext media;
    media.widths = opened.widths;
    const PresentVolumes drives = listPresentVolumes();
    QList<int> ids;
    {
        AddSession session(db, media, drives);
        for (const QString &file : mp3Folder().files) {
            addFileToArchive(file, session);
        }
        session.commitIfDue(true);
    }
    Statement q(db, QStringLiteral("select id from maindata"));
    while (q.next())
        ids.append(q.toInt(0));
    const QList<ArchiveRow> rows = loadRowsById(db, ids);
    const MountedVolumes volumes = mountedVolumesOf(drives);
    int round = 0;
    for (auto _ : state) {
        MassUpdateRequest request;
        request.column = QStringLiteral("dTitle");
        request.text = QStringLiteral("Mass %1").arg(++round);
        request.policy = MassUpdatePolicy::KeepInSync;
        const MassUpdateResult r = runMassUpdate(db, rows, request, media.settings, volumes, media.widths);
        if (r.written != kFiles)
            state.SkipWithError("not every file was written");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

BENCHMARK(bmBareLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(bmMassUpdate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
