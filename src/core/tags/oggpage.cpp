/*
 * Handles Ogg data at the level of pages and packets: pages are parsed from a buffer or file,
 * packets are gathered out of them, and packets are laid out into pages again. Reading runs from a
 * page's lacing values, whose sum gives the body size and whose first value under 255 ends a
 * packet. Rewriting copies the bytes before the header pages, serializes the new pages and then
 * copies the rest, passing through the renumbering only when the page count changed. The CRC
 * covers the sequence number, so a renumbered page has to be serialized anew.
 */
#include "oggpage.h"

#include "byteorder.h"

#include <QFile>

#include <array>
#include <cstring>
#include <limits>

namespace kolvane::tags {

namespace {

// Entry i is what remains of the register after a top byte i has been shifted out over eight
// steps. For i = 1 the bit reaches the top after seven shifts and the eighth folds in the
// polynomial, so entry 1 is 0x04C11DB7.
constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        table[i] = r;
    }
    return table;
}

constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

constexpr qint64 kCrcOffset = 22;
constexpr qint64 kCopyBlock = 1 << 20;

// The granule position of the stream's last page in `tail`, searched backwards. A page counts
// when it is whole and ends at the end of the buffer or where another page begins, so "OggS"
// inside audio data is passed by.
qint64 lastGranuleIn(const QByteArray &tail, quint32 serial, bool &found)
{
    const char *data = tail.constData();
    // The search covers the first `end` bytes, so a hit lies at size - 4 at the latest and the
    // four-byte compare stays inside the buffer. A tail under four bytes skips the loop.
    qsizetype end = tail.size() - 3; // candidates begin before this
    while (end > 0) {
        const void *hit = ::memrchr(data, 'O', size_t(end));
        if (!hit)
            break;
        const qsizetype p = static_cast<const char *>(hit) - data;
        // The next search ends before this hit, which keeps the loop moving towards the start.
        end = p;
        if (std::memcmp(data + p, "OggS", 4) != 0)
            continue;
        OggPage page;
        if (!OggPage::parse(tail, p, page) || page.serial != serial || page.granule == OggPage::kNoGranule)
            continue;
        const qsizetype pageEnd = p + qsizetype(page.size());
        if (pageEnd != tail.size() && tail.mid(pageEnd, 4) != "OggS")
            continue;
        found = true;
        // A granule position too large for qint64 gives 0 but still counts as found, so the caller
        // does not search again.
        return page.granule > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(page.granule);
    }
    return 0;
}

} // namespace

// Takes one byte per step: the register's top byte combined with the data byte picks the table
// entry that replaces eight single shifts. Passing an earlier result as `crc` gives the same sum
// as one call over the joined data.
quint32 oggCrc(const char *data, qsizetype size, quint32 crc)
{
    for (qsizetype i = 0; i < size; ++i)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ quint8(data[i])) & 0xFF];
    return crc;
}

// Checks the header, the segment table and the body against the buffer in that order, since each
// size is known only from the part before. `page` is filled after the last check, so a failure
// leaves it as it was. The stored CRC is taken over without being compared.
bool OggPage::parse(const QByteArray &bytes, qsizetype offset, OggPage &page)
{
    if (offset < 0 || bytes.size() - offset < kHeaderSize || bytes.mid(offset, 4) != "OggS")
        return false;
    const int segments = quint8(bytes[offset + 26]);
    if (bytes.size() - offset - kHeaderSize < segments)
        return false;
    const QByteArray lacing = bytes.mid(offset + kHeaderSize, segments);
    qint64 bodySize = 0;
    // Lacing values of 255, 255 and 10 give a body of 520 bytes.
    for (const char v : lacing)
        bodySize += quint8(v);
    const qsizetype bodyStart = offset + kHeaderSize + segments;
    if (bytes.size() - bodyStart < bodySize)
        return false;
    page.version = quint8(bytes[offset + 4]);
    page.flags = quint8(bytes[offset + 5]);
    page.granule = le64(bytes, offset + 6);
    page.serial = le32(bytes, offset + 14);
    page.sequence = le32(bytes, offset + 18);
    page.crc = le32(bytes, offset + kCrcOffset);
    page.lacing = lacing;
    page.body = bytes.mid(bodyStart, bodySize);
    return true;
}

bool OggPage::readFrom(FileSource &source, qint64 offset, OggPage &page)
{
    // The header with the largest segment table in one read, then the rest of the body.
    const QByteArray head = source.readAt(offset, kHeaderSize + kMaxSegments);
    // A read cut short by the end of the file is fine as long as the header and the actual segment
    // table are in it.
    if (head.size() < kHeaderSize || !head.startsWith("OggS"))
        return false;
    const int segments = quint8(head[26]);
    if (head.size() < kHeaderSize + segments)
        return false;
    qint64 bodySize = 0;
    for (int i = 0; i < segments; ++i)
        bodySize += quint8(head[kHeaderSize + i]);
    const qint64 pageSize = kHeaderSize + segments + bodySize;
    // A small page is already whole here and the surplus is cut off: one segment of 30 bytes makes
    // a page of 58 bytes out of the up to 282 read.
    QByteArray bytes = head.left(qMin<qint64>(head.size(), pageSize));
    if (bytes.size() < pageSize) {
        QByteArray rest;
        if (!source.readExact(offset + bytes.size(), pageSize - bytes.size(), rest))
            return false;
        bytes += rest;
    }
    return parse(bytes, 0, page);
}

QByteArray OggPage::serialize() const
{
    QByteArray out("OggS");
    out.reserve(size());
    out += char(version);
    out += char(flags);
    // Zeros for the granule, serial, sequence and CRC, 20 bytes from offset 6, so that the segment
    // count lands at offset 26. The CRC is summed while its own field is still zero and must
    // therefore be stored last.
    out.append(8 + 4 + 4 + 4, '\0');
    putLe64(out, 6, granule);
    putLe32(out, 14, serial);
    putLe32(out, 18, sequence);
    out += char(lacing.size());
    out += lacing;
    out += body;
    putLe32(out, kCrcOffset, oggCrc(out.constData(), out.size()));
    return out;
}

// Rebuilds the page from its parsed parts, which hold everything the CRC covers, and compares the
// new sum with the stored one.
bool OggPage::crcValid() const
{
    return le32(serialize(), kCrcOffset) == crc;
}

bool OggPacketReader::readPage(qint64 offset, OggPage &page)
{
    // Pages that lie in the read-ahead buffer are taken from it; others are read on their own
    // (with the buffer refilled from there).
    const qint64 inBuffer = offset - m_bufferStart;
    // A page that sticks out of the buffer fails to parse here and is tried again with the buffer
    // starting at it. One larger than the read-ahead then goes through readFrom.
    if (inBuffer >= 0 && inBuffer < m_buffer.size() && OggPage::parse(m_buffer, qsizetype(inBuffer), page))
        return true;
    m_buffer = m_source.readAt(offset, kReadAhead);
    m_bufferStart = offset;
    return OggPage::parse(m_buffer, 0, page) || OggPage::readFrom(m_source, offset, page);
}

bool OggPacketReader::loadPage()
{
    for (;;) {
        OggPage page;
        if (!readPage(m_pos, page))
            return false;
        const qint64 offset = m_pos;
        // The position moves on before the serial is checked, so a page of another stream is
        // passed over by the next turn.
        m_pos += page.size();
        if (!m_haveSerial) {
            m_haveSerial = true;
            m_serial = page.serial;
        }
        if (page.serial != m_serial) {
            // Stays false from here on: one page of another stream marks the whole reading.
            m_contiguous = false;
            continue;
        }
        m_page = std::move(page);
        m_pageOffset = offset;
        m_segment = 0;
        m_bodyPos = 0;
        return true;
    }
}

// Page, segment and body position outlast the call, so the next packet may begin in the middle of
// the current page. A packet of 600 bytes has the lacing values 255, 255, 90, and one of 510 bytes
// has 255, 255, 0. On failure `packet` may hold a part of the data.
bool OggPacketReader::next(OggPacket &packet, qint64 maxPacketSize)
{
    packet = {};
    bool started = false;
    for (;;) {
        if (m_pageOffset < 0 || m_segment >= m_page.lacing.size()) {
            if (!loadPage())
                return false;
            // A page that continues a packet we did not see begin: skip to its first new packet.
            if (!started && (m_page.flags & OggPage::kContinued)) {
                // If the old packet fills the whole page, the next page is loaded and its
                // continued part is skipped in the same way.
                while (m_segment < m_page.lacing.size()) {
                    const int v = quint8(m_page.lacing[m_segment++]);
                    m_bodyPos += v;
                    if (v < 255)
                        break;
                }
                continue;
            }
        }
        if (!started) {
            started = true;
            packet.firstPageOffset = m_pageOffset;
        }
        while (m_segment < m_page.lacing.size()) {
            const int v = quint8(m_page.lacing[m_segment++]);
            // Tested before appending, so the gathered data does not grow past the limit.
            if (packet.data.size() + v > maxPacketSize)
                return false;
            packet.data += m_page.body.mid(m_bodyPos, v);
            m_bodyPos += v;
            if (v < 255) {
                packet.endPageOffset = m_pageOffset;
                packet.endPageEnd = m_pageOffset + m_page.size();
                packet.endsPage = m_segment == m_page.lacing.size();
                return true;
            }
        }
    }
}

// A packet ends with a segment under 255 bytes, so one whose size is a multiple of 255 gets an
// extra empty segment, and an empty packet gets just that. With 65025 bytes, 255 full segments
// fill the first page, which has no granule, and the closing empty segment goes on a second page
// marked as continued.
QList<OggPage> paginate(const QList<QByteArray> &packets, quint32 serial, quint32 firstSequence, quint64 granule)
{
    QList<OggPage> pages;
    OggPage page;
    page.serial = serial;
    page.sequence = firstSequence;
    bool packetEnded = false;
    const auto flush = [&](bool continuedNext) {
        page.granule = packetEnded ? granule : OggPage::kNoGranule;
        pages.append(page);
        page.lacing.clear();
        page.body.clear();
        page.sequence += 1;
        page.flags = continuedNext ? OggPage::kContinued : 0;
        packetEnded = false;
    };
    for (const QByteArray &packet : packets) {
        qsizetype pos = 0;
        for (;;) {
            const qsizetype chunk = qMin<qsizetype>(255, packet.size() - pos);
            // The page is flushed before the next segment is added, while the packet is still
            // open, hence the continued mark.
            if (page.lacing.size() == OggPage::kMaxSegments)
                flush(true);
            page.lacing += char(chunk);
            page.body += packet.mid(pos, chunk);
            pos += chunk;
            if (chunk < 255) {
                packetEnded = true;
                break;
            }
        }
        // A page filled exactly by a packet's end is closed here, so the next packet does not get
        // the continued mark.
        if (page.lacing.size() == OggPage::kMaxSegments)
            flush(false);
    }
    if (!page.lacing.isEmpty())
        flush(false);
    return pages;
}

qint64 oggLastGranule(FileSource &source, quint32 serial, qint64 streamStart)
{
    // The last page is nearly always within the last few kilobytes: look there first. The search
    // runs backwards, so whatever it finds there is what the search over the longest page finds.
    constexpr qint64 kFirstLook = 8 * 1024;
    const qint64 from = qMax(streamStart, source.size() - OggPage::kMaxPageSize);
    bool found = false;
    // `found` tells a last page whose granule is 0 from a search without a hit. When the range is
    // no longer than the first look, the search below covers it alone.
    if (source.size() - from > kFirstLook) {
        const qint64 near = source.size() - kFirstLook;
        const qint64 granule = lastGranuleIn(source.readAt(near, kFirstLook), serial, found);
        if (found)
            return granule;
    }
    return lastGranuleIn(source.readAt(from, source.size() - from), serial, found);
}

bool copyFileRange(FileSource &source, qint64 from, qint64 to, QFile &out)
{
    for (qint64 pos = from; pos < to; pos += kCopyBlock) {
        const QByteArray block = source.readAt(pos, qMin(kCopyBlock, to - pos));
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
    }
    return true;
}

bool copyOggPagesRenumbered(FileSource &source, qint64 from, quint32 serial, qint32 delta, QFile &out)
{
    qint64 pos = from;
    while (pos < source.size()) {
        OggPage page;
        // From the first position without a whole page, the rest of the file is copied unchanged.
        if (!OggPage::readFrom(source, pos, page))
            return copyFileRange(source, pos, source.size(), out);
        QByteArray bytes;
        if (page.serial == serial) {
            // The unsigned addition wraps, so a negative delta works too: -1 turns sequence 5 into
            // 4.
            page.sequence += quint32(delta);
            bytes = page.serialize();
        } else if (!source.readExact(pos, page.size(), bytes)) {
            return false;
        }
        if (out.write(bytes) != bytes.size())
            return false;
        pos += page.size();
    }
    return true;
}

bool writeWithHeaderPagesReplaced(FileSource &source, qint64 headerStart, qint64 headerEnd, int oldPageCount,
                                  const QList<OggPage> &pages, quint32 serial, QFile &out)
{
    if (!copyFileRange(source, 0, headerStart, out))
        return false;
    for (const OggPage &page : pages) {
        const QByteArray bytes = page.serialize();
        if (out.write(bytes) != bytes.size())
            return false;
    }
    // If header pages 1 and 2 become 1 to 3, delta is 1 and the stream's page 3 becomes 4. With an
    // equal count the rest can be copied in blocks without parsing pages.
    const qint32 delta = qint32(pages.size()) - oldPageCount;
    if (delta == 0)
        return copyFileRange(source, headerEnd, source.size(), out);
    return copyOggPagesRenumbered(source, headerEnd, serial, delta, out);
}

} // namespace kolvane::tags
