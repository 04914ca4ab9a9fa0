#pragma once

#include <QByteArray>

#include <cstdint>

namespace kolvane::tags {

// Little- and big-endian numbers inside byte buffers. Readers check bounds themselves before
// calling these; the getters read exactly the bytes at `pos`.
inline quint16 le16(const QByteArray &b, qsizetype pos)
{
    return quint16(quint8(b[pos]) | quint16(quint8(b[pos + 1])) << 8);
}

inline quint32 le32(const QByteArray &b, qsizetype pos)
{
    return quint32(quint8(b[pos])) | quint32(quint8(b[pos + 1])) << 8 | quint32(quint8(b[pos + 2])) << 16
           | quint32(quint8(b[pos + 3])) << 24;
}

inline quint64 le64(const QByteArray &b, qsizetype pos)
{
    return quint64(le32(b, pos)) | quint64(le32(b, pos + 4)) << 32;
}

inline void putLe32(QByteArray &b, qsizetype pos, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}

inline void putLe64(QByteArray &b, qsizetype pos, quint64 v)
{
    putLe32(b, pos, quint32(v));
    putLe32(b, pos + 4, quint32(v >> 32));
}

inline void appendLe32(QByteArray &b, quint32 v)
{
    const qsizetype at = b.size();
    b.resize(at + 4);
    putLe32(b, at, v);
}

} // namespace kolvane::tags
