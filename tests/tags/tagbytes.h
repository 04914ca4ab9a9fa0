#pragma once

// Little-endian numbers for the hand-made fixtures of the tag tests.
#include <QByteArray>

namespace kolvane::test {

inline QByteArray le16Bytes(quint16 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

inline QByteArray le32Bytes(quint32 v)
{
    return le16Bytes(quint16(v)) + le16Bytes(quint16(v >> 16));
}

} // namespace kolvane::test
