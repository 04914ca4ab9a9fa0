#include "maintenance/audiopayload.h"

#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/trailingtags.h"

#include <QFile>

// On x86 the library picks the widest vector unit the processor has (the same hash, several times
// faster than its baseline build).
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#else
#include <xxhash.h>
#endif

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace kolvane {

namespace {

// A read-only descriptor closed on every way out.
class ReadFd
{
public:
    // Without touching the access time where the owner allows it (O_NOATIME is refused with
    // EPERM on files of other users).
    explicit ReadFd(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
        if (m_fd < 0 && errno == EPERM)
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    ~ReadFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadFd(const ReadFd &) = delete;
    ReadFd &operator=(const ReadFd &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

constexpr qint64 kBlockSize = 1024 * 1024;

} // namespace

std::optional<AudioPayload> findAudioPayload(const QString &path)
{
    tags::FileSource source;
    if (!source.open(path))
        return std::nullopt;
    AudioPayload p;
    p.fileSize = source.size();
    qint64 start = 0;
    qint64 end = p.fileSize;

    tags::Id3v2Tag id3v2;
    if (id3v2.readBytes(source.readAt(0, 10), p.fileSize) && id3v2.present())
        start = id3v2.tagSize();

    // The tags at the end: an ID3v1 record and an APE tag, in either order (writers differ).
    constexpr qint64 kTail = tags::Id3v1Tag::kSize + tags::ApeFooter::kSize;
    const qint64 tailStart = qMax<qint64>(0, p.fileSize - kTail);
    const QByteArray tail = source.readAt(tailStart, p.fileSize - tailStart);
    if (tail.size() != p.fileSize - tailStart)
        return std::nullopt;
    const auto bytesAt = [&](qint64 offset, qint64 length) {
        return offset >= tailStart ? tail.mid(offset - tailStart, length) : source.readAt(offset, length);
    };
    end = tags::endOfTrailingTags(bytesAt, start, end);
    p.offset = start;
    p.size = qMax<qint64>(0, end - start);
    return p;
}

std::optional<quint64> hashFileRange(const QString &path, qint64 offset, qint64 length, qint64 *bytesRead)
{
    ReadFd file(path);
    if (file.fd() < 0)
        return std::nullopt;
    ::posix_fadvise(file.fd(), offset, length, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR)
        return std::nullopt;
    static thread_local std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    qint64 done = 0;
    while (done < length) {
        const qint64 want = qMin(kBlockSize, length - done);
        const ssize_t got = ::pread(file.fd(), buffer.get(), size_t(want), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        XXH3_64bits_update(state.get(), buffer.get(), size_t(got));
        done += got;
        if (bytesRead)
            *bytesRead += got;
    }
    return quint64(XXH3_64bits_digest(state.get()));
}

} // namespace kolvane
