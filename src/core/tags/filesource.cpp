/*
 * Reads byte ranges of a file through one descriptor, with the size and times taken once at
 * opening. readExact() goes through readAt(), which clips the range to that size, tries the cached
 * head, then the cached tail, and reads from the descriptor last. With prefetching, open() loads
 * the head, while the tail waits for the first read that starts in it. open() calls close() first,
 * so one object can serve several files in turn.
 */
#include "filesource.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane::tags {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool FileSource::open(const QString &path, Prefetch prefetch)
{
    close();
    m_path = path;
    m_error.clear();
    // O_NONBLOCK only matters for FIFOs and devices: opening a FIFO must not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_error = errnoText(errno);
        return false;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        // errno is taken before ::close(), which may overwrite it.
        m_error = errnoText(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        m_error = errnoText(EISDIR);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Other kinds, such as a FIFO, count as empty, so readAt() returns nothing for them without
    // touching the descriptor.
    m_size = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? qint64(st.st_size) : 0;
    m_modifiedMSecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    m_changedMSecs = qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
    if (prefetch == Prefetch::HeadAndTail) {
        m_head = readFromFile(0, qMin(m_size, kHeadSize));
        m_prefetch = true;
    }
    return true;
}

void FileSource::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_modifiedMSecs = 0;
    m_changedMSecs = 0;
    m_prefetch = false;
    m_tailLoaded = false;
    m_head.clear();
    m_tail.clear();
    m_tailStart = 0;
}

QByteArray FileSource::readFromFile(qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread() may return fewer bytes than asked, so the loop continues from what is done; a
        // call interrupted by a signal is simply repeated.
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // an error or a file that shrank: what was read is all there is
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool FileSource::cached(const QByteArray &block, qint64 blockStart, qint64 offset, qint64 length, QByteArray &out) const
{
    if (offset < blockStart || offset + length > blockStart + block.size())
        return false;
    out = QByteArray(block.constData() + (offset - blockStart), length);
    return true;
}

QByteArray FileSource::readAt(qint64 offset, qint64 length)
{
    if (!isOpen() || offset < 0 || length <= 0 || offset >= m_size)
        return {};
    const qint64 n = qMin(length, m_size - offset);
    if (m_prefetch) {
        QByteArray out;
        if (cached(m_head, 0, offset, n, out))
            return out;
        // The tail starts no earlier than the head ends: for 20000 bytes, max(16384, 20000 - 8192
        // = 11808) is 16384, which leaves 3616 bytes to load.
        const qint64 tailStart = qMax(qint64(m_head.size()), m_size - kTailSize);
        if (!m_tailLoaded && offset >= tailStart) {
            m_tail = readFromFile(tailStart, m_size - tailStart);
            m_tailStart = tailStart;
            m_tailLoaded = true;
        }
        if (m_tailLoaded && cached(m_tail, m_tailStart, offset, n, out))
            return out;
    }
    return readFromFile(offset, n);
}

bool FileSource::readExact(qint64 offset, qint64 length, QByteArray &out)
{
    // Once length is known to fit, comparing offset with m_size - length avoids the sum offset +
    // length, which could overflow.
    if (length < 0 || offset < 0 || length > m_size || offset > m_size - length)
        return false;
    QByteArray bytes = readAt(offset, length);
    if (bytes.size() != length)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace kolvane::tags
