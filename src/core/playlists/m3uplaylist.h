#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane {

// One entry of an M3U playlist: its path as written (relative paths stay relative) and its
// "#EXTINF" line, if any, kept as text and written back unchanged.
struct PlaylistEntry {
    QString path;
    QString info;
    friend bool operator==(const PlaylistEntry &, const PlaylistEntry &) = default;
};

// Parses the text of an M3U file. The bytes are UTF-8 (a BOM is skipped); text that is not
// valid UTF-8 is read as ISO-8859-1 (legacy 8-bit playlists). Lines end with LF or CRLF; blanks
// and control characters around a line are trimmed; "#EXTINF" lines attach to the next path
// (the last one of a run counts), other "#" lines and empty lines are skipped, an info line
// pending at the end is dropped.
QList<PlaylistEntry> parseM3u(const QByteArray &bytes);
// Reads a playlist file; false with the reason when it cannot be read (entries then empty).
bool readM3uFile(const QString &file, QList<PlaylistEntry> &entries, QString *error = nullptr);

// The text of a playlist: "#EXTM3U", then each entry's info line (when it has one) and its path,
// one per line, UTF-8, lines ended by LF.
QByteArray formatM3u(const QList<PlaylistEntry> &entries);
// Writes the whole playlist, replacing the file in one atomic step (QSaveFile); false with the
// reason when it could not be written (the old file is then untouched).
bool writeM3uFile(const QString &file, const QList<PlaylistEntry> &entries, QString *error = nullptr);

// The file an entry names: an absolute path as it stands, a relative one against the folder of
// the playlist, a "file://" URL as its local path.
QString resolveEntryPath(const QString &playlistFile, const QString &entryPath);

// "#EXTINF:" + whole seconds + "," + artist + " - " + title.
QString extInfLine(qint64 seconds, const QString &artist, const QString &title);
// The info line of an audio file from its stream and primary tag (MP3, Ogg Vorbis, Monkey's
// Audio, WAV), or empty when the file holds no stream the readers know.
QString makeExtInfLine(const QString &file);

} // namespace kolvane
