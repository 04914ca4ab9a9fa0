#include "tagwritejournal.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "tags/atomicwrite.h"
#include "tags/tailwrite.h"

#include <QFile>

#include <algorithm>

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
    return record(path, QString(), offset, before, after, oldSize, newSize, 0, QByteArray());
}

bool TagWriteJournal::beginRebuild(const QString &path, const QString &tempPath, const QByteArray &tempIdentity)
{
    // The temporary file's identity tells afterwards which file is this program's and whether it
    // was renamed into place; the file's own inode serves records that lack it.
    struct stat st {
    };
    const qint64 inode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : 0;
    return record(path, tempPath, 0, QByteArray(), QByteArray(), 0, 0, inode, tempIdentity);
}

bool TagWriteJournal::record(const QString &path, const QString &tempPath, qint64 offset, const QByteArray &before,
                             const QByteArray &after, qint64 oldSize, qint64 newSize, qint64 inode,
                             const QByteArray &tempIdentity)
{
    // Inside a transaction the record would not be kept when the process dies.
    if (!sqlite3_get_autocommit(m_connection.handle()))
        return false;
    try {
        Statement &q = m_connection.cachedStatement(
            QStringLiteral("insert into tagwrites (dPath, dTempPath, dOffset, dBefore, dAfter, dOldSize, dNewSize, "
                           "dInode, dGroup, dTempIdentity) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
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
        q.bind(8, inode);
        if (m_groupOpen && m_group != 0)
            q.bind(9, m_group);
        else
            q.bind(9, nullptr);
        if (tempIdentity.isEmpty())
            q.bind(10, nullptr);
        else
            q.bind(10, QString::fromLatin1(tempIdentity));
        q.exec();
        const qint64 id = m_connection.lastInsertRowId();
        if (m_groupOpen && m_group == 0) {
            // The group is named after its first record.
            m_group = id;
            Statement g(m_connection, QStringLiteral("update tagwrites set dGroup = ?1 where id = ?1"));
            g.bind(1, id);
            g.exec();
        }
        m_open.append(id);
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
    if (m_groupOpen)
        return; // kept until the group ends
    try {
        Statement &q = m_connection.cachedStatement(QStringLiteral("delete from tagwrites where id = ?1"));
        q.bind(1, id);
        q.exec();
    } catch (const DatabaseError &) {
        // The record stays; the next start finds the file in its old or new state and leaves it so
        // or puts the old bytes back.
    }
}

void TagWriteJournal::beginGroup()
{
    m_groupOpen = true;
    m_group = 0;
}

namespace {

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
    if (!tags::writeAllAt(fd, offset, before) || ::ftruncate(fd, off_t(oldSize)) != 0 || ::fsync(fd) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return done(false);
    }
    return done(true);
}

} // namespace

namespace {

struct Entry {
    qint64 id = 0;
    QString path, tempPath;
    qint64 offset = 0, oldSize = 0, newSize = 0, inode = 0, group = 0;
    QByteArray before, after;
    QByteArray tempIdentity; // empty in records of older versions
};

QList<Entry> readEntries(Connection &connection, const QString &where, qint64 group)
{
    QList<Entry> entries;
    Statement q(connection, QStringLiteral("select id, dPath, dTempPath, dOffset, dBefore, dAfter, dOldSize, dNewSize, "
                                           "dInode, coalesce(dGroup, -id), dTempIdentity from tagwrites ")
                                + where + QStringLiteral(" order by id desc"));
    if (group != 0)
        q.bind(1, group);
    while (q.next()) {
        Entry e;
        e.id = q.toInt64(0);
        e.path = q.toText(1);
        e.tempPath = q.toText(2);
        e.offset = q.toInt64(3);
        e.before = q.toBytes(4);
        e.after = q.toBytes(5);
        e.oldSize = q.toInt64(6);
        e.newSize = q.toInt64(7);
        e.inode = q.toInt64(8);
        e.group = q.toInt64(9);
        e.tempIdentity = q.toText(10).toLatin1();
        entries.append(e);
    }
    return entries;
}

// Whether the rebuild of a record was renamed into place: the file is the temporary file now (in
// records without its identity: the file is another inode now).
bool renamedIntoPlace(const Entry &e)
{
    if (!e.tempIdentity.isEmpty())
        return tags::fileIdentity(e.path) == e.tempIdentity;
    struct stat st {
    };
    return e.inode != 0 && ::stat(QFile::encodeName(e.path).constData(), &st) == 0 && qint64(st.st_ino) != e.inode;
}

// Removes the temporary file of a rebuild, found by its identity among the names it may have got.
// A file of one of those names that this program did not make (a user's "name~" backup) stays; so
// does every file of a record without the identity, which cannot be told from the user's.
int removeTemporaryFile(const Entry &e)
{
    if (e.tempIdentity.isEmpty())
        return 0;
    for (int n = 0; n < tags::kTemporaryNameCount; ++n) {
        if (tags::removeFileOfIdentity(tags::temporaryName(e.path, n), e.tempIdentity))
            return 1;
    }
    return 0;
}

// Undoes the changes of one group (newest first), unless its last change, a rebuild, was renamed
// into place: then every change of the group is in the file and it stays.
void undoGroup(const QList<Entry> &group, TagWriteRecovery &result)
{
    const bool committed = std::any_of(group.cbegin(), group.cend(),
                                       [](const Entry &e) { return !e.tempPath.isEmpty() && renamedIntoPlace(e); });
    for (const Entry &e : group) {
        if (!e.tempPath.isEmpty()) {
            result.tempFilesRemoved += removeTemporaryFile(e);
        } else if (!committed && QFile::exists(e.path)) {
            QString why;
            if (undoInPlace(e.path, e.offset, e.before, e.after, e.oldSize, e.newSize, why))
                ++result.restored;
            else
                result.messages.append(
                    QStringLiteral("A tag write to \"%1\" was cut short and could not be undone: %2").arg(e.path, why));
        }
    }
}

} // namespace

void TagWriteJournal::endGroup(GroupEnd end)
{
    const qint64 group = m_group;
    m_groupOpen = false;
    m_group = 0;
    if (group == 0)
        return;
    try {
        if (end == GroupEnd::Undo) {
            TagWriteRecovery ignored;
            undoGroup(readEntries(m_connection, QStringLiteral("where dGroup = ?1"), group), ignored);
        }
        Statement q(m_connection, QStringLiteral("delete from tagwrites where dGroup = ?1"));
        q.bind(1, group);
        q.exec();
    } catch (const DatabaseError &) {
        // Left for the next start.
    }
}

TagWriteRecovery recoverUnfinishedTagWrites(Connection &connection)
{
    TagWriteRecovery result;
    const QList<Entry> entries = readEntries(connection, QString(), 0);
    // Newest group first; a record without a group is a group of its own.
    QList<Entry> group;
    for (const Entry &e : entries) {
        if (!group.isEmpty() && group.first().group != e.group) {
            undoGroup(group, result);
            group.clear();
        }
        group.append(e);
    }
    if (!group.isEmpty())
        undoGroup(group, result);
    // Opening an archive takes no write lock when there is nothing to undo.
    if (!entries.isEmpty())
        connection.exec(QStringLiteral("delete from tagwrites"));
    return result;
}

} // namespace kolvane
