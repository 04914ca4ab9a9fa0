#pragma once

#include <QString>
#include <QStringList>

namespace kolvane {

class SettingsStore;

// Handing files to the desktop's player: play opens them with the default application,
// enqueue runs PLAYER_ENQUEUE_COMMAND.
enum class PlayVerb { Play, Enqueue };

// Writes the files, one full path per line (as m3uPathLine writes it; UTF-8, "#EXTM3U" first), to a new temporary playlist
// "~kolvane<number>.m3u" in `folder`. The name is unique: an existing file (another running
// copy's) is never overwritten. Returns its path, or empty with the reason.
QString writeTemporaryPlaylist(const QString &folder, const QStringList &files, QString *error = nullptr);

// The program and arguments of an enqueue command line for one file: the command is split like
// a shell would split words (quotes respected, nothing expanded) and "%f" in any word is replaced
// by the file; without "%f" the file is appended as the last argument. Empty when the command
// is empty. Nothing runs through a shell.
QStringList enqueueCommandLine(const QString &command, const QString &file);
// PLAYER_ENQUEUE_COMMAND, or when it is empty the enqueue option of the first installed of a
// few known players (searched in PATH); empty when none is installed.
QString enqueueCommand(const SettingsStore &store);

} // namespace kolvane
