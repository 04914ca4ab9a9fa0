#pragma once

#include "filesource.h"

#include <QByteArray>
#include <QList>

class QFile;

namespace kolvane::tags {

// The Ogg CRC-32: polynomial 0x04C11DB7 shifted towards the most significant bit, initial value
// 0, no final inversion. `crc` continues an earlier sum.
quint32 oggCrc(const char *data, qsizetype size, quint32 crc = 0);

// One Ogg page: the 27-byte header, the segment table (lacing values) and the body.
struct OggPage {
    static constexpr qint64 kHeaderSize = 27;
    static constexpr int kMaxSegments = 255;
    // The largest page: header, 255 lacing values, 255 segments of 255 bytes.
    static constexpr qint64 kMaxPageSize = kHeaderSize + 255 + 255 * 255;
    static constexpr quint8 kContinued = 1;
    static constexpr quint8 kFirstPage = 2;
    static constexpr quint8 kLastPage = 4;
    static constexpr quint64 kNoGranule = ~quint64(0); // no packet ends on the page

    quint8 version = 0;
    quint8 flags = 0;
    quint64 granule = 0;
    quint32 serial = 0;
    quint32 sequence = 0;
    quint32 crc = 0;   // as stored
    QByteArray lacing; // one byte per segment
    QByteArray body;

    qint64 size() const { return kHeaderSize + lacing.size() + body.size(); }

    // The page at `offset` of a buffer; false when no complete page begins there.
    static bool parse(const QByteArray &bytes, qsizetype offset, OggPage &page);
    // The page at `offset` of a file; false when no complete page begins there.
    static bool readFrom(FileSource &source, qint64 offset, OggPage &page);
    // Whether the stored CRC matches the page's bytes.
    bool crcValid() const;
    // The page's bytes, with its CRC computed anew.
    QByteArray serialize() const;
};

// A packet gathered from one or more pages, with where it ends in the file.
struct OggPacket {
    QByteArray data;
    qint64 firstPageOffset = 0; // the page on which the packet begins
    qint64 endPageOffset = 0;   // the page on which it ends
    qint64 endPageEnd = 0;      // file position right after that page
    bool endsPage = false;      // the packet's last segment is the page's last segment
};

// Gathers the packets of one logical stream from consecutive pages, from a file position on.
// Pages of other streams are skipped. Bounded by the file: lying sizes end the reading.
class OggPacketReader
{
public:
    OggPacketReader(FileSource &source, qint64 offset) : m_source(source), m_pos(offset) {}

    // The next complete packet; false when there is none (end of file, broken page, or a
    // packet larger than `maxPacketSize`).
    bool next(OggPacket &packet, qint64 maxPacketSize = 256 * 1024 * 1024);
    // The serial number of the stream (taken from the first page read).
    quint32 serial() const { return m_serial; }
    // Whether every page read so far belongs to the stream (no page of another stream between).
    bool contiguous() const { return m_contiguous; }

private:
    bool loadPage();
    bool readPage(qint64 offset, OggPage &page);

    static constexpr qint64 kReadAhead = 16 * 1024; // the header pages of most files

    FileSource &m_source;
    qint64 m_pos;
    QByteArray m_buffer; // file bytes from m_bufferStart, read ahead
    qint64 m_bufferStart = 0;
    OggPage m_page;
    qint64 m_pageOffset = -1;
    int m_segment = 0; // next lacing value of the current page
    qsizetype m_bodyPos = 0;
    bool m_haveSerial = false;
    quint32 m_serial = 0;
    bool m_contiguous = true;
};

// Lays packets out over pages of one stream: at most 255 lacing values per page, a page
// beginning with the rest of a packet marked as continued. Pages on which a packet ends get
// `granule`, the others "no granule". Sequence numbers count up from `firstSequence`.
QList<OggPage> paginate(const QList<QByteArray> &packets, quint32 serial, quint32 firstSequence, quint64 granule);

// The granule position of the stream's last page, searched backwards from the end of the file over
// at most one page's length (not before `streamStart`); 0 when there is none.
qint64 oggLastGranule(FileSource &source, quint32 serial, qint64 streamStart);

// Copies the file's bytes from `from` to `to` into `out`.
bool copyFileRange(FileSource &source, qint64 from, qint64 to, QFile &out);
// Copies the pages from `from` to the end, adding `delta` to the sequence numbers of the stream's
// pages (their CRCs computed anew). Bytes that are not a page (junk after the last page) are
// copied as they are.
bool copyOggPagesRenumbered(FileSource &source, qint64 from, quint32 serial, qint32 delta, QFile &out);

// Writes the file with its header pages between `headerStart` and `headerEnd` (`oldPageCount`
// pages) replaced by `pages`: the bytes before them as they are, then the new pages, then the rest
// of the file, the stream's later pages renumbered when the number of header pages changed.
bool writeWithHeaderPagesReplaced(FileSource &source, qint64 headerStart, qint64 headerEnd, int oldPageCount,
                                  const QList<OggPage> &pages, quint32 serial, QFile &out);

} // namespace kolvane::tags
