#include "commands/addingbackend.h"

#include "import/addfiles.h"
#include "lists/mediastate.h"
#include "lists/viewcontext.h"
#include "settings/errorlog.h"
#include "shell/mainwindow.h"
#include "tagedit/reread.h"
#include "volumes/volumeidentity.h"

#include <memory>

namespace kolvane::gui {

namespace {

int gActiveRuns = 0;

// Counts a run for its lifetime.
struct RunGuard {
    RunGuard() { ++gActiveRuns; }
    ~RunGuard() { --gActiveRuns; }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;
};

std::unique_ptr<AddSession> makeSession(MainWindow &main, MediaState &media)
{
    MediaRowContext rowContext;
    rowContext.settings = main.generalSettings();
    rowContext.widths = main.columnWidths();
    // A computer that files are added from counts as reachable.
    rowContext.addComputer = [&media](const QString &computer) { media.addComputer(computer); };
    auto session = std::make_unique<AddSession>(main.connection(), rowContext, main.driveList());
    session->logError = [&main](const QString &line) {
        writeErrorLog(main.archiveFolder(), line, [](const QString &) {});
    };
    return session;
}

QString busyText()
{
    return QStringLiteral("Files are being added to the archive; try again when that has finished.");
}

// Re-reading tags and adding files change rows from files: one of them runs at a time.
QString rereadBusyText()
{
    return QStringLiteral("Tags are being re-read; add files when that has finished.");
}

} // namespace

bool addingRunActive()
{
    return gActiveRuns > 0;
}

void connectAddingBackend(ViewContext &context, MainWindow &main, MediaState &media)
{
    context.addFolder = [&main, &media](const QString &folder, bool subfolders, const QStringList &masks,
                                        AddProgress &progress, QString *error) {
        if (addingRunActive()) {
            if (error)
                *error = busyText();
            return false;
        }
        const ExclusiveRun claim;
        if (!claim.acquired()) {
            if (error)
                *error = rereadBusyText();
            return false;
        }
        RunGuard guard;
        auto session = makeSession(main, media);
        ScanResult run;
        return addFolder(folder, subfolders, masks, *session, progress, run, error);
    };
    context.addAllDrives = [&main, &media](const QStringList &masks, AddProgress &progress) {
        if (addingRunActive()) {
            progress.addMessage(busyText());
            return;
        }
        const ExclusiveRun claim;
        if (!claim.acquired()) {
            progress.addMessage(rereadBusyText());
            return;
        }
        RunGuard guard;
        auto session = makeSession(main, media);
        AddCounts totals;
        for (const PresentVolume &drive : main.driveList()) {
            if (!progress.isRunning())
                break;
            // Local volumes only: shares of other computers are added by their folder.
            if (drive.diskId.startsWith(QLatin1String("//")) || drive.volume.typeCode == DriveTypeRemote)
                continue;
            ScanResult run;
            QString error;
            if (!addFolder(drive.mountPoint, true, masks, *session, progress, run, &error) && !error.isEmpty())
                progress.addMessage(error);
            totals.found += run.counts.found;
            totals.added += run.counts.added;
            totals.invalid += run.counts.invalid;
            totals.existing += run.counts.existing;
        }
        showAddProgress(progress, totals);
    };
    context.addFiles = [&main, &media](const QStringList &paths) {
        if (addingRunActive())
            return QStringList{busyText()};
        const ExclusiveRun claim;
        if (!claim.acquired())
            return QStringList{rereadBusyText()};
        RunGuard guard;
        auto session = makeSession(main, media);
        QStringList failures;
        for (const QString &path : paths) {
            if (path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)) {
                // Playlist windows come with a later part of the program.
                failures
                    << QStringLiteral("Playlist \"%1\" not opened: playlist windows are not available yet").arg(path);
                continue;
            }
            const AddFileResult result = addFileToArchive(path, *session);
            if (result.code != AddFileAdded && !result.message.isEmpty())
                failures << (result.reason.isEmpty()
                                 ? result.message
                                 : result.message + QStringLiteral(" (") + result.reason + QLatin1Char(')'));
        }
        return failures;
    };
}

} // namespace kolvane::gui
