#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kolvane::tags {

// The pieces of an ID3v2 tag as small value types: the tag header, one frame, and the text
// codings of frame contents. Versions 2.2, 2.3 and 2.4 are read; 2.3 and 2.4 are written.

// The 10-byte tag header: "ID3", major version, revision, flags and a synchsafe size.
struct Id3v2Header {
    static constexpr int kSize = 10;

    quint8 major = 0;
    quint8 revision = 0;
    quint8 flags = 0;
    quint32 bodySize = 0; // bytes after the header, extended header included, footer excluded

    // Nullopt when the bytes do not begin with "ID3" or are fewer than 10.
    static std::optional<Id3v2Header> parse(const QByteArray &bytes);

    bool unsynchronised() const { return flags & 0x80; }
    // 2.3 and 2.4: an extended header follows the header. (In 2.2 the same bit means compression.)
    bool hasExtendedHeader() const { return major >= 3 && (flags & 0x40); }
    bool compressed22() const { return major == 2 && (flags & 0x40); }
    bool hasFooter() const { return flags & 0x10; }
    // The whole tag: header, body and footer.
    qint64 totalSize() const { return kSize + qint64(bodySize) + (hasFooter() ? kSize : 0); }
};

// One frame as stored: its identifier, the two flag bytes of its version (none in 2.2) and its
// data as stored behind the frame header (tag-wide unsynchronisation already undone).
struct Id3v2Frame {
    QByteArray id;
    quint8 statusFlags = 0;
    quint8 formatFlags = 0;
    quint32 size = 0; // the declared size of the data
    QByteArray data;  // the data, or its first bytes when the scan was asked for a prefix only
};

// The size of a frame header in a version: 6 in 2.2, 10 in 2.3 and 2.4.
int frameHeaderSize(int version);

// Reads bytes of a tag body: `length` bytes from `offset` (fewer at the end).
using ByteFetch = std::function<QByteArray(qint64 offset, qint64 length)>;

// Scans the frames of a tag body between `begin` and `end`. The scan ends at an identifier that
// does not begin with a capital letter (padding), at a header that does not fit, and at a frame
// whose size runs past `end`; nothing outside [begin, end) is read. For each frame for which
// `wanted` (when set) returns true, `data` holds its first `dataLimit` bytes (all when negative);
// other frames are listed with empty data.
std::vector<Id3v2Frame> scanFrames(const ByteFetch &fetch, qint64 begin, qint64 end, int version, qint64 dataLimit = -1,
                                   const std::function<bool(const QByteArray &)> &wanted = {});

// The offset of the first frame in a tag body (after an extended header), or nullopt when the
// extended header does not fit the body. A header whose extended-header flag is set while a frame
// follows it directly (see extendedHeaderIsMissing) gives 0.
std::optional<qint64> firstFrameOffset(const Id3v2Header &header, const ByteFetch &fetch);

// Some writers set the extended-header flag of a 2.3 or 2.4 tag without writing an extended
// header. True when `bodyStart` (the first bytes after the tag header) is the header of a frame
// that fits the body and cannot be an extended header (2.3: a size of 6 or 10; 2.4: a synchsafe
// size of at least 6 followed by a flag-byte count of 1).
bool extendedHeaderIsMissing(const Id3v2Header &header, const QByteArray &bodyStart);

// Where the ID3v2 tags at the start of a file end: 0 without a tag, the end of the first tag, or
// the end of the last of several tags written one after the other (a known writer fault). Stops
// at bytes that are not a tag header and at a tag that claims to run past the file.
qint64 endOfLeadingTags(const ByteFetch &fetch, qint64 fileSize);

// Undoes unsynchronisation: every 0xFF 0x00 pair becomes 0xFF.
QByteArray removeUnsynchronisation(const QByteArray &bytes);

// The content of a frame with the per-frame transformations of its version undone (2.3 and 2.4:
// the group byte; 2.4: unsynchronisation and the data-length indicator). Nullopt for a
// compressed or encrypted frame, which is not read.
std::optional<QByteArray> frameContent(const Id3v2Frame &frame, int version, bool tagUnsynchronised = false);

// Text encodings of frame contents: 0 ISO-8859-1, 1 UTF-16 with byte-order mark, 2 UTF-16
// big-endian, 3 UTF-8.
bool isKnownEncoding(int encoding);
// Decodes one string in an encoding, up to its terminator (a zero byte, or two zero bytes at an
// even offset in UTF-16); `consumed` receives the bytes used, terminator included.
QString decodeString(const QByteArray &bytes, int encoding, qsizetype *consumed = nullptr);
// Encodes one string, terminator excluded; UTF-16 gets a little-endian byte-order mark.
QByteArray encodeString(const QString &text, int encoding);
QByteArray terminator(int encoding);

// A text frame's content (encoding byte first) as one text, trimmed of codes 0x20 and below at
// both ends; several strings (2.4) give the first.
QString decodeTextContent(const QByteArray &content);
// The text of a comment frame (encoding, a 3-letter language when `hasLanguage`, a description
// ended by its terminator, the text) or of a user link frame (no language; the link is ISO-8859-1).
QString decodeCommentContent(const QByteArray &content, bool hasLanguage);
// The description of such a frame.
QString commentDescription(const QByteArray &content, bool hasLanguage);
// Link frames carry their link in ISO-8859-1 whatever the encoding byte says.
QString decodeLinkContent(const QByteArray &content);

// A genre text as stored to the genre it names: a leading "(n)" reference is dropped when text
// follows it and looked up in the genre table when it stands alone; "(RX)" and "(CR)" are
// "Remix" and "Cover"; a bare number is looked up too; "((" stands for "(".
QString resolveGenre(const QString &stored);

// The number before the first "/" of a track text; 0 when it is not a whole number from 0 to 65535.
quint16 parseTrack(const QString &text);

} // namespace kolvane::tags
