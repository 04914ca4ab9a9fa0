/*
 * Hands files to outside programs, either to the desktop's default application or to a configured
 * enqueue command. playFiles first reduces its list to one target, writing a temporary playlist if
 * there are several files, and then takes one of the two ways according to the verb. The outside
 * calls go through the callables openUrl and startProgram.
 */
#include "playerlauncher.h"

#include "playlists/m3uplaylist.h"
#include "settings/settingsstore.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace kolvane::gui {

// The store is held by reference and read at each enqueue, so it must outlive the launcher and a
// changed command takes effect at once.
PlayerLauncher::PlayerLauncher(const SettingsStore &store, QString temporaryFolder)
    : openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      startProgram([](const QString &program, const QStringList &arguments) {
          return QProcess::startDetached(program, arguments);
      }),
      m_store(store),
      m_temporaryFolder(std::move(temporaryFolder))
{
}

bool PlayerLauncher::openWithDefaultApplication(const QString &path, QString *error)
{
    if (isUrlEntry(path)) {
        // A stream named by a playlist entry goes to the desktop's handler of its scheme; other
        // schemes could start any program that registered one.
        const QUrl url(path);
        static const QStringList streams = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                            QStringLiteral("rtsp"), QStringLiteral("mms")};
        // A scheme outside the list never reaches openUrl and ends in the same message as a failed
        // open.
        if (streams.contains(url.scheme().toLower()) && openUrl(url))
            return true;
        if (error)
            *error = QStringLiteral("No application could open %1").arg(path);
        return false;
    }
    // Made absolute first, because a file URL cannot rely on the current folder.
    if (openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        return true;
    if (error)
        *error = QStringLiteral("No application could open %1").arg(path);
    return false;
}

bool PlayerLauncher::playFiles(const QStringList &paths, PlayVerb verb, QString *error)
{
    // An empty list returns false without setting an error text.
    if (paths.isEmpty())
        return false;
    QString target = paths.first();
    if (paths.size() > 1) {
        target = writeTemporaryPlaylist(m_temporaryFolder, paths, error);
        if (target.isEmpty())
            return false;
    }
    if (verb == PlayVerb::Play)
        return openWithDefaultApplication(target, error);

    const QString command = enqueueCommand(m_store);
    const QStringList line = enqueueCommandLine(command, target);
    if (line.isEmpty()) {
        if (error)
            *error = QStringLiteral("No player to enqueue files in: set PLAYER_ENQUEUE_COMMAND to a command line "
                                    "with %f for the file");
        return false;
    }
    // The first element is the program and the rest are its arguments, passed as a list without a
    // shell, so spaces in a path do not split it.
    if (startProgram(line.first(), line.mid(1)))
        return true;
    if (error)
        *error = QStringLiteral("Couldn't start %1").arg(line.first());
    return false;
}

} // namespace kolvane::gui
