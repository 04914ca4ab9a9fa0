/*
 * Splits a Vorbis comment packet into its magic, vendor, entries and trailing bytes, and joins
 * such parts into a packet again. An edited entry list can thus go out with the vendor and trailer
 * as they were read.
 */
#include "vorbiscomment.h"

#include "byteorder.h"

namespace kolvane::tags {

const QByteArray &VorbisCommentPacket::packetId()
{
    static const QByteArray id("\x03vorbis", 7);
    return id;
}

std::optional<VorbisCommentPacket> VorbisCommentPacket::parse(const QByteArray &packet, const QByteArray &id)
{
    if (!packet.startsWith(id) || packet.size() < id.size() + 4)
        return std::nullopt;
    VorbisCommentPacket p;
    p.id = id;
    qsizetype pos = id.size();
    const quint32 vendorLength = le32(packet, pos);
    pos += 4;
    if (vendorLength > quint64(packet.size() - pos))
        return std::nullopt;
    p.vendor = packet.mid(pos, qsizetype(vendorLength));
    pos += qsizetype(vendorLength);
    if (packet.size() - pos >= 4) {
        const quint32 count = le32(packet, pos);
        pos += 4;
        for (quint32 i = 0; i < count && packet.size() - pos >= 4; ++i) {
            const quint32 length = le32(packet, pos);
            // The length is checked before it moves the position: with 10 bytes left, the prefix
            // takes 4 and a length of up to 6 passes.
            if (length > quint64(packet.size() - pos - 4))
                break;
            p.entries.append(packet.mid(pos + 4, qsizetype(length)));
            pos += 4 + qsizetype(length);
        }
    }
    p.trailer = packet.mid(pos);
    return p;
}

QByteArray VorbisCommentPacket::serialize() const
{
    QByteArray out = id;
    appendLe32(out, quint32(vendor.size()));
    out += vendor;
    // Counted from the list, not kept from parsing, so a list that ended early gets a count that
    // matches.
    appendLe32(out, quint32(entries.size()));
    for (const QByteArray &e : entries) {
        appendLe32(out, quint32(e.size()));
        out += e;
    }
    out += trailer.isEmpty() && id == packetId() ? QByteArray(1, '\x01') : trailer;
    return out;
}

} // namespace kolvane::tags
