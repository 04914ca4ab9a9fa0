#pragma once

#include <QString>

#include <sys/types.h>

namespace kolvane {

// The file-system steps of renaming and moving files, each leaving the source untouched when it
// fails. Paths are absolute local paths.

enum class Replace { No, Yes };

// rename() that fails with EEXIST instead of replacing an existing target (Replace::No), or
// replaces it atomically (Replace::Yes). Returns 0 or an errno value.
int renameFile(const QString &from, const QString &to, Replace replace);

// Copies `from` to `temp` (created new; permissions and modification time copied), syncs it, then
// renames it to `to` and syncs the folder. The source is not removed. On failure the temporary
// file is removed and the errno value is returned; 0 on success.
int copyThroughTemporary(const QString &from, const QString &temp, const QString &to, Replace replace);

// A rename that changes only letter case, through a temporary name, so that it also works on
// case-insensitive media (FAT, exFAT, NTFS). Returns 0 or an errno value; on failure the file is
// back at `from` when that was possible.
int renameThroughTemporary(const QString &from, const QString &temp, const QString &to);

// Whether two paths (or their nearest existing folders) lie on one mount, so that rename() can
// move between them: two mounts of one file system (a bind mount) have one device, yet rename()
// between them fails with EXDEV.
bool onOneMount(const QString &a, const QString &b);

// The nearest existing folder at or above a path (canonical); empty when none.
QString nearestExistingFolder(const QString &path);

// Size and modification time (nanoseconds) of a file; false when it is not a regular file.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
bool stampOfFile(const QString &path, FileStamp &stamp);

// Whether two paths name the same file (device and inode).
bool isSameFile(const QString &a, const QString &b);

// Whether a path exists (without following a final symbolic link).
bool pathExists(const QString &path);

// The longest name (bytes) of the file system that holds the path; 255 when unknown.
int maxNameBytesOf(const QString &path);

QString errorText(int error);

} // namespace kolvane
