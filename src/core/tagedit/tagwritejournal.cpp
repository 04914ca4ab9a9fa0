#include "tagwritejournal.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {

bool TagWriteJournal::beginInPlace(const QString &path, qint64 offset, const QByteArray &before,
                                   const QByteArray &after, qint64 oldSize, qint64 newSize)
{
    return record(path, QString(), offset, before, after, oldSize, newSize);
}

bool TagWriteJournal::beginRebuild(const QString &path, const QString &tempPath)
{
    return record(path, tempPath, 0, QByteArray(), QByteArray(), 0, 0);
}

bool TagWriteJournal::record(const QString &path, const QString &tempPath, qint64 offset, const QByteArray &before,
                             const QByteArray &after, qint64 oldSize, qint64 newSize)
{
    // Inside a transaction the record would not be kept when the process dies.
    if (!sqlite3_get_autocommit(m_connection.handle()))
        return false;
    try {
        Statement &q = m_connection.cachedStatement(
            QStringLiteral("insert into tagwrites (dPath, dTempPath, dOffset, dBefore, dAfter, dOldSize, dNewSize) "
                           "values (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
        q.bind(1, path);
        if (tempPath.isEmpty())
            q.bind(2, nullptr);
        else
            q.bind(2, tempPath);
        q.bind(3, offset);
        q.bind(4, before);
        q.bind(5, after);
        q.bind(6, oldSize);
        q.bind(7, newSize);
        q.exec();
        m_open.append(m_connection.lastInsertRowId());
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

void TagWriteJournal::end()
{
    if (m_open.isEmpty())
        return;
    const qint64 id = m_open.takeLast();
    try {
        Statement &q = m_connection.cachedStatement(QStringLiteral("delete from tagwrites where id = ?1"));
        q.bind(1, id);
        q.exec();
    } catch (const DatabaseError &) {
        // The record stays; the next start finds the file in its old or new state and leaves it so
        // (a finished write holds only new bytes) or undoes it.
    }
}

namespace {

bool writeAllAt(int fd, qint64 offset, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Puts back the bytes an in-place change replaced. Only a file that holds, at every changed
// position, either its old or its new byte is touched: anything else was changed by someone else.
bool undoInPlace(const QString &path, qint64 offset, const QByteArray &before, const QByteArray &after, qint64 oldSize,
                 qint64 newSize, QString &why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const auto done = [fd](bool ok) {
        ::close(fd);
        return ok;
    };
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return done(false);
    const qint64 size = st.st_size;
    if (size < qMin(oldSize, newSize) || size > qMax(oldSize, newSize)) {
        why = QStringLiteral("the file changed since");
        return done(false);
    }
    const qint64 span = qMax(before.size(), after.size());
    QByteArray now(int(qMin<qint64>(span, qMax<qint64>(0, size - offset))), '\0');
    qint64 got = 0;
    while (got < now.size()) {
        const ssize_t n = ::pread(fd, now.data() + got, size_t(now.size() - got), off_t(offset + got));
        if (n <= 0)
            break;
        got += n;
    }
    now.truncate(int(got));
    for (qsizetype i = 0; i < now.size(); ++i) {
        const bool old = i < before.size() && now[i] == before[i];
        const bool fresh = i < after.size() && now[i] == after[i];
        const bool reserved = i >= before.size() && now[i] == '\0'; // space reserved, not yet written
        if (!old && !fresh && !reserved) {
            why = QStringLiteral("the file changed since");
            return done(false);
        }
    }
    if (!writeAllAt(fd, offset, before) || ::ftruncate(fd, off_t(oldSize)) != 0 || ::fsync(fd) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return done(false);
    }
    return done(true);
}

} // namespace

TagWriteRecovery recoverUnfinishedTagWrites(Connection &connection)
{
    TagWriteRecovery result;
    struct Entry {
        qint64 id;
        QString path, tempPath;
        qint64 offset, oldSize, newSize;
        QByteArray before, after;
    };
    QList<Entry> entries;
    {
        Statement q(connection, QStringLiteral("select id, dPath, dTempPath, dOffset, dBefore, dAfter, dOldSize, "
                                               "dNewSize from tagwrites order by id desc"));
        while (q.next())
            entries.append({q.toInt64(0), q.toText(1), q.toText(2), q.toInt64(3), q.toInt64(6), q.toInt64(7),
                            q.toBytes(4), q.toBytes(5)});
    }
    for (const Entry &e : entries) {
        if (!e.tempPath.isEmpty()) {
            // The rename is atomic: the file is old or new; only the temporary file is left over.
            if (QFile::exists(e.tempPath) && QFile::remove(e.tempPath))
                ++result.tempFilesRemoved;
        } else if (QFile::exists(e.path)) {
            QString why;
            if (undoInPlace(e.path, e.offset, e.before, e.after, e.oldSize, e.newSize, why))
                ++result.restored;
            else
                result.messages.append(
                    QStringLiteral("A tag write to \"%1\" was cut short and could not be undone: %2").arg(e.path, why));
        }
        Statement d(connection, QStringLiteral("delete from tagwrites where id = ?1"));
        d.bind(1, e.id);
        d.exec();
    }
    return result;
}

} // namespace kolvane
