/*
 * Prepares what is needed to pass audio files to an external player. writeTemporaryPlaylist puts a
 * list of files on disk as a playlist and returns its path. For enqueueing, enqueueCommand picks a
 * command template and enqueueCommandLine turns such a template into a program and its arguments
 * for one file.
 */
#include "playerhandoff.h"

#include "playlists/m3uplaylist.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace kolvane {

QString writeTemporaryPlaylist(const QString &folder, const QStringList &files, QString *error)
{
    QByteArray text = QByteArrayLiteral("#EXTM3U\n");
    for (const QString &f : files)
        text += m3uPathLine(f).toUtf8() + '\n';

    // The name carries a random number; NewOnly (O_EXCL) makes sure another copy's playlist
    // of the same name is never overwritten, so a taken name just means another draw.
    QString lastError;
    // The limit keeps a folder full of taken names from looping forever.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint32 number = QRandomGenerator::global()->bounded(100000u);
        const QString path = QDir(folder).filePath(QStringLiteral("~kolvane%1.m3u").arg(number));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            lastError = file.errorString();
            // An existing file means the name was taken, so another number can help; any other
            // open failure would repeat for every name.
            if (file.exists())
                continue;
            break;
        }
        // Flushing brings errors of the buffered write to light before the path is returned; a
        // partial file is removed.
        if (file.write(text) != text.size() || !file.flush()) {
            lastError = file.errorString();
            file.close();
            file.remove();
            break;
        }
        file.close();
        return path;
    }
    if (error)
        *error = QStringLiteral("Couldn't write a temporary playlist in %1 (%2)").arg(folder, lastError);
    return {};
}

QStringList enqueueCommandLine(const QString &command, const QString &file)
{
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return {};
    bool placed = false;
    // Word 0 is the program and is not substituted. Replacing after the split keeps a path with
    // blanks in one argument: "qmmp --enqueue %f" with "/m/a b.mp3" gives three words.
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i].contains(QLatin1String("%f"))) {
            words[i].replace(QLatin1String("%f"), file);
            placed = true;
        }
    }
    if (!placed)
        words << file;
    return words;
}

QString enqueueCommand(const SettingsStore &store)
{
    const QString configured = store.readRegString(keys::PLAYER_ENQUEUE_COMMAND).trimmed();
    if (!configured.isEmpty())
        return configured;
    // Players whose command line adds files to the running instance's play queue.
    static const char *const known[][2] = {
        {"audacious", "audacious --enqueue %f"},
        {"vlc", "vlc --one-instance --playlist-enqueue %f"},
        {"rhythmbox-client", "rhythmbox-client --enqueue %f"},
        {"qmmp", "qmmp --enqueue %f"},
        {"clementine", "clementine --append %f"},
    };
    // The table's order is the preference when several players are installed.
    for (const auto &player : known) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(player[0])).isEmpty())
            return QString::fromLatin1(player[1]);
    }
    return {};
}

} // namespace kolvane
