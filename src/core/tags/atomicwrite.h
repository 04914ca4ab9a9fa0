#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace kolvane::tags {

// Rebuilds a file safely: `produce` writes the new content into a temporary file in the same
// folder, which is flushed, synced to disk and renamed over `path` in one atomic step. The
// original is never deleted first; on any failure (produce returns false, a write or the rename
// fails) the temporary file is removed, `path` is byte-for-byte as it was, and `error` says why.
// The original's permissions are kept; the owner gets write permission first, as before any
// tag write.
//
// The temporary file never takes the place of a file that exists: it is created exclusively
// under the first free name of temporaryName(path, 0), temporaryName(path, 1), ... (where the
// filesystem allows, it is made without a name and linked under that name), and the journal is
// told its identity (fileIdentity) before it has a name, so that a rebuild cut short is cleaned
// up by removing only the file this program made.
bool replaceFileAtomically(const QString &path, const std::function<bool(QFile &out)> &produce,
                           QString *error = nullptr);

// The names a rebuild of `path` tries for its temporary file: "path~", then "path~1", "path~2", ...
constexpr int kTemporaryNameCount = 100;
QString temporaryName(const QString &path, int attempt);

// What tells one file from every other on this machine while it exists: its device, its inode and,
// where the filesystem records it, its birth time (so that an inode number used again later is
// another file). Empty when the file cannot be examined. A symbolic link is not followed.
QByteArray fileIdentity(const QString &path);
QByteArray fileIdentity(int fd);

// Removes `path` when it is the file of that identity; true when it was removed.
bool removeFileOfIdentity(const QString &path, const QByteArray &identity);

// Gives the owner write permission (u+w) before a write in place; false when that fails.
bool makeOwnerWritable(const QString &path, QString *error = nullptr);

} // namespace kolvane::tags
