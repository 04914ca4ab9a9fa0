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

// Whether a file is a playlist by its name: the extension ".m3u" or ".m3u8", in any case. Such
// a file given to the desktop to add or to drop is opened as a playlist, not archived.
bool isPlaylistFile(const QString &path);

// The largest playlist file that is read, and the most entries taken from one.
inline constexpr qint64 kMaxPlaylistBytes = 64 * 1024 * 1024;
inline constexpr qsizetype kMaxPlaylistEntries = 1000000;

// Parses the text of an M3U file. Each line is UTF-8 (a BOM at the start is skipped); a line
// that is not valid UTF-8 is read as ISO-8859-1 (legacy 8-bit playlists). Lines end with LF or
// CRLF; blanks and control characters around a line are trimmed; "#EXTINF" lines attach to the
// next path (the last one of a run counts), other "#" lines and empty lines are skipped, an info
// line pending at the end is dropped. At most kMaxPlaylistEntries entries are taken.
QList<PlaylistEntry> parseM3u(const QByteArray &bytes);
// Reads a playlist file line by line; false with the reason when it cannot be read (entries then
// empty). Only a regular file (or a link to one) of at most kMaxPlaylistBytes with at most
// kMaxPlaylistEntries entries is read: a device, a FIFO or a folder is refused without waiting
// on it.
bool readM3uFile(const QString &file, QList<PlaylistEntry> &entries, QString *error = nullptr);

// The text of a playlist: "#EXTM3U", then each entry's info line (when it has one) and its path
// (as m3uPathLine writes it), one per line, UTF-8, lines ended by LF.
QByteArray formatM3u(const QList<PlaylistEntry> &entries);
// A path as one playlist line that reads back as the same file: the path as it stands, or a
// percent-encoded "file://" URL when it would not survive as a line of its own (a line break or
// another control character in it, blanks around it, a "#" at its start). Paths that need the URL
// are made absolute first (relative entries come from reading a playlist and never need it).
QString m3uPathLine(const QString &path);
// Writes the whole playlist, replacing the file in one atomic step (QSaveFile); false with the
// reason when it could not be written (the old file is then untouched).
bool writeM3uFile(const QString &file, const QList<PlaylistEntry> &entries, QString *error = nullptr);

// Whether an entry is a URL ("http://host/stream", "file:///m/a.mp3"): a scheme, then "://".
bool isUrlEntry(const QString &entryPath);
// The file an entry names: an absolute path cleaned of "." and ".." ("/../../m/a.mp3" is
// "/m/a.mp3"), a relative one against the folder of the playlist, a local "file://" URL as its
// local path. Any other URL stays as it stands.
QString resolveEntryPath(const QString &playlistFile, const QString &entryPath);

// An entry of one playlist as an entry of another that names the same file: a relative path is
// made absolute against the folder of the playlist it came from ("sub/a.mp3" of "/m/x.m3u" is
// "/m/sub/a.mp3"); absolute paths, URLs and the info line stay as they are.
PlaylistEntry entryFromPlaylist(const QString &fromPlaylistFile, const PlaylistEntry &entry);

// A file name for a playlist named after something ("AC/DC live" gives "AC-DC live"): the name
// trimmed, with the characters a file name cannot hold (the folder separator, control
// characters) replaced by "-"; a name that is empty, "." or ".." afterwards gives "Playlist".
QString playlistFileNameFor(const QString &name);

// "#EXTINF:" + whole seconds + "," + artist + " - " + title.
QString extInfLine(qint64 seconds, const QString &artist, const QString &title);
// The info line of an audio file from its stream and primary tag (MP3, Ogg Vorbis, Monkey's
// Audio, WAV), or empty when the file holds no stream the readers know.
QString makeExtInfLine(const QString &file);

} // namespace kolvane
