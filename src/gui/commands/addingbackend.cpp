#include "commands/addingbackend.h"

#include "addfiles/taskaddprogress.h"
#include "app/runregistry.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "common/backgroundtask.h"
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

// The body of one adding run, on the task's thread, with the run's session on its own connection.
using RunBody = std::function<void(BackgroundTask &task, AddSession &session, AddOutcome &outcome)>;

// Re-reading tags and adding files change rows from files: one of them runs at a time. Why a
// claim to add was refused.
QString busyText()
{
    if (RunRegistry::isRunning(RunKind::Adding))
        return QStringLiteral("Files are being added to the archive; try again when that has finished.");
    return QStringLiteral("Tags are being re-read; add files when that has finished.");
}

// A folder's or the volumes' run into an archive without rows builds the search index while it
// adds; the index is put in place when the run ends. After a cancel the rows stay queued, for the
// indexing when idle.
void finishSearchIndex(AddSession &session, const AddProgress &progress)
{
    if (progress.isRunning())
        session.installTextIndex();
}

// After an engine error ended a run: the counts without the rows that were not kept, and why.
void reportStop(AddProgress &progress, const ScanResult &run)
{
    showAddProgress(progress, run.counts);
    if (run.rowsNotKept > 0)
        progress.addMessage(rowsNotKeptText(run.rowsNotKept));
}

// Starts a run on a task of `owner`. What the work needs is copied here, on the window thread; the
// work opens its own connection on the archive. `report` gets, on the window thread, the first
// failure to write the error log of the run.
BackgroundTask *startRun(QObject *owner, MainWindow &main, MediaState &media, const std::function<void()> &runsChanged,
                         AddFinished done, std::function<void(const QString &)> report, RunBody body)
{
    auto claim = std::make_shared<RunRegistry::Claim>(RunKind::Adding, runsChanged);
    if (!claim->acquired()) {
        AddOutcome refused;
        refused.refused = true;
        refused.error = busyText();
        if (done)
            done(refused);
        return nullptr;
    }
    auto *task = new BackgroundTask(owner);
    auto outcome = std::make_shared<AddOutcome>();
    QObject::connect(task, &BackgroundTask::finished, task, [task, claim, outcome, done]() mutable {
        if (task->failure())
            outcome->failure = task->failureText();
        claim.reset(); // the commands are enabled again before the window hears of the end
        task->deleteLater();
        if (done)
            done(*outcome);
    });
    MediaRowContext rowContext;
    rowContext.settings = main.generalSettings();
    rowContext.widths = main.columnWidths();
    const PresentVolumes drives = main.driveList();
    const QString archiveFolder = main.archiveFolder();
    const Connection *window = &main.connection();
    MediaState *mediaState = &media;
    task->start([=, body = std::move(body), report = std::move(report)](BackgroundTask &t) {
        const std::unique_ptr<Connection> connection = t.openConnectionLike(*window);
        MediaRowContext context = rowContext;
        // A computer that files are added from counts as reachable.
        context.addComputer = [&t, mediaState](const QString &computer) {
            t.post([mediaState, computer] { mediaState->addComputer(computer); });
        };
        AddSession session(*connection, context, drives);
        bool reported = false;
        session.logError = [&t, &reported, archiveFolder, report](const QString &line) {
            writeErrorLog(archiveFolder, line, [&](const QString &failure) {
                if (reported || !report)
                    return;
                reported = true;
                t.post([report, failure] { report(failure); });
            });
        };
        body(t, session, *outcome);
    });
    return task;
}

} // namespace

void connectAddingBackend(ViewContext &context, MainWindow &main, MediaState &media, std::function<void()> runsChanged,
                          std::function<bool(const QString &path)> openPlaylist)
{
    context.addFolder = [&main, &media, runsChanged](QObject *owner, const QStringList &folders, Subfolders subfolders,
                                                     const QStringList &masks, AddProgress *progress,
                                                     AddFinished done) {
        const auto report = [progress](const QString &t) {
            if (progress)
                progress->addMessage(t);
        };
        return startRun(owner, main, media, runsChanged, std::move(done), report,
                        [folders, subfolders, masks, progress](BackgroundTask &t, AddSession &session,
                                                               AddOutcome &outcome) {
                            TaskAddProgress relay(t, progress);
                            session.buildTextIndexAlongside();
                            ScanResult run;
                            QStringList errors;
                            try {
                                for (const QString &folder : folders) {
                                    if (!relay.isRunning())
                                        break;
                                    QString error;
                                    if (!addFolder(folder, subfolders, masks, session, relay, run, &error)
                                        && !error.isEmpty())
                                        errors << error;
                                }
                                finishSearchIndex(session, relay);
                            } catch (const DatabaseError &) {
                                outcome.addedIds = run.addedIds;
                                reportStop(relay, run);
                                throw;
                            }
                            outcome.addedIds = run.addedIds;
                            outcome.error = errors.join(QLatin1Char('\n'));
                        });
    };
    context.addAllDrives = [&main, &media, runsChanged](QObject *owner, const QStringList &masks, AddProgress *progress,
                                                        AddFinished done) {
        const auto report = [progress](const QString &t) {
            if (progress)
                progress->addMessage(t);
        };
        return startRun(owner, main, media, runsChanged, std::move(done), report,
                        [masks, progress](BackgroundTask &t, AddSession &session, AddOutcome &outcome) {
                            TaskAddProgress relay(t, progress);
                            session.buildTextIndexAlongside();
                            ScanResult total;
                            try {
                                addAllVolumes(masks, session, relay, total);
                                finishSearchIndex(session, relay);
                            } catch (const DatabaseError &) {
                                outcome.addedIds = total.addedIds;
                                reportStop(relay, total);
                                throw;
                            }
                            outcome.addedIds = total.addedIds;
                        });
    };
    context.addFiles = [&main, &media, runsChanged, openPlaylist](QObject *owner, const QStringList &paths,
                                                                  AddFinished done) {
        // The error log's failure is one more line of the run's messages.
        auto logFailures = std::make_shared<QStringList>();
        AddFinished finish = [done = std::move(done), logFailures](const AddOutcome &outcome) {
            AddOutcome all = outcome;
            all.messages += *logFailures;
            if (done)
                done(all);
        };
        return startRun(
            owner, main, media, runsChanged, std::move(finish), [logFailures](const QString &t) { *logFailures << t; },
            [paths, openPlaylist](BackgroundTask &t, AddSession &session, AddOutcome &outcome) {
                for (const QString &path : paths) {
                    if (!t.checkpoint())
                        break;
                    if (isPlaylistFile(path)) {
                        // A playlist is opened in a playlist window, not archived.
                        const bool opened = openPlaylist
                                            && t.callOnWindowThread([&] { return openPlaylist(path); }, false);
                        outcome.messages << QStringLiteral("Playlist \"") + path
                                                + (opened ? QStringLiteral("\" opened")
                                                          : QStringLiteral("\" not opened"));
                        continue;
                    }
                    const AddFileResult result = addFileToArchive(path, session);
                    if (result.code == AddFileAdded)
                        outcome.addedIds.append(result.id);
                    if (result.code != AddFileAdded && !result.message.isEmpty())
                        outcome.messages << (result.reason.isEmpty() ? result.message
                                                                     : result.message + QStringLiteral(" (")
                                                                           + result.reason + QLatin1Char(')'));
                }
            });
    };
}

} // namespace kolvane::gui
