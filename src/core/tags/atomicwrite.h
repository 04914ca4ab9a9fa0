#pragma once

#include <QFile>
#include <QString>

#include <functional>

namespace kolvane::tags {

// Rebuilds a file safely: `produce` writes the new content into "path~" in the same folder,
// which is flushed, synced to disk and renamed over `path` in one atomic step. The original is
// never deleted first; on any failure (produce returns false, a write or the rename fails) the
// "~" file is removed, `path` is byte-for-byte as it was, and `error` says why.
// The original's permissions are kept; the owner gets write permission first, as before any
// tag write.
bool replaceFileAtomically(const QString &path, const std::function<bool(QFile &out)> &produce,
                           QString *error = nullptr);

// Gives the owner write permission (u+w) before a write in place; false when that fails.
bool makeOwnerWritable(const QString &path, QString *error = nullptr);

} // namespace kolvane::tags
