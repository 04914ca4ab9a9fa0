// Reading MP3 files: the stream analysis with both tags, against a bare loop that only opens each
// file and reads the same blocks. The files come from bench/make_mp3_folder.py:
//   /usr/bin/python3 bench/make_mp3_folder.py build/bench-mp3 10000
//   KOLVANE_BENCH_MP3_DIR=build/bench-mp3 build/dev/bench/bench_mpeg_read
// Run it twice (or with --benchmark_repetitions) so that the files are in the page cache.
#include "tags/filesource.h"
#include "tags/mpegaudiofile.h"

#include <QDir>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace kolvane::tags;

namespace {

QStringList benchFiles()
{
    static const QStringList files = [] {
        const char *dir = std::getenv("KOLVANE_BENCH_MP3_DIR");
        QStringList out;
        if (!dir)
            return out;
        QDir d(QString::fromLocal8Bit(dir));
        for (const QString &name : d.entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name))
            out.append(d.filePath(name));
        return out;
    }();
    return files;
}

quint32 synchsafe(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 7) | (quint8(b.at(at + i)) & 0x7F);
    return v;
}

// The blocks the analysis reads, read without looking into them beyond finding their places:
// the ID3v2 header and body, the ID3v1 record, the first block of the stream and, where the
// first block holds no Xing/Info/VBRI header, the last block before the ID3v1 tag.
qint64 readSameBlocks(const QString &path)
{
    FileSource source;
    if (!source.open(path))
        return 0;
    qint64 bytes = 0;
    const QByteArray header = source.readAt(0, 10);
    qint64 tagSize = 0;
    if (header.size() == 10 && header.startsWith("ID3")) {
        tagSize = 10 + synchsafe(header, 6);
        if (tagSize > source.size())
            tagSize = 0;
        bytes += source.readAt(10, tagSize - 10).size();
    }
    const QByteArray v1 = source.readAt(source.size() - 128, 128);
    bytes += v1.size();
    const QByteArray first = source.readAt(tagSize, kMpegBlockSize);
    bytes += first.size();
    if (!first.contains("Xing") && !first.contains("Info") && !first.contains("VBRI")) {
        const qint64 end = source.size() - (v1.startsWith("TAG") ? 128 : 0);
        bytes += source.readAt(qMax<qint64>(0, end - kMpegBlockSize), kMpegBlockSize).size();
    }
    return bytes;
}

void bmBareLoopSameBlocks(benchmark::State &state)
{
    const QStringList files = benchFiles();
    if (files.isEmpty()) {
        state.SkipWithError("set KOLVANE_BENCH_MP3_DIR to a folder made by make_mp3_folder.py");
        return;
    }
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString &f : files)
            total += readSameBlocks(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * files.size());
}

void bmMpegAudioWithTags(benchmark::State &state)
{
    const QStringList files = benchFiles();
    if (files.isEmpty()) {
        state.SkipWithError("set KOLVANE_BENCH_MP3_DIR to a folder made by make_mp3_folder.py");
        return;
    }
    for (auto _ : state) {
        int valid = 0;
        for (const QString &f : files) {
            MpegAudioFile m;
            if (m.readFile(f) && m.isValid() && m.id3v2().present() && m.id3v1().present())
                ++valid;
            benchmark::DoNotOptimize(m.encoderText());
        }
        if (valid != files.size())
            state.SkipWithError("some files were not read as valid MP3 files with both tags");
    }
    state.SetItemsProcessed(state.iterations() * files.size());
}

} // namespace

BENCHMARK(bmBareLoopSameBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bmMpegAudioWithTags)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
