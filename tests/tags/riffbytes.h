#pragma once

// Hand-made RIFF/WAVE files for the WAV tests: chunks, a format chunk, INFO lists, ID3v2 tags.
#include "tagbytes.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kolvane::test {

// A chunk; `statedSize` (when not -1) is written as its size instead of the real one.
inline QByteArray riffChunk(const QByteArray &id, const QByteArray &data, qint64 statedSize = -1)
{
    QByteArray c = id + le32Bytes(statedSize >= 0 ? quint32(statedSize) : quint32(data.size())) + data;
    if (data.size() % 2)
        c += '\0';
    return c;
}

inline QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits, bool extensible = false)
{
    const quint16 align = quint16(channels * bits / 8);
    QByteArray d = le16Bytes(extensible ? 0xFFFE : tag) + le16Bytes(channels) + le32Bytes(rate)
                   + le32Bytes(rate * align) + le16Bytes(align) + le16Bytes(bits);
    if (extensible) // cbSize 22, valid bits, channel mask, sub-format GUID led by the format code
        d += le16Bytes(22) + le16Bytes(bits) + le32Bytes(3) + le16Bytes(tag)
             + QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    return riffChunk("fmt ", d);
}

inline QByteArray riff(const QByteArray &chunks, qint64 statedSize = -1)
{
    return "RIFF" + le32Bytes(statedSize >= 0 ? quint32(statedSize) : quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// A LIST chunk of type INFO with the entries as given (values as stored, zero bytes included).
inline QByteArray infoChunk(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray list = "INFO";
    for (const auto &[id, value] : entries)
        list += riffChunk(id, value);
    return riffChunk("LIST", list);
}

// An ID3v2.3 tag of text frames in ISO-8859-1.
inline QByteArray id3v23Tag(const QList<QPair<QByteArray, QByteArray>> &frames)
{
    QByteArray body;
    for (const auto &[id, text] : frames) {
        const QByteArray data = '\0' + text;
        body += id;
        for (int shift = 24; shift >= 0; shift -= 8)
            body += char((data.size() >> shift) & 0xFF);
        body += QByteArray(2, '\0') + data;
    }
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((body.size() >> shift) & 0x7F);
    return tag + body;
}

} // namespace kolvane::test
