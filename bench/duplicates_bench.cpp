// Duplicates: the tag methods over the generated archive of a million rows, and the content
// method over 20,000 files of which a tenth are copies of others under other tags, against
// reading the bytes of the same-size candidates once.
#include "collectionarchive.h"

#include "maintenance/audiopayload.h"
#include "maintenance/duplicatefinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kolvane;

namespace {

void bmTagDuplicates(benchmark::State &state)
{
    Connection &db = bench::collectionArchive();
    const DuplicateFields fields = DuplicateFields::of(DuplicateMethod(state.range(0)));
    qsizetype groups = 0;
    for (auto _ : state) {
        const DuplicateGroups found = findDuplicatesByTags(db, fields);
        groups = found.groups.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
    state.counters["rows"] = bench::rowCount();
}
BENCHMARK(bmTagDuplicates)
    ->ArgName("method")
    ->Arg(int(DuplicateMethod::Size))
    ->Arg(int(DuplicateMethod::ArtistTitle))
    ->Arg(int(DuplicateMethod::ArtistTitleAlbum))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 20,000 files: 18,000 recordings of 64-192 KB and 2,000 copies of some of them, each file with an
// ID3v2 tag of its own size in front and, every other file, an ID3v1 tag at the end.
struct FileSet {
    QTemporaryDir dir;
    QList<ContentCandidate> files;
    QStringList candidates; // the files whose payload size another file shares
    qint64 candidateBytes = 0;
};

QByteArray id3v2Header(int size)
{
    QByteArray h("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        h.append(char((size >> shift) & 0x7f));
    return h + QByteArray(size, '\0');
}

FileSet &fileSet()
{
    static FileSet set;
    if (!set.files.isEmpty())
        return set;
    std::mt19937 rng(1216);
    constexpr int kUnique = 18000;
    constexpr int kCopies = 2000;
    QList<QByteArray> payloads;
    payloads.reserve(kUnique);
    for (int i = 0; i < kUnique; ++i) {
        QByteArray p(int(64 * 1024 + rng() % (128 * 1024)), Qt::Uninitialized);
        for (char &c : p)
            c = char(rng());
        p[0] = char(0xff); // an MPEG frame sync, never "ID3"
        payloads << p;
    }
    auto write = [&](int n, const QByteArray &payload) {
        const QString path = set.dir.filePath(QStringLiteral("f%1.mp3").arg(n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(id3v2Header(int(256 + rng() % 2048)));
        f.write(payload);
        if (n % 2)
            f.write(QByteArray("TAG") + QByteArray(125, char('a' + n % 26)));
        set.files.append({n + 1, path});
    };
    for (int i = 0; i < kUnique; ++i)
        write(i, payloads[i]);
    for (int i = 0; i < kCopies; ++i)
        write(kUnique + i, payloads[int(rng() % kUnique)]);
    // The candidates, as the finder picks them: files whose payload size is shared.
    QHash<qint64, QList<std::pair<QString, qint64>>> bySize;
    for (const ContentCandidate &c : set.files) {
        const std::optional<AudioPayload> p = findAudioPayload(c.path);
        bySize[p->size].append({c.path, p->size});
    }
    for (const auto &group : bySize) {
        if (group.size() < 2)
            continue;
        for (const auto &[path, size] : group) {
            set.candidates << path;
            set.candidateBytes += size;
        }
    }
    return set;
}

void bmContentDuplicates(benchmark::State &state)
{
    FileSet &set = fileSet();
    DuplicateGroups found;
    for (auto _ : state) {
        MaintenanceProgress quiet;
        found = groupByContent(set.files, quiet);
        benchmark::DoNotOptimize(found.groups.size());
    }
    state.counters["files"] = double(set.files.size());
    state.counters["groups"] = double(found.groups.size());
    state.counters["read"] = double(found.candidatesRead);
    state.counters["candidates"] = double(set.candidates.size());
    state.counters["MB"] = double(found.bytesRead) / 1e6;
}
BENCHMARK(bmContentDuplicates)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: opening each candidate and reading its bytes once, nothing else.
void bmReadCandidatesOnce(benchmark::State &state)
{
    FileSet &set = fileSet();
    std::vector<char> buffer(1024 * 1024);
    qint64 total = 0;
    for (auto _ : state) {
        total = 0;
        for (const QString &path : set.candidates) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ssize_t got = 0;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                total += got;
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["candidates"] = double(set.candidates.size());
    state.counters["MB"] = double(total) / 1e6;
}
BENCHMARK(bmReadCandidatesOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] {
        bench::collectionArchive();
        fileSet();
    });
}
