#pragma once

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

// A file opened once for reading, shared by the readers of one file (stream header and tags).
// Every read is bounds-checked against the file's size: a read that would pass the end returns
// only the bytes that exist, never anything from outside the file.
//
// With Prefetch::HeadAndTail the first and last blocks of the file are read once and the reads
// that fall inside them are served from memory: the readers of one file ask for the tag header,
// the tag, the first frames and the tags at the end in many small reads, which would otherwise
// cost a system call each. Use it only for reading a file through: the cached blocks do not see
// later changes to the file.
class FileSource
{
public:
    enum class Prefetch { None, HeadAndTail };
    static constexpr qint64 kHeadSize = 16 * 1024;
    static constexpr qint64 kTailSize = 8 * 1024;

    FileSource() = default;
    explicit FileSource(const QString &path, Prefetch prefetch = Prefetch::None) { open(path, prefetch); }
    ~FileSource() { close(); }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Opens a regular file (or anything but a folder) for reading; false, with errorString(), when
    // it cannot be opened. Never blocks on a FIFO.
    bool open(const QString &path, Prefetch prefetch = Prefetch::None);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    qint64 size() const { return m_size; }
    // The file's modification time when it was opened, in milliseconds since the epoch.
    qint64 modifiedMSecs() const { return m_modifiedMSecs; }
    // Its status-change time (inode change) when it was opened, in milliseconds since the epoch.
    qint64 changedMSecs() const { return m_changedMSecs; }

    // Up to `length` bytes from `offset`; fewer near the end, none for an offset outside the file.
    QByteArray readAt(qint64 offset, qint64 length);
    // Exactly `length` bytes from `offset` into `out`, or false (out unchanged) when the file is shorter.
    bool readExact(qint64 offset, qint64 length, QByteArray &out);

private:
    QByteArray readFromFile(qint64 offset, qint64 length);
    bool cached(const QByteArray &block, qint64 blockStart, qint64 offset, qint64 length, QByteArray &out) const;

    int m_fd = -1;
    QString m_path;
    QString m_error;
    qint64 m_size = 0;
    qint64 m_modifiedMSecs = 0;
    qint64 m_changedMSecs = 0;
    bool m_prefetch = false;
    bool m_tailLoaded = false;
    QByteArray m_head; // bytes from 0
    QByteArray m_tail; // bytes from m_tailStart to the end
    qint64 m_tailStart = 0;
};

} // namespace kolvane::tags
