// kolvane-cli add [--formats mp3,ogg,ape,wav|all] [--no-subfolders] PATH...
// kolvane-cli add [--formats ...] --all-volumes
// Adds folders (with their subfolders) or single files to the archive, or scans every local volume
// as the desktop's "Search all local drives" does. Exit code: 0 when every
// file was added or already archived, 1 when some files were invalid, 2 when an error stopped
// the run, 130 when Ctrl+C cancelled it (the files added until then stay).
#include "commands.h"

#include "cliarchive.h"

#include "archive/databaseerror.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "import/addfiles.h"
#include "import/allvolumes.h"
#include "settings/generalsettings.h"
#include "volumes/presentvolumes.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <limits>

#include <unistd.h>

namespace kolvane::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
// The run's progress, cancelled by the interrupt key itself: the adding loops look at it before
// each step, so rows read ahead are not inserted after the key was pressed. Its state is a
// lock-free atomic, which a signal handler may store.
std::atomic<AddProgress *> gRunningProgress{nullptr};
static_assert(std::atomic<AddProgress::State>::is_always_lock_free);
static_assert(std::atomic<AddProgress *>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    gInterrupted = 1;
    if (AddProgress *progress = gRunningProgress.load())
        progress->cancelNow();
    std::signal(SIGINT, SIG_DFL); // a second Ctrl+C ends the program at once
}

// Progress on the terminal: one line redrawn in place (a bar over the top folder's subfolders and
// the counters), or, when the output is not a terminal, a plain line now and then.
class TerminalProgress : public AddProgress
{
public:
    explicit TerminalProgress(FILE *f) : m_out(f), m_tty(::isatty(::fileno(f)) != 0) { m_clock.start(); }

    void setMaximum(qint64 maximum) override { m_maximum = maximum; }
    void setPosition(qint64 position) override { m_position = position; }
    void showCounts(const AddCounts &counts) override
    {
        if (gInterrupted && isRunning())
            cancelNow();
        m_counts = counts;
        // Off a terminal a line stays: none is printed before the first file is found, when
        // every count is still 0.
        if (!m_tty && counts.found == 0 && counts.invalid == 0)
            return;
        const qint64 now = m_clock.elapsed();
        if (now - m_lastDraw < (m_tty ? 100 : 5000))
            return;
        m_lastDraw = now;
        draw();
    }
    void finish()
    {
        if (m_tty && m_drawn)
            print(m_out, QStringLiteral("\r\033[K"));
    }

private:
    void draw()
    {
        const QString counts = QStringLiteral("found %1  added %2  already %3  invalid %4")
                                   .arg(m_counts.found)
                                   .arg(m_counts.added)
                                   .arg(m_counts.existing)
                                   .arg(m_counts.invalid);
        if (!m_tty) {
            print(m_out, counts + u'\n');
            return;
        }
        QString bar;
        if (m_maximum > 0) {
            const int width = 24;
            const int filled = int(std::min<qint64>(width, (m_position * width) / m_maximum));
            bar = u'[' + QString(filled, u'#') + QString(width - filled, u' ') + QStringLiteral("] ");
        }
        print(m_out, u'\r' + bar + counts + QStringLiteral("\033[K"));
        m_drawn = true;
    }

    FILE *m_out;
    bool m_tty;
    bool m_drawn = false;
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1000000;
    qint64 m_maximum = 0;
    qint64 m_position = 0;
    AddCounts m_counts;
};

// Indexes the rows the run queued for the search index, in steps of one transaction each, with
// a progress line; an interrupt leaves the rest queued (searches still find those rows, and the
// desktop program indexes them when idle). Returns an archive error's text, empty on success.
QString indexForSearch(Connection &connection, FILE *err)
{
    constexpr qint64 kRowsPerStep = 20000;
    try {
        if (!textindex::exists(connection))
            return QString();
        const qint64 queued = textindex::pendingRows(connection, std::numeric_limits<qint64>::max());
        const bool tty = ::isatty(::fileno(err)) != 0;
        qint64 done = 0;
        while (!gInterrupted) {
            if (tty && queued > 0)
                print(err, QStringLiteral("\r\033[KIndexing for search: %1 of %2 files").arg(done).arg(queued));
            Transaction t(connection);
            const qint64 step = textindex::indexPendingStep(connection, kRowsPerStep);
            t.commit();
            if (step == 0)
                break;
            done += step;
        }
        if (tty && queued > 0)
            print(err, QStringLiteral("\r\033[K"));
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QString();
}

// Puts the search index built while adding into the archive, with a progress line (a million
// files take a moment); when it cannot be used, indexForSearch indexes the queued rows.
void installSearchIndex(AddSession &session, qint64 files, FILE *err)
{
    const bool tty = ::isatty(::fileno(err)) != 0;
    if (tty && files > 0)
        print(err, QStringLiteral("\r\033[KIndexing for search: %1 files").arg(files));
    session.installTextIndex();
    if (tty && files > 0)
        print(err, QStringLiteral("\r\033[K"));
}

bool parseFormats(const QString &list, int &formats)
{
    formats = 0;
    for (const QString &word : list.toLower().split(u',', Qt::SkipEmptyParts)) {
        const QString w = word.trimmed();
        if (w == QLatin1String("all"))
            formats |= int(AddFormat::All);
        else if (w == QLatin1String("mp3"))
            formats |= int(AddFormat::Mp3);
        else if (w == QLatin1String("ogg"))
            formats |= int(AddFormat::Ogg);
        else if (w == QLatin1String("ape") || w == QLatin1String("mac") || w == QLatin1String("monkey"))
            formats |= int(AddFormat::Monkey);
        else if (w == QLatin1String("wav"))
            formats |= int(AddFormat::Wav);
        else
            return false;
    }
    return formats != 0;
}

constexpr CliOption kOptions[] = {
    {"--formats", "mp3,ogg,ape,wav or all", 1, "mp3 ogg ape wav all"},
    {"--no-subfolders"},
    {"--all-volumes"},
};

QString help()
{
    return QStringLiteral(
        "Usage: kolvane-cli add [--formats mp3,ogg,ape,wav|all] [--no-subfolders] PATH...\n"
        "       kolvane-cli add [--formats mp3,ogg,ape,wav|all] --all-volumes\n\n"
        "Adds folders (with their subfolders) and single files to the archive; files already archived\n"
        "are skipped, files that cannot be read are listed with their reason.\n\n"
        "--formats LIST     the formats to add, a comma-separated list of mp3, ogg, ape, wav, or all\n"
        "--no-subfolders    add the files of each folder given, not of its subfolders\n"
        "--all-volumes      scan every local volume once (never /proc, /sys, /dev or /run, no network\n"
        "                   shares or RAM disks) instead of the paths\n");
}

int runAdd(CliContext &ctx)
{
    int formats = int(AddFormat::All);
    const Subfolders subfolders = ctx.has("--no-subfolders") ? Subfolders::No : Subfolders::Yes;
    const bool allVolumes = ctx.has("--all-volumes");
    const QStringList &paths = ctx.args;
    if (ctx.has("--formats") && !parseFormats(ctx.value("--formats"), formats))
        return usageError(ctx, QStringLiteral("unknown formats \"%1\"").arg(ctx.value("--formats")));
    if (paths.isEmpty() && !allVolumes)
        return usageError(ctx, QStringLiteral("PATH or --all-volumes is needed"));
    if (!paths.isEmpty() && allVolumes)
        return usageError(ctx, QStringLiteral("give either PATH or --all-volumes, not both"));

    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    MediaRowContext media;
    media.settings = loadGeneralSettings(archive.store);
    media.widths = archive.opened.widths;

    TerminalProgress progress(ctx.err);
    ScanResult run;
    QString stopError;
    gInterrupted = 0;
    gRunningProgress.store(&progress);
    std::signal(SIGINT, onInterrupt);
    try {
        AddSession session(archive.connection, media, listPresentVolumes());
        // The files are added by this run alone: into a new archive, their search index is
        // built on a thread of its own while they are read.
        session.buildTextIndexAlongside();
        if (allVolumes)
            addAllVolumes(masksOfFormats(formats), session, progress, run);
        for (const QString &path : paths) {
            if (!progress.isRunning())
                break;
            const QFileInfo info(path);
            if (info.isDir()) {
                QString error;
                if (!addFolder(path, subfolders, masksOfFormats(formats), session, progress, run, &error)) {
                    ++run.counts.invalid;
                    run.invalid.append({path, error});
                }
                continue;
            }
            ++run.counts.found;
            const AddFileResult r = addFileToArchive(path, session);
            switch (r.code) {
            case AddFileAdded:
                ++run.counts.added;
                break;
            case AddFileExists:
                ++run.counts.existing;
                break;
            default:
                ++run.counts.invalid;
                run.invalid.append({path, r.reason.isEmpty() ? r.message : r.reason}); // the message repeats the path
                break;
            }
            showAddProgress(progress, run.counts);
        }
        if (progress.isRunning())
            installSearchIndex(session, run.counts.added, ctx.err);
    } catch (const DatabaseError &e) {
        stopError = e.message();
    }
    if (stopError.isEmpty() && progress.isRunning())
        stopError = indexForSearch(archive.connection, ctx.err);
    std::signal(SIGINT, SIG_DFL);
    gRunningProgress.store(nullptr);
    progress.finish();

    print(ctx.out, QStringLiteral("Files found: %1\nFiles added: %2\nFiles already in archive: %3\nInvalid files: %4\n")
                       .arg(run.counts.found)
                       .arg(run.counts.added)
                       .arg(run.counts.existing)
                       .arg(run.counts.invalid));
    for (const InvalidFile &f : run.invalid)
        print(ctx.out, QStringLiteral("  %1: %2\n").arg(f.path, f.reason));
    if (!progress.isRunning())
        print(ctx.out, QStringLiteral("Cancelled; the files added so far stay in the archive.\n"));
    if (!stopError.isEmpty()) {
        print(ctx.err, QStringLiteral("kolvane-cli add: stopped by an archive error: %1\n").arg(stopError));
        if (run.rowsNotKept > 0)
            print(ctx.err, rowsNotKeptText(run.rowsNotKept) + u'\n');
        return 2;
    }
    if (!progress.isRunning())
        return 130; // cancelled by the interrupt key, as shells report it
    return run.counts.invalid > 0 ? 1 : 0;
}

} // namespace

const CliCommand addCommand{"add",
                            "add [--formats mp3,ogg,ape,wav|all] [--no-subfolders] PATH... | --all-volumes   add "
                            "folders or files, or scan every local volume",
                            kOptions, help, runAdd};

} // namespace kolvane::cli
