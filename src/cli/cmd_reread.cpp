// kolvane-cli reread [--changed-only] [PATH...]
// Reads the tags and stream values of archived files again (every row, or the rows of the files
// and folders given), as the desktop program's "Re-read tags" does. Exit code: 0 when every row
// was read, 1 when some file was not accessible or could not be read, 2 when the archive cannot be
// opened or an error stopped the run, 130 when Ctrl+C cancelled it (rows re-read until then stay).
// A PATH that holds no archived file is named on stderr and makes the exit code 1; when no PATH
// holds one, nothing is re-read.
#include "commands.h"

#include "cliarchive.h"

#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "settings/generalsettings.h"
#include "tagedit/reread.h"
#include "volumes/mounttable.h"
#include "volumes/presentvolumeview.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>

#include <unistd.h>

namespace kolvane::cli {

namespace {

volatile std::sig_atomic_t rereadInterrupted = 0;

extern "C" void onRereadInterrupt(int)
{
    rereadInterrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

const char kUsage[] = "Usage: kolvane-cli reread [--changed-only] [PATH...]\n";

// The paths (files or folders) at or below which no archived file lies now.
QStringList pathsWithoutArchivedFiles(Connection &connection, const MountedVolumes &volumes, const QStringList &paths)
{
    QStringList left = paths;
    Statement q(connection, QStringLiteral("select dPath, dDriveSerialNumber from maindata"));
    while (!left.isEmpty() && q.next()) {
        const QString file = fullPath(q.toText(0), q.toText(1), volumes);
        if (file.isEmpty())
            continue;
        left.removeIf([&file](const QString &path) { return isPathAtOrBelow(file, path); });
    }
    return left;
}

class TerminalRereadProgress : public RereadProgress
{
public:
    TerminalRereadProgress(FILE *out, FILE *err) : m_out(out), m_err(err), m_tty(::isatty(::fileno(err)) != 0)
    {
        m_clock.start();
    }
    void setMaximum(qint64 maximum) override { m_maximum = maximum; }
    void setPosition(qint64 position) override
    {
        if (!m_tty || m_clock.elapsed() - m_lastDraw < 100)
            return;
        m_lastDraw = m_clock.elapsed();
        print(m_err, QStringLiteral("\r\033[KRe-reading tags: %1 of %2").arg(position).arg(m_maximum));
        m_drawn = true;
    }
    void addMessage(const QString &line, const QString &reason) override
    {
        clearLine();
        print(m_out, reason.isEmpty() ? line + QLatin1Char('\n') : QStringLiteral("%1 (%2)\n").arg(line, reason));
    }
    bool isCancelled() const override { return rereadInterrupted != 0; }
    void clearLine()
    {
        if (m_drawn)
            print(m_err, QStringLiteral("\r\033[K"));
        m_drawn = false;
    }

private:
    FILE *m_out;
    FILE *m_err;
    bool m_tty;
    bool m_drawn = false;
    qint64 m_maximum = 0;
    qint64 m_lastDraw = -1000;
    QElapsedTimer m_clock;
};

constexpr CliOption kOptions[] = {{"--changed-only"}};

QString help()
{
    return QString::fromLatin1(kUsage)
           + QStringLiteral(
               "\nReads the tags and streams of archived files again into their rows: all files, or those\n"
               "at or below the paths.\n\n"
               "--changed-only  only the files whose time or size changed\n");
}

int runReread(CliContext &ctx)
{
    RereadOptions options;
    options.changedOnly = ctx.has("--changed-only");
    for (const QString &a : ctx.args) {
        const QFileInfo fi(a);
        const QString real = fi.canonicalFilePath();
        // A path that is gone may still name archived rows.
        options.paths.append(real.isEmpty() ? QFileInfo(fi.absoluteFilePath()).absoluteFilePath() : real);
    }

    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    MediaRowContext media;
    media.settings = loadGeneralSettings(archive.store);
    media.widths = archive.opened.widths;

    // Rows are read again only from media whose identity is not in doubt, as in the desktop.
    const MountedVolumes volumes =
        learnPresentVolumes(&archive.connection, listPresentVolumes(), SeenVolumes::Record).trusted;
    bool someWithout = false;
    if (!options.paths.isEmpty()) {
        QStringList without;
        try {
            without = pathsWithoutArchivedFiles(archive.connection, volumes, options.paths);
        } catch (const DatabaseError &e) {
            print(ctx.err, QStringLiteral("kolvane-cli reread: %1\n").arg(e.message()));
            return 2;
        }
        for (const QString &path : without) {
            print(ctx.err, QStringLiteral("kolvane-cli reread: no archived file in %1\n").arg(path));
            options.paths.removeAll(path);
            someWithout = true;
        }
        // No paths left would mean every row.
        if (options.paths.isEmpty())
            return 1;
    }

    TerminalRereadProgress progress(ctx.out, ctx.err);
    RereadResult result;
    rereadInterrupted = 0;
    std::signal(SIGINT, onRereadInterrupt);
    try {
        result = rereadTags(archive.connection, media, volumes, options, progress);
    } catch (const DatabaseError &e) {
        std::signal(SIGINT, SIG_DFL);
        progress.clearLine();
        print(ctx.err, QStringLiteral("kolvane-cli reread: stopped by an archive error: %1\n").arg(e.message()));
        return 2;
    }
    std::signal(SIGINT, SIG_DFL);
    progress.clearLine();
    print(ctx.out, QStringLiteral("Rows: %1, re-read: %2, unchanged: %3, not accessible: %4, failed: %5%6\n")
                       .arg(result.rows)
                       .arg(result.reread)
                       .arg(result.unchanged)
                       .arg(result.notAccessible)
                       .arg(result.failed)
                       .arg(result.cancelled ? QStringLiteral(" (cancelled)") : QString()));
    if (!result.cancelled)
        print(ctx.out, QStringLiteral("Finished re-reading tags\n"));
    if (result.cancelled)
        return 130;
    return result.anyFailed() || someWithout ? 1 : 0;
}

} // namespace

const CliCommand rereadCommand{"reread",
                               "reread [--changed-only] [PATH...]   read archived files' tags again into their rows",
                               kOptions, help, runReread};

} // namespace kolvane::cli
