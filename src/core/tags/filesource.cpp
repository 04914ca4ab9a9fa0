#include "filesource.h"

namespace kolvane::tags {

bool FileSource::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_size = m_file.size();
    return true;
}

void FileSource::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_size = 0;
}

QByteArray FileSource::readAt(qint64 offset, qint64 length)
{
    if (!isOpen() || offset < 0 || length <= 0 || offset >= m_size)
        return {};
    const qint64 n = qMin(length, m_size - offset);
    if (!m_file.seek(offset))
        return {};
    return m_file.read(n);
}

bool FileSource::readExact(qint64 offset, qint64 length, QByteArray &out)
{
    if (length < 0 || offset < 0 || length > m_size || offset > m_size - length)
        return false;
    QByteArray bytes = readAt(offset, length);
    if (bytes.size() != length)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace kolvane::tags
