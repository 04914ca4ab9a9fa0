/*
 * Converts tag text and numbers between their stored bytes and Qt strings or integers. The
 * functions share no state and can be called in any order. Those taking a bare pointer read or
 * write three or four bytes without a length check, so the caller must have made sure the bytes
 * are there. The UTF-8 decoder first measures the valid part of a value with utf8SequenceLength
 * and converts only afterwards.
 */
#include "tagtext.h"

namespace kolvane::tags {

QString trimmedRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.left(end);
}

QString trimmedBoth(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QByteArray toLatin1Lossy(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character outside the basic plane: one "?"
        // A surrogate without its partner is above 0xFF too and also becomes one "?".
        out.append(c.unicode() <= 0xFF ? char(c.unicode()) : '?');
    }
    return out;
}

quint32 bigEndian32(const char *p)
{
    // Read as unsigned, since a plain char of 0x80 or more may be negative and would spill sign
    // bits into the higher bytes.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

quint32 bigEndian24(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 16) | (quint32(u[1]) << 8) | quint32(u[2]);
}

quint32 synchsafe32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Each byte adds seven bits: 00 00 02 01 gives (2 << 7) + 1 = 257.
    return (quint32(u[0] & 0x7F) << 21) | (quint32(u[1] & 0x7F) << 14) | (quint32(u[2] & 0x7F) << 7)
           | quint32(u[3] & 0x7F);
}

void putBigEndian32(char *p, quint32 value)
{
    p[0] = char((value >> 24) & 0xFF);
    p[1] = char((value >> 16) & 0xFF);
    p[2] = char((value >> 8) & 0xFF);
    p[3] = char(value & 0xFF);
}

void putSynchsafe32(char *p, quint32 value)
{
    // Bits above the 28th are dropped, so the largest value that survives is 0x0FFFFFFF.
    p[0] = char((value >> 21) & 0x7F);
    p[1] = char((value >> 14) & 0x7F);
    p[2] = char((value >> 7) & 0x7F);
    p[3] = char(value & 0x7F);
}

QByteArray trimmedBoth(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    // Without the cast a signed char of 0x80 or more would compare as negative and be trimmed,
    // eating into multi-byte UTF-8 characters.
    while (begin < end && quint8(bytes.at(begin)) <= 0x20)
        ++begin;
    while (end > begin && quint8(bytes.at(end - 1)) <= 0x20)
        --end;
    return bytes.mid(begin, end - begin);
}

namespace {

// Length of the valid UTF-8 sequence at `i`; 0 when the bytes there are invalid; -1 when a
// sequence that is valid so far is cut off by the end of the buffer.
int utf8SequenceLength(const QByteArray &b, qsizetype i)
{
    const quint8 lead = quint8(b[i]);
    if (lead < 0x80)
        return 1;
    int len;
    quint32 cp;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        cp = lead & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) in lead position or a byte from 0xF8 up cannot start
        // a sequence.
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (i + k >= b.size())
            return -1;
        const quint8 c = quint8(b[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by sequence length, the smallest code point that needs that length. It rejects
    // overlong forms: C0 80 decodes to 0, below the 0x80 required of two bytes.
    static constexpr quint32 kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString decodeUtf8OrLatin1(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int len = utf8SequenceLength(bytes, i);
        // One invalid byte switches the whole value, including the parts already accepted, so that
        // a text never mixes two encodings.
        if (len == 0)
            return QString::fromLatin1(bytes);
        if (len < 0)
            break; // cut-off sequence at the very end: drop it
        i += len;
    }
    // i is the length of the valid part, which leaves out a cut-off last sequence.
    return QString::fromUtf8(bytes.constData(), i);
}

qint64 leadingTrackNumber(const QString &text)
{
    // "3/12" gives 3; "/12" leaves an empty number and gives 0. A sign is accepted, so the result
    // can be negative.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString number = slash >= 0 ? text.left(slash) : text;
    bool ok = false;
    const qint64 value = number.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace kolvane::tags
