#pragma once

// Builders of small hand-made ID3 tags for the tests.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane::test {

// A text from a UTF-16 literal.
inline QString u(const char16_t *s)
{
    return QString::fromUtf16(s);
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

inline QByteArray synchsafe(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char((v >> 21) & 0x7F);
    b[1] = char((v >> 14) & 0x7F);
    b[2] = char((v >> 7) & 0x7F);
    b[3] = char(v & 0x7F);
    return b;
}

// One frame of a version: 2 (3-letter id, 24-bit size), 3 (plain size) or 4 (synchsafe size).
inline QByteArray id3Frame(int version, const QByteArray &id, const QByteArray &content, quint8 status = 0,
                           quint8 format = 0)
{
    QByteArray f = id;
    if (version == 2) {
        f += be32(quint32(content.size())).mid(1);
    } else {
        f += version == 4 ? synchsafe(quint32(content.size())) : be32(quint32(content.size()));
        f += char(status);
        f += char(format);
    }
    return f + content;
}

// A text frame's content in ISO-8859-1.
inline QByteArray latin1Text(const QString &s)
{
    return QByteArray(1, '\0') + s.toLatin1();
}

// A whole tag: header, `body` (frames and whatever else) and `padding` zero bytes.
inline QByteArray id3Tag(int version, const QByteArray &body, int padding = 0, quint8 flags = 0)
{
    QByteArray t("ID3");
    t += char(version);
    t += '\0';
    t += char(flags);
    t += synchsafe(quint32(body.size() + padding));
    return t + body + QByteArray(padding, '\0');
}

inline QByteArray id3v1Record(const QByteArray &title, const QByteArray &comment30, quint8 genre)
{
    QByteArray r(128, '\0');
    r.replace(0, 3, "TAG");
    r.replace(3, title.size(), title);
    r.replace(97, comment30.size(), comment30);
    r[127] = char(genre);
    return r;
}

} // namespace kolvane::test
