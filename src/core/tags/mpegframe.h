#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace kolvane::tags {

// The pieces of MPEG audio stream analysis as value types and plain functions: the frame header
// with its tables, the variable-bit-rate headers, and the searches over one block of the file.

// The first confirmed frame header, decoded from its four bytes b0..b3.
struct MpegFrame {
    bool found = false;
    qint32 position = 0;        // offset of the frame within the block in which it was found
    quint16 size = 0;           // frame length in bytes
    bool sideInfoEmpty = false; // the six bytes after the header are all zero
    std::array<quint8, 4> headerBytes{};
    quint8 versionIndex = 1; // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    quint8 layerIndex = 0;   // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    bool crcProtected = false;
    quint16 bitRateIndex = 0;
    quint16 sampleRateIndex = 3;
    bool padded = false;
    quint8 modeIndex = 4; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 unknown
    bool copyrighted = false;
    bool original = false;
    quint8 emphasisIndex = 2;
};

// The variable-bit-rate header of the first frame.
struct VbrHeader {
    bool present = false;
    QByteArray kind; // "Xing", "Info" (the same header written for a constant bit rate) or "VBRI"
    qint32 frameCount = 0;
    qint32 byteCount = 0;
    quint8 quality = 0;
    QByteArray encoderText; // Xing and Info: the 8 bytes after the quality field, verbatim
};

constexpr int kMpegBlockSize = 3458;

// Whether four bytes can be a frame header (free-format and reserved values are refused).
bool isFrameHeader(const quint8 *b);
// Decodes four header bytes (found, position, size and sideInfoEmpty stay as they are).
void decodeFrameHeader(const quint8 *b, MpegFrame &frame);

// Table values of a frame: bit rate in kbit/s, sample rate in Hz, samples per frame / 8, the
// padding in bytes, the offset of a variable-bit-rate header from the frame's start.
quint16 tableBitRate(const MpegFrame &frame);
quint16 tableSampleRate(const MpegFrame &frame);
int frameCoefficient(const MpegFrame &frame);
int paddingSize(const MpegFrame &frame);
int vbrHeaderOffset(const MpegFrame &frame);
// The frame length in bytes (0 when the sample rate is unknown).
quint16 frameLength(const MpegFrame &frame);

// Searches a block for the first frame whose successor one frame length later is a header too.
// Only the first `valid` bytes of the block are data. On success `frame` is filled and a Xing,
// Info or VBRI header at the frame's header offset is read into `vbr`.
void findFrame(const QByteArray &block, qsizetype valid, MpegFrame &frame, VbrHeader &vbr);
// Reads a Xing or Info header at `x`; its counts only where its flags say they are present.
void readXingHeader(const QByteArray &block, qsizetype x, VbrHeader &vbr);
void readVbriHeader(const QByteArray &block, qsizetype x, VbrHeader &vbr);

// Searches the end of a block backwards for "LAME" (giving it and the next four characters) or
// "GOGO", looking at most `limit` + 1 positions from 8 bytes before the block's end.
QByteArray findEndEncoderText(const QByteArray &block, int limit);

// Words for the index values; empty outside their ranges.
QString mpegVersionName(int index);
QString mpegLayerName(int index);
QString channelModeName(int index);
QString emphasisName(int index);
QString mpegEncoderName(int index);

} // namespace kolvane::tags
