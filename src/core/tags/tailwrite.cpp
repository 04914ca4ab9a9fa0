/*
 * Replaces the end of a file in place and undoes the change when a step fails. rewriteFileTail
 * checks the file's size, sets up a JournaledChange, reserves space, writes, cuts a shorter file
 * and syncs, in that order, so that running out of space tends to show before old bytes are
 * overwritten. writeAllAt does the writing for both the new tail and the restored one.
 */
#include "tailwrite.h"

#include "writejournal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane::tags {

bool writeAllAt(int fd, qint64 offset, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, otherwise the loop could spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool rewriteFileTail(const QString &path, qint64 start, const QByteArray &oldTail, const QByteArray &newTail,
                     QString *error)
{
    const auto fail = [&](int fd, int err) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        if (fd >= 0)
            ::close(fd);
        return false;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(-1, errno);
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return fail(fd, errno);
    const qint64 oldSize = st.st_size;
    // The old tail must end exactly at the end of the file: start 1000 with 128 old bytes requires
    // a size of 1128.
    if (start < 0 || start + oldTail.size() != oldSize)
        return fail(fd, ESTALE); // the file changed since it was read
    const qint64 newSize = start + newTail.size();
    // Must exist before the first change to the file, and stays alive until the function returns,
    // through the restore as well.
    const JournaledChange change(path, start, oldTail, newTail, oldSize, newSize);
    if (!change.ok())
        return fail(fd, EIO);
    if (newSize > oldSize) {
        // posix_fallocate returns its error instead of setting errno. EOPNOTSUPP and EINVAL are
        // let pass because the write itself can still extend the file.
        const int err = ::posix_fallocate(fd, off_t(oldSize), off_t(newSize - oldSize));
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            ::ftruncate(fd, off_t(oldSize));
            return fail(fd, err);
        }
    }
    if (!writeAllAt(fd, start, newTail) || (newSize < oldSize && ::ftruncate(fd, off_t(newSize)) != 0)
        || ::fsync(fd) != 0) {
        // Saved first, because the restoring calls below may overwrite errno.
        const int err = errno;
        // Put the old bytes back; the file is as it was unless the disk itself fails.
        writeAllAt(fd, start, oldTail);
        ::ftruncate(fd, off_t(oldSize));
        ::fsync(fd);
        return fail(fd, err);
    }
    if (::close(fd) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace kolvane::tags
