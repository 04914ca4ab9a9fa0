// Reading speed of the Ogg Vorbis, WAV and Monkey's Audio readers (and the APE tag reader alone):
// files per second for each reader, next to a bare loop that opens the same files and reads the
// same blocks without interpreting them.
//
// The files are generated once into KOLVANE_BENCH_DIR (default: bench-data/streams in the build
// folder): KOLVANE_BENCH_FILES files of each kind (300 by default): copies of a 30-second Ogg
// Vorbis stream made by oggenc, WAV files of a three-second tone made by sox and ffmpeg (without
// and with a LIST chunk), and Monkey's Audio files with a hand-built header, 200 KB of frame bytes
// and an APE tag written by the tag writer.
#include "benchsupport.h"

#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/monkeysaudiofile.h"
#include "tags/oggpage.h"
#include "tags/oggvorbisfile.h"
#include "tags/wavfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <random>

using namespace kolvane::tags;

namespace {

int fileCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOLVANE_BENCH_FILES", &ok);
    return ok && n > 0 ? n : 300;
}

QString dataDir()
{
    const QString dir = qEnvironmentVariable("KOLVANE_BENCH_DIR");
    return dir.isEmpty() ? QStringLiteral(KOLVANE_BENCH_DATA_DIR "/streams") : dir;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray monkeyFile(std::mt19937 &rng)
{
    QByteArray f = "MAC " + QByteArray("\x96\x0f\0\0", 4) + le32(52) + le32(24) + le32(0) + le32(44) + le32(200000)
                   + le32(0) + le32(0) + QByteArray(16, '\0');
    f += QByteArray("\xd0\x07\0\0", 4) + le32(73728) + le32(1000) + le32(3) + QByteArray("\x10\0\x02\0", 4)
         + le32(44100);
    QByteArray frames(200000, '\0');
    for (char &c : frames)
        c = char(rng());
    return f + frames;
}

// Makes the files once; returns the paths of one kind ("ogg", "wav", "ape").
QStringList files(const QString &kind)
{
    static QHash<QString, QStringList> made;
    if (made.contains(kind))
        return made.value(kind);
    const QDir dir(dataDir());
    dir.mkpath(QStringLiteral("."));
    const int n = fileCount();
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths.append(dir.filePath(QStringLiteral("%1-%2.%3").arg(kind).arg(i, 4, 10, QLatin1Char('0')).arg(kind)));
    if (QFile::exists(paths.back())) {
        made.insert(kind, paths);
        return paths;
    }
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    if (!QFile::exists(tone))
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), tone, QStringLiteral("synth"),
             QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("440")});
    std::mt19937 rng(4);
    for (int i = 0; i < n; ++i) {
        const QString &p = paths[i];
        QFile::remove(p);
        if (kind == QLatin1String("ogg")) {
            // One 30-second stream, encoded once and copied: a song-sized file for the tail search.
            const QString song = dir.filePath(QStringLiteral("song.ogg"));
            if (!QFile::exists(song)) {
                const QString tone30 = dir.filePath(QStringLiteral("tone30.wav"));
                run(QStringLiteral("sox"), {tone, tone30, QStringLiteral("repeat"), QStringLiteral("9")});
                run(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("2"),
                                               QStringLiteral("-t"), QStringLiteral("Title"), QStringLiteral("-a"),
                                               QStringLiteral("Artist"), QStringLiteral("-o"), song, tone30});
            }
            QFile::copy(song, p);
        } else if (kind == QLatin1String("wav")) {
            if (i % 2)
                QFile::copy(tone, p);
            else
                run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), tone,
                     QStringLiteral("-metadata"), QStringLiteral("title=T%1").arg(i), p});
        } else {
            QFile f(p);
            if (f.open(QIODevice::WriteOnly))
                f.write(monkeyFile(rng));
            f.close();
            ApeTag tag;
            tag.setTitle(QStringLiteral("Title %1").arg(i));
            tag.setArtist(QStringLiteral("Artist"));
            tag.setAlbum(QStringLiteral("Album"));
            tag.setTrack(quint8(i));
            tag.writeFile(p);
        }
    }
    made.insert(kind, paths);
    return paths;
}

// The blocks each reader reads, found once per file so that the bare loop reads the same.
struct Blocks {
    QList<QPair<qint64, qint64>> ranges; // offset, length
};

QList<Blocks> blocksOf(const QString &kind)
{
    QList<Blocks> all;
    for (const QString &p : files(kind)) {
        FileSource s(p);
        const qint64 size = s.size();
        Blocks b;
        if (kind == QLatin1String("ogg")) {
            // The header pages (up to the end of the setup packet) and the last page's span.
            OggPacketReader reader(s, 0);
            OggPacket packet;
            for (int i = 0; i < 3 && reader.next(packet); ++i) {
            }
            b.ranges = {{0, 10},
                        {0, packet.endPageEnd},
                        {qMax<qint64>(0, size - OggPage::kMaxPageSize), qMin(size, OggPage::kMaxPageSize)}};
        } else if (kind == QLatin1String("wav")) {
            WavFile wav;
            wav.readFrom(s);
            b.ranges = {{0, 12}};
            for (const RiffChunk &c : wav.chunks())
                b.ranges.append({c.dataOffset - 8, c.id == "fmt " ? 8 + c.size : 8});
        } else {
            ApeTag tag;
            tag.readFrom(s);
            b.ranges = {
                {size - 128, 128}, {0, 10}, {size - 32, 32}, {size - tag.tagSize(), tag.tagSize() - 32}, {0, 76}};
        }
        all.append(b);
    }
    return all;
}

template <typename Read>
void readerLoop(benchmark::State &state, const QString &kind, Read read)
{
    const QStringList paths = files(kind);
    if (paths.isEmpty() || !QFile::exists(paths.front())) {
        state.SkipWithError("the files could not be made (sox, oggenc or ffmpeg missing?)");
        return;
    }
    qint64 n = 0;
    for (auto _ : state) {
        for (const QString &p : paths)
            benchmark::DoNotOptimize(read(p));
        n += paths.size();
    }
    state.SetItemsProcessed(n);
}

void bareLoop(benchmark::State &state, const QString &kind)
{
    const QStringList paths = files(kind);
    const QList<Blocks> blocks = blocksOf(kind);
    qint64 n = 0;
    for (auto _ : state) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            FileSource s(paths[i]);
            for (const auto &[offset, length] : blocks[i].ranges)
                benchmark::DoNotOptimize(s.readAt(offset, length));
        }
        n += paths.size();
    }
    state.SetItemsProcessed(n);
}

void bmOggVorbis(benchmark::State &state)
{
    readerLoop(state, QStringLiteral("ogg"), [](const QString &p) {
        OggVorbisFile ogg;
        return ogg.readFile(p) && ogg.isValid();
    });
}
void bmOggBareRead(benchmark::State &state)
{
    bareLoop(state, QStringLiteral("ogg"));
}

void bmWaVfile(benchmark::State &state)
{
    readerLoop(state, QStringLiteral("wav"), [](const QString &p) {
        WavFile wav;
        return wav.readFile(p) && wav.valid();
    });
}
void bmWavBareRead(benchmark::State &state)
{
    bareLoop(state, QStringLiteral("wav"));
}

void bmMonkey(benchmark::State &state)
{
    readerLoop(state, QStringLiteral("ape"), [](const QString &p) {
        MonkeysAudioFile m;
        return m.readFile(p) && m.isValid();
    });
}
void bmApEtag(benchmark::State &state)
{
    readerLoop(state, QStringLiteral("ape"), [](const QString &p) {
        ApeTag tag;
        return tag.readFile(p) && tag.present();
    });
}
void bmApeBareRead(benchmark::State &state)
{
    bareLoop(state, QStringLiteral("ape"));
}

} // namespace

BENCHMARK(bmOggVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(bmOggBareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(bmWaVfile)->Unit(benchmark::kMillisecond);
BENCHMARK(bmWavBareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(bmMonkey)->Unit(benchmark::kMillisecond);
BENCHMARK(bmApEtag)->Unit(benchmark::kMillisecond);
BENCHMARK(bmApeBareRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return kolvane::bench::runBenchmarks(argc, argv);
}
