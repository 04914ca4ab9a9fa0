#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace kolvane::tags {

// The Vorbis comment packet: packet type 3 and "vorbis", the vendor string, the comment entries
// ("NAME=value" in UTF-8) and what follows the last entry (the framing byte).
struct VorbisCommentPacket {
    static const QByteArray &packetId(); // "\x03vorbis"

    QByteArray vendor;
    QList<QByteArray> entries; // whole, as stored
    QByteArray trailer;        // the bytes after the last entry read

    // The packet's parts. A count or length that passes the end of the packet ends the list
    // there: the entries read so far are kept and nothing past the packet is read.
    static std::optional<VorbisCommentPacket> parse(const QByteArray &packet);
    QByteArray serialize() const;
};

} // namespace kolvane::tags
