#pragma once

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

// Replaces the end of a file in place: the bytes from `start` to the end (`oldTail`, as read)
// become `newTail`. Space for a longer tail is reserved before anything is written; when a write
// fails the old tail is put back and the file keeps its old size, so a failure leaves the file
// as it was. The file is synced before returning true.
// Writes all of `bytes` at `offset` of an open file, going on after interrupted or short writes.
bool writeAllAt(int fd, qint64 offset, const QByteArray &bytes);

bool rewriteFileTail(const QString &path, qint64 start, const QByteArray &oldTail, const QByteArray &newTail,
                     QString *error = nullptr);

} // namespace kolvane::tags
