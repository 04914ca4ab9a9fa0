#include "maintenance/audiopayload.h"

#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/trailingtags.h"
#include "tags/wavfile.h"

#include <QFile>

// On x86 the library picks the widest vector unit the processor has (the same hash, several times
// faster than its baseline build).
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#else
#include <xxhash.h>
#endif

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

// Reads a file front to back through one large buffer.
class BufferedReader
{
public:
    BufferedReader(int fd, qint64 fileSize) : m_fd(fd), m_fileSize(fileSize), m_buffer(new char[kBlockSize]) {}

    // The `length` bytes (at most a block) at `pos`, valid until the next call; nullptr when the
    // file ends before them or cannot be read (failed() tells).
    const char *at(qint64 pos, qint64 length)
    {
        if (pos >= m_start && pos + length <= m_start + m_length)
            return m_buffer.get() + (pos - m_start);
        if (length > kBlockSize || pos + length > m_fileSize)
            return nullptr;
        m_start = pos;
        m_length = 0;
        const qint64 want = qMin(kBlockSize, m_fileSize - pos);
        while (m_length < want) {
            const ssize_t got = ::pread(m_fd, m_buffer.get() + m_length, size_t(want - m_length),
                                        off_t(pos + m_length));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                m_failed = true;
            if (got <= 0)
                break;
            m_length += got;
        }
        return length <= m_length ? m_buffer.get() : nullptr;
    }
    bool failed() const { return m_failed; }

private:
    int m_fd;
    qint64 m_fileSize;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_start = 0;
    qint64 m_length = 0;
    bool m_failed = false;
};

// Walks the pages of the first logical stream from `pos` and hands `take` the bytes of every
// packet but the second (the comment packet), segment by segment. Pages of other streams are
// skipped; the walk ends at the first place that is not a whole page. False on a read error.
template <typename Take>
bool walkOggPackets(BufferedReader &reader, qint64 pos, qint64 fileSize, const Take &take)
{
    constexpr qint64 kHeader = 27;
    bool haveSerial = false;
    quint32 serial = 0;
    qint64 packet = 0;
    quint8 lacing[255];
    while (pos + kHeader <= fileSize) {
        const char *head = reader.at(pos, kHeader);
        if (!head || std::memcmp(head, "OggS", 4) != 0)
            break;
        const quint32 pageSerial = le32(head + 14);
        const int segments = quint8(head[26]);
        const char *table = reader.at(pos + kHeader, segments);
        if (!table)
            break;
        std::memcpy(lacing, table, size_t(segments));
        qint64 body = pos + kHeader + segments;
        qint64 bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += lacing[i];
        if (body + bodySize > fileSize)
            break;
        if (!haveSerial) {
            haveSerial = true;
            serial = pageSerial;
        }
        if (pageSerial == serial) {
            for (int i = 0; i < segments; ++i) {
                if (packet != 1 && lacing[i] > 0) {
                    const char *bytes = reader.at(body, lacing[i]);
                    if (!bytes)
                        return !reader.failed();
                    take(bytes, qint64(lacing[i]));
                }
                body += lacing[i];
                if (lacing[i] < 255)
                    ++packet;
            }
        }
        pos = pos + kHeader + segments + bodySize;
    }
    return !reader.failed();
}

// The data chunk of a RIFF/WAVE file: its position and size
// (limited to what the file holds); size 0 without one.
AudioPayload wavDataChunk(tags::FileSource &source, qint64 fileSize)
{
    AudioPayload p;
    p.fileSize = fileSize;
    qint64 pos = 12;
    for (int n = 0; n < tags::WavFile::kMaxChunks && pos + 8 <= fileSize; ++n) {
        const QByteArray head = source.readAt(pos, 8);
        if (head.size() < 8)
            break;
        const quint32 size = le32(head.constData() + 4);
        if (head.startsWith("data")) {
            p.offset = pos + 8;
            p.size = qMin<qint64>(size, fileSize - p.offset);
            return p;
        }
        pos += 8 + qint64(size) + (size & 1);
    }
    return p;
}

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

    const QByteArray signature = source.readAt(start, 12);
    if (start == 0 && signature.startsWith("RIFF") && signature.mid(8, 4) == "WAVE")
        return wavDataChunk(source, p.fileSize);
    if (signature.startsWith("OggS")) {
        ReadFd file(path);
        if (file.fd() < 0)
            return std::nullopt;
        BufferedReader reader(file.fd(), p.fileSize);
        p.kind = AudioPayload::Kind::OggPackets;
        p.offset = start;
        if (!walkOggPackets(reader, start, p.fileSize, [&](const char *, qint64 n) { p.size += n; }))
            return std::nullopt;
        return p;
    }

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

std::optional<quint64> hashAudioPayload(const QString &path, const AudioPayload &payload, qint64 *bytesRead)
{
    if (payload.kind == AudioPayload::Kind::Bytes)
        return hashFileRange(path, payload.offset, payload.size, bytesRead);
    ReadFd file(path);
    if (file.fd() < 0)
        return std::nullopt;
    struct stat st {
    };
    if (::fstat(file.fd(), &st) != 0)
        return std::nullopt;
    ::posix_fadvise(file.fd(), payload.offset, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR)
        return std::nullopt;
    BufferedReader reader(file.fd(), qint64(st.st_size));
    qint64 done = 0;
    const bool ok = walkOggPackets(reader, payload.offset, qint64(st.st_size), [&](const char *bytes, qint64 n) {
        XXH3_64bits_update(state.get(), bytes, size_t(n));
        done += n;
    });
    if (bytesRead)
        *bytesRead += done;
    if (!ok || done != payload.size)
        return std::nullopt;
    return quint64(XXH3_64bits_digest(state.get()));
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
