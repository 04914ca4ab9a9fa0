// Duplicates: the tag methods over the generated archive of a million rows, and the content
// method over 20,000 files of which a tenth are copies of others under other tags, against
// reading the bytes of the same-size candidates once.
#include "collectionarchive.h"

#include "maintenance/audiopayload.h"
#include "maintenance/duplicatefinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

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
// ID3v2 tag of its own size in front and, every other file, an ID3v1 tag at the end. Written once
// into the temporary directory and reused by later runs (a marker file tells it is complete).
//
// Each file has the stream key its archive row would give it: a copy its recording's, a recording
// one drawn as real MP3s are spread (a few bit rates, sample rates and channel modes, lengths in
// seconds with two decimals), so that some unrelated recordings share a key.
struct FileSet {
    QDir dir;
    QList<ContentCandidate> files;
    QList<ContentCandidate> keyless; // the same files without keys: payload sizes alone decide
    // The files the finder must read: [1] their key and payload size are shared, [0] (keyless)
    // their payload size is shared.
    QStringList candidates[2];
    qint64 keyShared = 0;          // the files whose key another file has
    qint64 unrelatedKeyShared = 0; // the recordings whose key another recording has
};

constexpr int kUnique = 18000;
constexpr int kCopies = 2000;

// The recording copy i repeats.
int originalOf(int copy)
{
    std::mt19937 rng(quint32(90000 + copy));
    return int(rng() % kUnique);
}

quint64 streamKeyOfRecording(int i)
{
    std::mt19937 rng(quint32(50000 + i));
    const auto pick = [&](std::initializer_list<std::pair<int, int>> weighted) {
        int roll = int(rng() % 100);
        for (const auto &[value, percent] : weighted) {
            if (roll < percent)
                return value;
            roll -= percent;
        }
        return weighted.begin()->first;
    };
    const int bitRate = pick({{128, 35}, {160, 5}, {192, 20}, {256, 10}, {320, 30}});
    const int frequency = pick({{44100, 90}, {48000, 7}, {32000, 3}});
    const int channelMode = pick({{1, 70}, {0, 25}, {3, 5}});
    std::normal_distribution<double> minutes(235.0, 70.0);
    const double length = std::round(qBound(30.0, minutes(rng), 1200.0) * 100.0) / 100.0;
    const qint64 frames = std::llround(length * frequency / 1152.0);
    return streamKeyOf(1, 1, 3, bitRate, frequency, channelMode, frames, length);
}

QByteArray id3v2Header(int size)
{
    QByteArray h("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        h.append(char((size >> shift) & 0x7f));
    return h + QByteArray(size, '\0');
}

// Recording i's payload, the same every time it is asked for.
QByteArray payloadOf(int i)
{
    std::mt19937 rng(quint32(1216 + i));
    QByteArray p(int(64 * 1024 + rng() % (128 * 1024)), Qt::Uninitialized);
    for (char &c : p)
        c = char(rng());
    p[0] = char(0xff); // an MPEG frame sync, never "ID3"
    return p;
}

void writeFiles(FileSet &set)
{
    if (!set.dir.mkpath(QStringLiteral(".")))
        std::abort();
    std::mt19937 rng(1216);
    auto write = [&](int n, const QByteArray &payload) {
        const QString path = set.dir.filePath(QStringLiteral("f%1.mp3").arg(n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(id3v2Header(int(256 + rng() % 2048)));
        f.write(payload);
        if (n % 2)
            f.write(QByteArray("TAG") + QByteArray(125, char('a' + n % 26)));
    };
    for (int i = 0; i < kUnique; ++i)
        write(i, payloadOf(i));
    for (int i = 0; i < kCopies; ++i)
        write(kUnique + i, payloadOf(originalOf(i)));
}

FileSet &fileSet()
{
    static FileSet set;
    if (!set.files.isEmpty())
        return set;
    set.dir = QDir(QDir::temp().filePath(QStringLiteral("kolvane-duplicates-bench-2")));
    const QString marker = set.dir.filePath(QStringLiteral("complete"));
    if (!QFile::exists(marker)) {
        writeFiles(set);
        QFile done(marker);
        if (!done.open(QIODevice::WriteOnly))
            std::abort();
    }
    QHash<quint64, int> keyCount;
    for (int n = 0; n < kUnique + kCopies; ++n) {
        const quint64 key = streamKeyOfRecording(n < kUnique ? n : originalOf(n - kUnique));
        set.files.append({n + 1, set.dir.filePath(QStringLiteral("f%1.mp3").arg(n)), key});
        set.keyless.append({n + 1, set.files.constLast().path, 0});
        ++keyCount[key];
    }
    QHash<quint64, int> recordingKeyCount;
    for (int n = 0; n < kUnique; ++n)
        ++recordingKeyCount[set.files.at(n).streamKey];
    for (int n = 0; n < kUnique + kCopies; ++n) {
        set.keyShared += keyCount.value(set.files.at(n).streamKey) > 1;
        set.unrelatedKeyShared += n < kUnique && recordingKeyCount.value(set.files.at(n).streamKey) > 1;
    }
    // The candidates, as the finder picks them.
    QHash<std::pair<quint64, qint64>, QStringList> byKeyAndSize;
    QHash<qint64, QStringList> bySize;
    for (const ContentCandidate &c : set.files) {
        const std::optional<AudioPayload> p = findAudioPayload(c.path);
        bySize[p->size] << c.path;
        if (keyCount.value(c.streamKey) > 1)
            byKeyAndSize[{c.streamKey, p->size}] << c.path;
    }
    for (const QStringList &group : bySize) {
        if (group.size() > 1)
            set.candidates[0] << group;
    }
    for (const QStringList &group : byKeyAndSize) {
        if (group.size() > 1)
            set.candidates[1] << group;
    }
    return set;
}

void bmContentDuplicates(benchmark::State &state)
{
    FileSet &set = fileSet();
    DuplicateGroups found;
    const bool keys = state.range(0) != 0;
    for (auto _ : state) {
        MaintenanceProgress quiet;
        found = groupByContent(keys ? set.files : set.keyless, quiet);
        benchmark::DoNotOptimize(found.groups.size());
    }
    state.counters["files"] = double(set.files.size());
    state.counters["groups"] = double(found.groups.size());
    state.counters["probed"] = double(found.probed);
    state.counters["keyShared"] = double(set.keyShared);
    state.counters["unrelatedKeyShared"] = double(set.unrelatedKeyShared);
    state.counters["read"] = double(found.candidatesRead);
    state.counters["candidates"] = double(set.candidates[keys].size());
    state.counters["MB"] = double(found.bytesRead) / 1e6;
}
BENCHMARK(bmContentDuplicates)
    ->ArgName("keys")
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime() // the helper thread counts too
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The floor: opening each file the finder must read and reading its bytes once with a 1 MiB
// buffer, nothing else. keys:1 with the stream keys (the archive's method), keys:0 without them.
void bmReadCandidatesOnce(benchmark::State &state)
{
    FileSet &set = fileSet();
    std::vector<char> buffer(1024 * 1024);
    qint64 total = 0;
    for (auto _ : state) {
        total = 0;
        for (const QString &path : set.candidates[state.range(0) != 0]) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ssize_t got = 0;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                total += got;
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["candidates"] = double(set.candidates[state.range(0) != 0].size());
    state.counters["MB"] = double(total) / 1e6;
}
BENCHMARK(bmReadCandidatesOnce)->ArgName("keys")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] {
        bench::collectionArchive();
        fileSet();
    });
}
