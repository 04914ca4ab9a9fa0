#include "commands/addingbackend.h"

#include "app/runregistry.h"
#include "archive/databaseerror.h"
#include "import/addfiles.h"
#include "import/allvolumes.h"
#include "lists/mediastate.h"
#include "lists/viewcontext.h"
#include "playlists/m3uplaylist.h"
#include "settings/errorlog.h"
#include "shell/mainwindow.h"
#include "volumes/volumeidentity.h"

#include <memory>

namespace kolvane::gui {

namespace {

// `report` receives the first failure to write the error log of a run (later ones are not repeated).
std::unique_ptr<AddSession> makeSession(MainWindow &main, MediaState &media,
                                        std::function<void(const QString &)> report)
{
    MediaRowContext rowContext;
    rowContext.settings = main.generalSettings();
    rowContext.widths = main.columnWidths();
    // A computer that files are added from counts as reachable.
    rowContext.addComputer = [&media](const QString &computer) { media.addComputer(computer); };
    auto session = std::make_unique<AddSession>(main.connection(), rowContext, main.driveList());
    auto reported = std::make_shared<bool>(false);
    session->logError = [&main, report, reported](const QString &line) {
        writeErrorLog(main.archiveFolder(), line, [&](const QString &failure) {
            if (*reported || !report)
                return;
            *reported = true;
            report(failure);
        });
    };
    return session;
}

// A folder's or the volumes' run into an archive without rows builds the search index while it
// adds; the index is put in place when the run ends. After a cancel the rows stay queued, for the
// indexing when idle.
void finishSearchIndex(AddSession &session, const AddProgress &progress)
{
    if (progress.isRunning())
        session.installTextIndex();
}

// Re-reading tags and adding files change rows from files: one of them runs at a time. Why a
// claim to add was refused.
QString busyText()
{
    if (RunRegistry::isRunning(RunKind::Adding))
        return QStringLiteral("Files are being added to the archive; try again when that has finished.");
    return QStringLiteral("Tags are being re-read; add files when that has finished.");
}

// After an engine error ended a run: the counts without the rows that were not kept, and why.
void reportStop(AddProgress &progress, const ScanResult &run)
{
    showAddProgress(progress, run.counts);
    if (run.rowsNotKept > 0)
        progress.addMessage(rowsNotKeptText(run.rowsNotKept));
}

} // namespace

void connectAddingBackend(ViewContext &context, MainWindow &main, MediaState &media, std::function<void()> runsChanged,
                          std::function<bool(const QString &path)> openPlaylist)
{
    context.addFolder = [&main, &media, runsChanged](const QString &folder, Subfolders subfolders,
                                                     const QStringList &masks, AddProgress &progress, QString *error,
                                                     QList<qint32> *addedIds) {
        const RunRegistry::Claim claim(RunKind::Adding, runsChanged);
        if (!claim.acquired()) {
            if (error)
                *error = busyText();
            return false;
        }
        auto session = makeSession(main, media, [&progress](const QString &t) { progress.addMessage(t); });
        session->buildTextIndexAlongside();
        ScanResult run;
        try {
            const bool ok = addFolder(folder, subfolders, masks, *session, progress, run, error);
            finishSearchIndex(*session, progress);
            if (addedIds)
                *addedIds = run.addedIds;
            return ok;
        } catch (const DatabaseError &) {
            if (addedIds)
                *addedIds = run.addedIds;
            reportStop(progress, run);
            throw;
        }
    };
    context.addAllDrives = [&main, &media, runsChanged](const QStringList &masks, AddProgress &progress,
                                                        QList<qint32> *addedIds) {
        const RunRegistry::Claim claim(RunKind::Adding, runsChanged);
        if (!claim.acquired()) {
            progress.addMessage(busyText());
            return;
        }
        auto session = makeSession(main, media, [&progress](const QString &t) { progress.addMessage(t); });
        session->buildTextIndexAlongside();
        ScanResult total;
        try {
            addAllVolumes(masks, *session, progress, total);
            finishSearchIndex(*session, progress);
        } catch (const DatabaseError &) {
            if (addedIds)
                *addedIds = total.addedIds;
            reportStop(progress, total);
            throw;
        }
        if (addedIds)
            *addedIds = total.addedIds;
    };
    context.addFiles = [&main, &media, runsChanged, openPlaylist](const QStringList &paths, QList<qint32> *addedIds) {
        const RunRegistry::Claim claim(RunKind::Adding, runsChanged);
        if (!claim.acquired())
            return QStringList{busyText()};
        QStringList failures;
        auto session = makeSession(main, media, [&failures](const QString &t) { failures << t; });
        for (const QString &path : paths) {
            if (isPlaylistFile(path)) {
                // A playlist is opened in a playlist window, not archived.
                if (openPlaylist && openPlaylist(path))
                    failures << QStringLiteral("Playlist \"") + path + QStringLiteral("\" opened");
                else
                    failures << QStringLiteral("Playlist \"") + path + QStringLiteral("\" not opened");
                continue;
            }
            const AddFileResult result = addFileToArchive(path, *session);
            if (result.code == AddFileAdded && addedIds)
                addedIds->append(result.id);
            if (result.code != AddFileAdded && !result.message.isEmpty())
                failures << (result.reason.isEmpty()
                                 ? result.message
                                 : result.message + QStringLiteral(" (") + result.reason + QLatin1Char(')'));
        }
        return failures;
    };
}

} // namespace kolvane::gui
