/*
 * Recognises MPEG audio frame headers in a block of bytes, decodes them and computes rates and
 * frame length from tables. findFrame drives the work: it tests each position, decodes a
 * candidate, uses its length to check that another header follows, and then looks for a Xing, Info
 * or VBRI header inside the frame. The rate and length functions work on the raw index values that
 * decodeFrameHeader stores, so a frame must be decoded before they mean anything. The name
 * functions turn the same indexes into text.
 */
#include "mpegframe.h"

#include "tagtext.h"

#include <cstring>

namespace kolvane::tags {

namespace {

// kbit/s by [MPEG 1 or 2][layer III, II, I][index].
constexpr quint16 kBitRates[2][3][16] = {
    {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    },
    {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
};

// Hz by [version index][sample-rate index].
constexpr quint16 kSampleRates[4][4] = {{11025, 12000, 8000, 0},
                                        {0, 0, 0, 0},
                                        {22050, 24000, 16000, 0},
                                        {44100, 48000, 32000, 0}};

constexpr int kVersion1 = 3;
constexpr int kLayer2 = 2;
constexpr int kLayer1 = 3;
constexpr int kModeMono = 3;

QString nameAt(std::initializer_list<const char *> names, int index)
{
    // An index outside the list gives a null string, so callers may pass unchecked values.
    if (index < 0 || index >= int(names.size()))
        return QString();
    return QString::fromLatin1(*(names.begin() + index));
}

} // namespace

// Needs four readable bytes at b. Besides the 11 sync bits it rejects the reserved version, layer,
// sample rate and emphasis values and bit rate index 15. Index 0, the free format, is refused too,
// because no frame length can be computed from it. FF FB 90 00 passes.
bool isFrameHeader(const quint8 *b)
{
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0
           && (b[2] >> 4) != 15 && (b[2] >> 4) != 0 && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

// Does not check the header; isFrameHeader must have accepted it. FF FB 90 00 gives version 3,
// layer 1, bit rate index 9 and sample rate index 0: MPEG 1 Layer III at 128 kbit/s and 44100 Hz.
void decodeFrameHeader(const quint8 *b, MpegFrame &frame)
{
    frame.headerBytes = {b[0], b[1], b[2], b[3]};
    frame.versionIndex = (b[1] >> 3) & 3;
    frame.layerIndex = (b[1] >> 1) & 3;
    // The bit is inverted: 0 means that a CRC follows the header.
    frame.crcProtected = (b[1] & 1) == 0;
    frame.bitRateIndex = b[2] >> 4;
    frame.sampleRateIndex = (b[2] >> 2) & 3;
    frame.padded = (b[2] >> 1) & 1;
    frame.modeIndex = b[3] >> 6;
    frame.copyrighted = (b[3] >> 3) & 1;
    frame.original = (b[3] >> 2) & 1;
    frame.emphasisIndex = b[3] & 3;
}

quint16 tableBitRate(const MpegFrame &frame)
{
    // Keeps each index inside the table, as a frame filled by other means than decodeFrameHeader
    // may hold other values. Layer 0 would otherwise index row -1.
    if (frame.versionIndex == 1 || frame.versionIndex > 3 || frame.layerIndex == 0 || frame.layerIndex > 3
        || frame.bitRateIndex > 15)
        return 0;
    // MPEG 2 and 2.5 share the second set of rates.
    const int row = frame.versionIndex == kVersion1 ? 0 : 1;
    return kBitRates[row][frame.layerIndex - 1][frame.bitRateIndex];
}

quint16 tableSampleRate(const MpegFrame &frame)
{
    if (frame.versionIndex > 3 || frame.sampleRateIndex > 3)
        return 0;
    return kSampleRates[frame.versionIndex][frame.sampleRateIndex];
}

// The factor in length = factor * bit rate / sample rate. For Layer III it is an eighth of the
// samples in a frame: 1152 / 8 = 144 in MPEG 1 and 576 / 8 = 72 in MPEG 2 and 2.5.
int frameCoefficient(const MpegFrame &frame)
{
    if (frame.versionIndex == kVersion1)
        return frame.layerIndex == kLayer1 ? 48 : 144;
    if (frame.layerIndex == kLayer1)
        return 24;
    return frame.layerIndex == kLayer2 ? 144 : 72;
}

int paddingSize(const MpegFrame &frame)
{
    if (!frame.padded)
        return 0;
    return frame.layerIndex == kLayer1 ? 4 : 1;
}

// Counted from the start of the frame: the 4 header bytes plus the Layer III side information, for
// example 4 + 32 = 36 for MPEG 1 stereo and 4 + 17 = 21 for mono.
int vbrHeaderOffset(const MpegFrame &frame)
{
    const bool mono = frame.modeIndex == kModeMono;
    if (frame.versionIndex == kVersion1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

quint16 frameLength(const MpegFrame &frame)
{
    const quint16 sampleRate = tableSampleRate(frame);
    if (sampleRate == 0)
        return 0;
    const double length = double(frameCoefficient(frame)) * tableBitRate(frame) * 1000.0 / sampleRate;
    // The fraction is cut before padding is added: 144 * 128000 / 44100 = 417.96 gives 417, or 418
    // with padding.
    return quint16(int(length) + paddingSize(frame));
}

// The flags tell which optional fields exist, and absent ones take no space, so pos must move in
// exactly this order. With all four flags set the frame count is at x + 8, the byte count at x +
// 12, the table at x + 16, the quality at x + 116 and the encoder text at x + 120.
void readXingHeader(const QByteArray &block, qsizetype x, VbrHeader &vbr)
{
    if (x < 0 || x + 8 > block.size())
        return;
    const char *p = block.constData();
    vbr.present = true;
    vbr.kind = block.mid(x, 4);
    const quint32 flags = bigEndian32(p + x + 4);
    qsizetype pos = x + 8;
    const auto has = [&block, &pos](qsizetype n) { return pos + n <= block.size(); };
    if ((flags & 1) && has(4)) {
        vbr.frameCount = qint32(bigEndian32(p + pos));
        pos += 4;
    }
    if ((flags & 2) && has(4)) {
        vbr.byteCount = qint32(bigEndian32(p + pos));
        pos += 4;
    }
    // May move pos past the end; the has() tests that follow then fail, so nothing is read there.
    if (flags & 4)
        pos += 100; // table of contents
    if ((flags & 8) && has(4)) {
        // The field is a big-endian 32-bit number, of which the lowest byte is kept.
        vbr.quality = quint8(p[pos + 3]);
        pos += 4;
    }
    if (has(8))
        vbr.encoderText = block.mid(pos, 8);
}

void readVbriHeader(const QByteArray &block, qsizetype x, VbrHeader &vbr)
{
    // The frame count is the last field read and ends at x + 18, so this one test covers all reads
    // below.
    if (x < 0 || x + 18 > block.size())
        return;
    const char *p = block.constData();
    vbr.present = true;
    vbr.kind = "VBRI";
    vbr.quality = quint8(p[x + 9]);
    vbr.byteCount = qint32(bigEndian32(p + x + 10));
    vbr.frameCount = qint32(bigEndian32(p + x + 14));
}

void findFrame(const QByteArray &block, qsizetype valid, MpegFrame &frame, VbrHeader &vbr)
{
    // Both results are reset first, so values of an earlier search do not survive when nothing is
    // found.
    frame = MpegFrame();
    vbr = VbrHeader();
    valid = qMin(valid, block.size());
    const auto *b = reinterpret_cast<const quint8 *>(block.constData());
    // A frame may start only in the first half of the block, which leaves room for its successor
    // in the second.
    const qsizetype last = kMpegBlockSize / 2;
    for (qsizetype i = 0; i <= last && i + 4 <= valid; ++i) {
        if (!isFrameHeader(b + i))
            continue;
        MpegFrame candidate;
        decodeFrameHeader(b + i, candidate);
        const quint16 length = frameLength(candidate);
        // The sync pattern also occurs by chance in other data, so a candidate counts only if its
        // computed length leads to another valid header.
        const qsizetype next = i + length;
        // The successor must lie within the data read; nothing outside the block is looked at.
        if (length == 0 || next + 4 > valid || !isFrameHeader(b + next))
            continue;
        frame = candidate;
        frame.found = true;
        frame.position = qint32(i);
        frame.size = length;
        // Looks at the six bytes after the header; the encoder guess uses the result.
        frame.sideInfoEmpty = true;
        for (qsizetype k = i + 4; k < i + 10; ++k) {
            if (k < valid && b[k] != 0)
                frame.sideInfoEmpty = false;
        }
        const qsizetype x = i + vbrHeaderOffset(frame);
        if (x + 4 <= valid) {
            // The view ends at `valid`, so the size checks of the two readers stop at the bytes
            // really read and ignore the filling behind them.
            const QByteArray data = QByteArray::fromRawData(block.constData(), valid); // no copy
            const char *magic = data.constData() + x;
            if (std::memcmp(magic, "Xing", 4) == 0 || std::memcmp(magic, "Info", 4) == 0)
                readXingHeader(data, x, vbr);
            else if (std::memcmp(magic, "VBRI", 4) == 0)
                readVbriHeader(data, x, vbr);
        }
        return;
    }
}

// Walks backwards from the last 8 bytes, so the match nearest the end wins. LAME comes back with
// the 4 characters after it, which may hold a version; GOGO comes back alone.
QByteArray findEndEncoderText(const QByteArray &block, int limit)
{
    const qsizetype n = block.size();
    if (n < 8)
        return QByteArray();
    const char *p = block.constData();
    // The second bound keeps the last step at the start of the block: 100 bytes allow 92 steps,
    // however large the limit is.
    const qsizetype steps = qMin<qsizetype>(limit, n - 8);
    for (qsizetype k = 0; k <= steps; ++k) {
        const char *at = p + n - 8 - k;
        if (std::memcmp(at, "LAME", 4) == 0)
            return QByteArray(at, 8);
        if (std::memcmp(at, "GOGO", 4) == 0)
            return QByteArray("GOGO");
    }
    return QByteArray();
}

QString mpegVersionName(int index)
{
    // Ordered by the raw version bits, so index 3 is "MPEG 1" and index 1 is the reserved value.
    return nameAt({"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"}, index);
}

QString mpegLayerName(int index)
{
    return nameAt({"Layer ?", "Layer III", "Layer II", "Layer I"}, index);
}

QString channelModeName(int index)
{
    // The header's two mode bits reach 3 at most; index 4 can only come from a value set
    // elsewhere.
    return nameAt({"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"}, index);
}

QString emphasisName(int index)
{
    return nameAt({"None", "50/15 ms", "Unknown", "CCIT J.17"}, index);
}

QString mpegEncoderName(int index)
{
    // The positions are the numbers that the encoder guess returns, so an entry must not be moved
    // without changing those too.
    return nameAt({"Unknown", "Xing", "FhG", "LAME", "Blade", "GoGo", "Shine", "QDesign"}, index);
}

} // namespace kolvane::tags
