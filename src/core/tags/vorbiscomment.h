#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace kolvane::tags {

// A Vorbis comment packet: its magic (packet type 3 and "vorbis" in Ogg Vorbis, "OpusTags" in Ogg
// Opus), the vendor string, the comment entries ("NAME=value" in UTF-8) and what follows the last
// entry (the framing byte of Vorbis; padding or binary data in Opus).
struct VorbisCommentPacket {
    static const QByteArray &packetId(); // "\x03vorbis"

    QByteArray id = packetId();
    QByteArray vendor;
    QList<QByteArray> entries; // whole, as stored
    QByteArray trailer;        // the bytes after the last entry read

    // The packet's parts. A count or length that passes the end of the packet ends the list
    // there: the entries read so far are kept and nothing past the packet is read.
    static std::optional<VorbisCommentPacket> parse(const QByteArray &packet, const QByteArray &id = packetId());
    // The packet; a Vorbis packet without a trailer gets the framing byte.
    QByteArray serialize() const;
};

} // namespace kolvane::tags
