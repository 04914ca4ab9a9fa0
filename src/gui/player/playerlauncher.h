#pragma once

#include "lists/fileplayer.h"
#include "playlists/playerhandoff.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// Hands files to the desktop's player. Play opens them with the default application (one file
// as itself, several as a temporary playlist); enqueue runs the enqueue command once per file
// (several files: once with the temporary playlist). Nothing runs through a shell.
class PlayerLauncher : public FilePlayer
{
public:
    PlayerLauncher(const SettingsStore &store, QString temporaryFolder);

    // False with a message when nothing could be handed over (no files: false, no message).
    bool playFiles(const QStringList &paths, PlayVerb verb, QString *error = nullptr) override;
    // Opens a file (a playlist, "Play playlist") with the desktop's default application; a
    // stream URL (http, https, ftp, rtsp, mms) with the desktop's handler of its scheme.
    bool openWithDefaultApplication(const QString &path, QString *error = nullptr);

    // Seams for the tests: how a URL is opened and how a program is started.
    std::function<bool(const QUrl &url)> openUrl;
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;

private:
    const SettingsStore &m_store;
    QString m_temporaryFolder;
};

} // namespace kolvane::gui
