#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kolvane::tags {

// A file opened once for reading, shared by the readers of one file (stream header and tags).
// Every read is bounds-checked against the file's size: a read that would pass the end returns
// only the bytes that exist, never anything from outside the file.
class FileSource
{
public:
    FileSource() = default;
    explicit FileSource(const QString &path) { open(path); }

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_file.errorString(); }

    qint64 size() const { return m_size; }

    // Up to `length` bytes from `offset`; fewer near the end, none for an offset outside the file.
    QByteArray readAt(qint64 offset, qint64 length);
    // Exactly `length` bytes from `offset` into `out`, or false (out unchanged) when the file is shorter.
    bool readExact(qint64 offset, qint64 length, QByteArray &out);

private:
    QFile m_file;
    qint64 m_size = 0;
};

} // namespace kolvane::tags
