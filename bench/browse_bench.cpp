// Speed of the browse window on a large archive, under the offscreen platform: the time until the
// flat list shows its first rows, sorting it by Artist, expanding an artist node of 1,000 files,
// and the process's peak memory per listed row.
//
// The archive (KOLVANE_BENCH_ROWS rows, 1,000,000 by default; 1,000 artists of equal size) is
// generated once into KOLVANE_BENCH_ARCHIVE (default: kolvane-browse-bench-<rows>.db in the
// temporary folder) and reused while it holds that many rows.
#include "benchsupport.h"

#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/transaction.h"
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

void generate(const QString &path, int rows)
{
    Connection c;
    c.open(path, Connection::OpenMode::ReadWriteCreate);
    archiveschema::createSchema(c);
    std::mt19937 rng(1214);
    static const char *words[] = {"Love", "Night", "River", "Light", "Home", "Dance", "Rain", "Fire", "Dream", "Road"};
    static const char *genres[] = {"Rock", "Pop", "Jazz", "Classical", "Folk", "Blues", "Electronic", "Hip-Hop"};
    Transaction t(c);
    Statement q(c, QStringLiteral(
                       "insert into maindata (dArtist, dTitle, dAlbum, dComment, dGenre, dYear, dTrack, dPath, "
                       "dDriveSerialNumber, dDriveLabel, dDriveLetter, dDriveType, dFormat, dFileSize, dLength, "
                       "dMPEGVersion, dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, dMPEGFrames, "
                       "dMPEGEncoder, dDateAdded, dFileDate) values (?, ?, ?, '', ?, ?, ?, ?, ?, 'MUSIC', "
                       "' ', 3, 2, ?, ?, 3, 1, 192, 44100, 1, 9000, 'LAME3.100', ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        // Rows of one artist are spread over the whole table, as files added over years are.
        const unsigned r = rng();
        const QString artist = artistName(i % kArtists);
        const QString title = QString::fromLatin1(words[r % 10]) + QLatin1Char(' ')
                              + QString::fromLatin1(words[(r >> 4) % 10]) + QLatin1Char(' ') + QString::number(i);
        const QString album = QString::fromLatin1(words[(r >> 8) % 10]) + QStringLiteral(" Sessions ")
                              + QString::number((r >> 12) % 50);
        q.bind(1, artist).bind(2, title).bind(3, album).bind(4, QString::fromLatin1(genres[(r >> 18) % 8]));
        q.bind(5, int(1950 + (r >> 21) % 75)).bind(6, int(1 + i % 14));
        q.bind(7, QStringLiteral("/music/%1/%2/%3.mp3").arg(artist, album).arg(i));
        q.bind(8, i % 3 ? QStringLiteral("ABCD1234") : QStringLiteral("EEEE0001"));
        q.bind(9, int(3000 + r % 9000)).bind(10, double(120 + r % 300));
        q.bind(11, QDate(2020, 1, 1).addDays(i % 2000)).bind(12, QDate(2019, 1, 1).addDays(i % 2000));
        q.exec();
        q.reset();
    }
    t.commit();
}

Connection &archive()
{
    return bench::generatedArchive("browse", generate);
}

// Peak resident memory of the process in kilobytes (VmHWM).
double peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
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
    state.counters["peak_kb"] = peakKilobytes();
    state.counters["peak_bytes_per_row"] = peakKilobytes() * 1024.0 / bench::rowCount();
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
        list->sortByColumn(artist, false); // toggles: ascending, descending, ...
        paint(w);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["peak_kb"] = peakKilobytes();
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
