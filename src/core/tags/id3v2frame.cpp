/*
 * Decodes ID3v2 tags step by step and offers the matching string encoder. A parsed tag header
 * gives the offset of the first frame, the scan cuts the body into frames with their stored data,
 * and frameContent undoes the per-frame transformations before the text, comment, link, genre and
 * track functions interpret the result. Bytes arrive through a caller-supplied fetch function, so
 * the scan works on a file or a buffer alike, and a short answer from it is treated as the end of
 * the data. No state is kept between calls; what links the steps is the version and the encoding
 * byte, which must be passed on unchanged.
 */
#include "id3v2frame.h"

#include "genres.h"
#include "tagtext.h"

namespace kolvane::tags {

std::optional<Id3v2Header> Id3v2Header::parse(const QByteArray &bytes)
{
    if (bytes.size() < kSize || !bytes.startsWith("ID3"))
        return std::nullopt;
    Id3v2Header h;
    h.major = quint8(bytes.at(3));
    h.revision = quint8(bytes.at(4));
    h.flags = quint8(bytes.at(5));
    h.bodySize = synchsafe32(bytes.constData() + 6);
    return h;
}

int frameHeaderSize(int version)
{
    return version == 2 ? 6 : 10;
}

namespace {

// Whether a frame could begin at `pos`: the end of the tag, padding, or a frame identifier.
bool frameCanStart(const ByteFetch &fetch, qint64 pos, qint64 end)
{
    if (pos == end)
        return true;
    if (pos > end)
        return false;
    const QByteArray id = fetch(pos, qMin<qint64>(4, end - pos));
    // Nothing left to read or a zero byte counts as a valid place, because padding may follow the
    // last frame.
    if (id.isEmpty() || id.at(0) == 0)
        return true;
    if (id.size() < 4)
        return false;
    for (const char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A 2.4 frame size is synchsafe. Some writers (older iTunes) stored plain sizes in 2.4 tags: a
// size with a high bit set, or one whose synchsafe reading lands inside a frame where the plain
// reading lands on the next frame, is taken as plain.
quint32 size24(const ByteFetch &fetch, const char *p, qint64 dataStart, qint64 end)
{
    // The two readings agree up to 127 and part from there: the bytes 00 00 01 00 are 256 read
    // plainly but 128 read as synchsafe.
    const quint32 plain = bigEndian32(p);
    const quint32 safe = synchsafe32(p);
    if (plain == safe)
        return safe;
    // A synchsafe byte uses only its low seven bits, so one high bit, as in 00 00 00 C8 (200),
    // settles the question without looking at the next frame.
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
        return plain;
    // Both tests are needed: if both readings or neither land on a possible frame, the synchsafe
    // one the 2.4 format prescribes is kept.
    if (!frameCanStart(fetch, dataStart + safe, end) && frameCanStart(fetch, dataStart + plain, end))
        return plain;
    return safe;
}

} // namespace

std::vector<Id3v2Frame> scanFrames(const ByteFetch &fetch, qint64 begin, qint64 end, int version, qint64 dataLimit,
                                   const std::function<bool(const QByteArray &)> &wanted)
{
    std::vector<Id3v2Frame> frames;
    if (version < 2 || version > 4)
        return frames;
    const int headerSize = frameHeaderSize(version);
    // In 2.2 a header is three identifier bytes and three size bytes; later versions have four of
    // each and two flag bytes, hence the flags at offsets 8 and 9 below.
    const int idLength = version == 2 ? 3 : 4;
    qint64 pos = begin;
    while (pos >= 0 && end - pos >= headerSize) {
        const QByteArray header = fetch(pos, headerSize);
        if (header.size() != headerSize || header.at(0) < 'A' || header.at(0) > 'Z')
            break;
        Id3v2Frame frame;
        frame.id = header.left(idLength);
        const char *p = header.constData() + idLength;
        const qint64 dataStart = pos + headerSize;
        if (version == 2) {
            frame.size = bigEndian24(p);
        } else {
            frame.size = version == 4 ? size24(fetch, p, dataStart, end) : bigEndian32(p);
            frame.statusFlags = quint8(header.at(8));
            frame.formatFlags = quint8(header.at(9));
        }
        // A size that runs past the end of the tag ends the scan; sizes are unsigned, so the
        // scan never moves backwards.
        if (qint64(frame.size) > end - dataStart)
            break;
        // An empty frame is still listed, but `wanted` is not asked about it.
        if (frame.size > 0 && (!wanted || wanted(frame.id))) {
            const qint64 n = dataLimit < 0 ? qint64(frame.size) : qMin<qint64>(dataLimit, frame.size);
            frame.data = fetch(dataStart, n);
            // A short read ends the scan and drops this frame, while the frames found before it
            // are still returned.
            if (frame.data.size() != n)
                break;
        }
        frames.push_back(std::move(frame));
        // The step uses the declared size, not the length of `data`, which may be a prefix or
        // empty. It is read from the stored element because `frame` has been moved from.
        pos = dataStart + qint64(frames.back().size);
    }
    return frames;
}

bool extendedHeaderIsMissing(const Id3v2Header &header, const QByteArray &bodyStart)
{
    constexpr int kFrameHeaderSize = 10;
    if (!header.hasExtendedHeader() || bodyStart.size() < kFrameHeaderSize)
        return false;
    const char *p = bodyStart.constData();
    const qint64 body = header.bodySize;
    const auto idByte = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (p[0] < 'A' || p[0] > 'Z' || !idByte(p[1]) || !idByte(p[2]) || !idByte(p[3]))
        return false;
    // The frame's size, as 2.4 writers store it or as some store it plainly, must fit the body.
    const qint64 plain = bigEndian32(p + 4);
    const qint64 safe = synchsafe32(p + 4);
    const qint64 room = body - kFrameHeaderSize;
    // A 2.3 size has only the plain reading, so that one must fit; for 2.4 it is enough that
    // either reading does.
    if (plain > room && (header.major == 3 || safe > room))
        return false;
    // The same bytes read as an extended header.
    const qint64 extendedSize = header.major == 3 ? bigEndian32(p) : synchsafe32(p);
    // Identifier letters make a huge number: "TIT2" read as a 2.3 size is 0x54495432, nowhere near
    // 6 or 10.
    const bool plausibleExtended = header.major == 3
                                       ? ((extendedSize == 6 || extendedSize == 10) && 4 + extendedSize <= body)
                                       : (extendedSize >= 6 && extendedSize <= body && p[4] == 1);
    return !plausibleExtended;
}

// Offsets passed to `fetch` here count from the start of the tag body, not of the file, and so
// does the result.
std::optional<qint64> firstFrameOffset(const Id3v2Header &header, const ByteFetch &fetch)
{
    if (!header.hasExtendedHeader())
        return 0;
    if (extendedHeaderIsMissing(header, fetch(0, 10)))
        return 0;
    const QByteArray sizeBytes = fetch(0, 4);
    if (sizeBytes.size() != 4)
        return std::nullopt;
    // 2.3: a plain size that does not count its own four bytes; 2.4: a synchsafe size that does.
    const qint64 skip = header.major == 3 ? 4 + qint64(bigEndian32(sizeBytes.constData()))
                                          : qint64(synchsafe32(sizeBytes.constData()));
    // Fewer than 4 can only come from a 2.4 size that fails to cover its own bytes. A skip equal
    // to the body size is accepted and leaves no room for frames.
    if (skip < 4 || skip > qint64(header.bodySize))
        return std::nullopt;
    return skip;
}

qint64 endOfLeadingTags(const ByteFetch &fetch, qint64 fileSize)
{
    qint64 pos = 0;
    // Here `fetch` takes file offsets. Two tags with bodies of 1000 and 50 bytes and no footers
    // move `pos` to 1010 and then to 1070.
    while (const std::optional<Id3v2Header> header = Id3v2Header::parse(fetch(pos, Id3v2Header::kSize))) {
        if (header->totalSize() > fileSize - pos)
            break;
        pos += header->totalSize(); // at least the 10 header bytes: the loop always moves on
    }
    return pos;
}

QByteArray removeUnsynchronisation(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes.at(i));
        // Only one zero is dropped after each 0xFF, so FF 00 00 becomes FF 00; a 0xFF at the very
        // end stays as it is.
        if (quint8(bytes.at(i)) == 0xFF && i + 1 < bytes.size() && bytes.at(i + 1) == 0)
            ++i;
    }
    return out;
}

// Only the 2.4 path looks at `tagUnsynchronised`; the flag bits also differ between 2.3 and 2.4,
// so `version` must be the one the frame was scanned with.
std::optional<QByteArray> frameContent(const Id3v2Frame &frame, int version, bool tagUnsynchronised)
{
    if (version == 2)
        return frame.data;
    qsizetype skip = 0;
    if (version == 3) {
        if (frame.formatFlags & 0xC0) // compressed or encrypted
            return std::nullopt;
        if (frame.formatFlags & 0x20) // group identifier
            skip = 1;
        return frame.data.mid(skip);
    }
    if (frame.formatFlags & 0x0C) // compressed or encrypted
        return std::nullopt;
    // The group byte comes before the data-length indicator, so the order of these two steps fixes
    // where the four length bytes are read.
    if (frame.formatFlags & 0x40) // group identifier
        skip += 1;
    qint64 dataLength = -1;
    if (frame.formatFlags & 0x01) { // data-length indicator
        // Too short to hold its indicator: the content is empty, which callers can tell from the
        // nullopt of a frame that is not read.
        if (frame.data.size() < skip + 4)
            return QByteArray();
        dataLength = synchsafe32(frame.data.constData() + skip);
        skip += 4;
    }
    QByteArray content = frame.data.mid(skip);
    if ((frame.formatFlags & 0x02) || tagUnsynchronised)
        content = removeUnsynchronisation(content);
    // The indicator is compared after unsynchronisation is undone, and it can only shorten the
    // content. A larger value is ignored, as happens when only a prefix of the data was scanned.
    if (dataLength >= 0 && dataLength < content.size())
        content.truncate(dataLength);
    return content;
}

bool isKnownEncoding(int encoding)
{
    return encoding >= 0 && encoding <= 3;
}

QByteArray terminator(int encoding)
{
    return (encoding == 1 || encoding == 2) ? QByteArray(2, '\0') : QByteArray(1, '\0');
}

namespace {

// The end of a string: the offset of its terminator, or the length when there is none.
qsizetype stringEnd(const QByteArray &bytes, int encoding)
{
    if (encoding == 1 || encoding == 2) {
        // Stepping by two keeps to whole code units: in 41 00 00 01 the zeros at offsets 1 and 2
        // belong to two different little-endian characters and do not end the string.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes.at(i) == 0 && bytes.at(i + 1) == 0)
                return i;
        }
        return bytes.size();
    }
    const qsizetype i = bytes.indexOf('\0');
    return i < 0 ? bytes.size() : i;
}

QString decodeUtf16(const char *p, qsizetype length, bool bigEndianDefault)
{
    bool bigEndian = bigEndianDefault;
    if (length >= 2) {
        const quint8 a = quint8(p[0]);
        const quint8 b = quint8(p[1]);
        // A byte-order mark overrides the default order, for encoding 2 as well, and is left out
        // of the text.
        if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {
            bigEndian = a == 0xFE;
            p += 2;
            length -= 2;
        }
    }
    QString out;
    out.reserve(length / 2);
    // An odd last byte is ignored. Code units are copied one by one, so surrogate pairs come
    // through intact.
    for (qsizetype i = 0; i + 1 < length; i += 2) {
        const quint8 a = quint8(p[i]);
        const quint8 b = quint8(p[i + 1]);
        out.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    return out;
}

} // namespace

QString decodeString(const QByteArray &bytes, int encoding, qsizetype *consumed)
{
    const qsizetype end = stringEnd(bytes, encoding);
    // Without a terminator `end` is already the full length, and the limit keeps `consumed` from
    // pointing past the bytes.
    if (consumed)
        *consumed = qMin(bytes.size(), end + terminator(encoding).size());
    switch (encoding) {
    case 0:
        return QString::fromLatin1(bytes.constData(), end);
    case 1:
        return decodeUtf16(bytes.constData(), end, false);
    case 2:
        return decodeUtf16(bytes.constData(), end, true);
    case 3:
        return QString::fromUtf8(bytes.constData(), end);
    default:
        return QString();
    }
}

QByteArray encodeString(const QString &text, int encoding)
{
    switch (encoding) {
    case 0:
        return toLatin1Lossy(text);
    case 1: {
        // Low byte first, to match the mark: "A" becomes FF FE 41 00.
        QByteArray out("\xFF\xFE", 2);
        for (const QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case 2: {
        QByteArray out;
        for (const QChar c : text) {
            out.append(char(c.unicode() >> 8));
            out.append(char(c.unicode() & 0xFF));
        }
        return out;
    }
    case 3:
        return text.toUtf8();
    default:
        return QByteArray();
    }
}

QString decodeTextContent(const QByteArray &content)
{
    if (content.isEmpty())
        return QString();
    // Read as unsigned so that a byte of 0x80 or more becomes a large unknown encoding, which
    // decodes to an empty string, and not a negative number.
    const int encoding = quint8(content.at(0));
    return trimmedBoth(decodeString(content.mid(1), encoding));
}

namespace {

// A comment or link frame's content split at the end of its description. Without a terminator
// the whole rest is taken as the text and the description is empty.
struct DescribedContent {
    QByteArray description;
    QByteArray text;
};

// `content` must not be empty, since its first byte is read at once; the callers check this.
DescribedContent splitDescription(const QByteArray &content, bool hasLanguage)
{
    const int encoding = quint8(content.at(0));
    // The encoding byte, plus three language bytes where there are any, come before the
    // description.
    const QByteArray rest = content.mid(hasLanguage ? 4 : 1);
    const qsizetype end = stringEnd(rest, encoding);
    if (end >= rest.size())
        return {QByteArray(), rest};
    return {rest.left(end), rest.mid(end + terminator(encoding).size())};
}

} // namespace

QString decodeCommentContent(const QByteArray &content, bool hasLanguage)
{
    if (content.isEmpty())
        return QString();
    const int encoding = quint8(content.at(0));
    return trimmedBoth(decodeString(splitDescription(content, hasLanguage).text, encoding));
}

QString commentDescription(const QByteArray &content, bool hasLanguage)
{
    if (content.isEmpty())
        return QString();
    return decodeString(splitDescription(content, hasLanguage).description, quint8(content.at(0)));
}

QString decodeLinkContent(const QByteArray &content)
{
    if (content.isEmpty())
        return QString();
    // The encoding byte still decides where the description ends, so a UTF-16 description is split
    // at its double zero although the link itself is read as ISO-8859-1.
    return trimmedBoth(decodeString(splitDescription(content, false).text, 0));
}

namespace {

// Accepts ASCII digits only and refuses an empty string, so the toInt calls that follow it never
// meet a sign or a space.
bool isDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString genreReference(const QString &ref)
{
    if (ref == u"RX")
        return QStringLiteral("Remix");
    if (ref == u"CR")
        return QStringLiteral("Cover");
    if (isDigits(ref) && ref.size() <= 3)
        return genreNameAt(ref.toInt());
    return QString();
}

} // namespace

QString resolveGenre(const QString &stored)
{
    QString rest = trimmedBoth(stored);
    QString firstRef;
    bool hadRef = false;
    // Peels leading references one at a time and remembers the first: "(17)(6)" ends with nothing
    // left and resolves 17, while "(17)Foo" gives "Foo".
    while (rest.startsWith(u'(') && !rest.startsWith(u"((")) {
        const qsizetype close = rest.indexOf(u')');
        if (close < 0)
            break;
        const QString ref = rest.mid(1, close - 1);
        // Brackets around anything else are ordinary text, so "(Live) Set" is kept whole.
        if (!isDigits(ref) && ref != u"RX" && ref != u"CR")
            break;
        if (!hadRef)
            firstRef = ref;
        hadRef = true;
        rest = rest.mid(close + 1);
    }
    if (rest.startsWith(u"(("))
        rest.remove(0, 1);
    rest = trimmedBoth(rest);
    if (!rest.isEmpty()) {
        if (isDigits(rest) || rest == u"RX" || rest == u"CR") {
            const QString name = genreReference(rest);
            // A bare number without a name in the table is returned as written, whereas a
            // bracketed one that stands alone gives an empty string.
            return name.isEmpty() ? rest : name;
        }
        return rest;
    }
    return hadRef ? genreReference(firstRef) : QString();
}

quint16 parseTrack(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    const QString number = trimmedBoth(slash < 0 ? text : text.left(slash));
    // Five digits at most keep toInt within range; the check below then turns values such as 70000
    // into 0. "7/12" gives 7.
    if (!isDigits(number) || number.size() > 5)
        return 0;
    const int value = number.toInt();
    return value <= 0xFFFF ? quint16(value) : 0;
}

} // namespace kolvane::tags
