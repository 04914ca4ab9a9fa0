#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace kolvane::tags {

// The pieces of MPEG audio stream analysis as value types and plain functions: the frame header
// with its tables, the variable-bit-rate headers, and the searches over one block of the file.

// The first confirmed frame header, decoded from its four bytes b0..b3.
struct MpegFrame
{
    bool Found = false;
    qint32 Position = 0;         // offset of the frame within the block in which it was found
    quint16 Size = 0;            // frame length in bytes
    bool SideInfoEmpty = false;  // the six bytes after the header are all zero
    std::array<quint8, 4> HeaderBytes{};
    quint8 VersionIndex = 1;     // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    quint8 LayerIndex = 0;       // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    bool CrcProtected = false;
    quint16 BitRateIndex = 0;
    quint16 SampleRateIndex = 3;
    bool Padded = false;
    quint8 ModeIndex = 4;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 unknown
    bool Copyrighted = false;
    bool Original = false;
    quint8 EmphasisIndex = 2;
};

// The variable-bit-rate header of the first frame.
struct VBRData
{
    bool Present = false;
    QByteArray Kind;         // "Xing", "Info" (the same header written for a constant bit rate) or "VBRI"
    qint32 FrameCount = 0;
    qint32 ByteCount = 0;
    quint8 Quality = 0;
    QByteArray EncoderText;  // Xing and Info: the 8 bytes after the quality field, verbatim
};

constexpr int kMpegBlockSize = 3458;

// Whether four bytes can be a frame header (free-format and reserved values are refused).
bool IsFrameHeader(const quint8 *b);
// Decodes four header bytes (Found, Position, Size and SideInfoEmpty stay as they are).
void DecodeFrameHeader(const quint8 *b, MpegFrame &frame);

// Table values of a frame: bit rate in kbit/s, sample rate in Hz, samples per frame / 8, the
// padding in bytes, the offset of a variable-bit-rate header from the frame's start.
quint16 TableBitRate(const MpegFrame &frame);
quint16 TableSampleRate(const MpegFrame &frame);
int FrameCoefficient(const MpegFrame &frame);
int PaddingSize(const MpegFrame &frame);
int VbrHeaderOffset(const MpegFrame &frame);
// The frame length in bytes (0 when the sample rate is unknown).
quint16 FrameLength(const MpegFrame &frame);

// Searches a block for the first frame whose successor one frame length later is a header too.
// Only the first `valid` bytes of the block are data. On success `frame` is filled and a Xing,
// Info or VBRI header at the frame's header offset is read into `vbr`.
void FindFrame(const QByteArray &block, qsizetype valid, MpegFrame &frame, VBRData &vbr);
// Reads a Xing or Info header at `x`; its counts only where its flags say they are present.
void ReadXingHeader(const QByteArray &block, qsizetype x, VBRData &vbr);
void ReadVbriHeader(const QByteArray &block, qsizetype x, VBRData &vbr);

// Searches the end of a block backwards for "LAME" (giving it and the next four characters) or
// "GOGO", looking at most `limit` + 1 positions from 8 bytes before the block's end.
QByteArray FindEndEncoderText(const QByteArray &block, int limit);

// Words for the index values; empty outside their ranges.
QString MpegVersionName(int index);
QString MpegLayerName(int index);
QString ChannelModeName(int index);
QString EmphasisName(int index);
QString MpegEncoderName(int index);

} // namespace kolvane::tags
