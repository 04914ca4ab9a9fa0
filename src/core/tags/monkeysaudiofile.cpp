/*
 * Decodes the stream header of a Monkey's Audio file in either of its two layouts and derives
 * sample count and playing time from it. Reading a path opens the source and hands it on; the tags
 * are read first, because the size of the ID3v2 tag is the offset at which the header is looked
 * for. The derived values are computed on each call from the stored header and come out as 0
 * unless isValid() holds.
 */
#include "monkeysaudiofile.h"

#include "byteorder.h"
#include "tagtext.h"
#include "wavfile.h"

namespace kolvane::tags {

// Starts from defaults, so a failed read may leave the id and version set but sampleRate at 0,
// which isValid() rejects.
bool MonkeyHeader::readFrom(FileSource &source, qint64 offset)
{
    *this = {};
    // One read covers the old header, or a descriptor of the usual size with its header.
    QByteArray b = source.readAt(offset, kDescriptorSize + kNewHeaderSize);
    // Six bytes hold the id and the version, and the version decides which layout the rest has.
    if (b.size() < 6)
        return false;
    headerId = b.left(4);
    versionNumber = le16(b, 4);
    if (!hasDescriptor()) {
        if (b.size() < kOldHeaderSize)
            return false;
        compressionLevel = le16(b, 6);
        formatFlags = le16(b, 8);
        channels = le16(b, 10);
        sampleRate = le32(b, 12);
        wavHeaderBytes = le32(b, 16);
        wavTerminatingBytes = le32(b, 20);
        totalFrames = le32(b, 24);
        finalFrameBlocks = le32(b, 28);
        // Both are present only with their flags; otherwise their bytes belong to what follows.
        peakLevel = (formatFlags & kFlagPeakLevel) ? le32(b, 32) : 0;
        seekElements = (formatFlags & kFlagSeekElements) ? le32(b, 36) : 0;
        return true;
    }
    // Descriptor: id, version, padding, descriptor bytes, header bytes, seek table bytes,
    // WAV header bytes, frame data bytes (low, high), terminating bytes, MD5.
    if (b.size() < kDescriptorSize)
        return false;
    const quint32 descriptorBytes = le32(b, 8);
    wavHeaderBytes = le32(b, 20);
    wavTerminatingBytes = le32(b, 32);
    // A larger descriptor is accepted, since its stated size leads to the header; a smaller one
    // would put the header inside the descriptor.
    if (descriptorBytes < kDescriptorSize)
        return false;
    // From here on b starts at the header, so the offsets below count from there. A descriptor of
    // 60 bytes takes the second branch and reads 24 bytes at offset + 60.
    if (descriptorBytes == kDescriptorSize && b.size() == kDescriptorSize + kNewHeaderSize)
        b = b.mid(kDescriptorSize);
    else if (!source.readExact(offset + descriptorBytes, kNewHeaderSize, b))
        return false;
    // Header: compression level, format flags, blocks per frame, final frame blocks,
    // total frames, bits per sample, channels, sample rate.
    compressionLevel = le16(b, 0);
    formatFlags = le16(b, 2);
    blocksPerFrame = le32(b, 4);
    finalFrameBlocks = le32(b, 8);
    totalFrames = le32(b, 12);
    bitsPerSample = le16(b, 16);
    channels = le16(b, 18);
    sampleRate = le32(b, 20);
    return true;
}

void MonkeysAudioFile::clear()
{
    m_fileLength = 0;
    m_header = {};
    m_id3v1.clear();
    m_id3v2.clear();
    m_apeTag.clear();
}

bool MonkeysAudioFile::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return readFrom(source);
}

bool MonkeysAudioFile::readFrom(FileSource &source)
{
    clear();
    // The object is emptied again if one tag reader fails, so tags read before the failure do not
    // remain.
    if (!source.isOpen() || !m_id3v1.readFrom(source) || !m_id3v2.readFrom(source) || !m_apeTag.readFrom(source)) {
        clear();
        return false;
    }
    m_fileLength = source.size();
    m_header.readFrom(source, m_id3v2.tagSize()); // a short file stays without a header: not valid
    return true;
}

bool MonkeysAudioFile::isValid() const
{
    return m_header.headerId == "MAC " && m_header.sampleRate > 0 && m_header.channels > 0;
}

quint8 MonkeysAudioFile::bitsPerSample() const
{
    if (!isValid())
        return 0;
    if (m_header.hasDescriptor())
        return quint8(m_header.bitsPerSample);
    return monkeyBitsFromFlags(m_header.formatFlags);
}

int MonkeysAudioFile::blocksPerFrame() const
{
    if (!isValid())
        return 0;
    // The cap keeps a stated value above the int range from turning negative in the conversion.
    if (m_header.hasDescriptor())
        return int(qMin<quint32>(m_header.blocksPerFrame, 0x7FFFFFFF));
    // The old layout does not store the frame size, so it follows from the version and, for 3800
    // to 3899, from compression level 4000.
    const int version = m_header.versionNumber;
    if (version >= 3950)
        return 294912;
    if (version >= 3900 || (version >= 3800 && m_header.compressionLevel == 4000))
        return 73728;
    return 9216;
}

qint64 MonkeysAudioFile::sampleCount() const
{
    if (!isValid() || m_header.totalFrames == 0)
        return 0;
    // The last frame has its own length: 10 frames of 73728 blocks with 1000 in the last give 9 *
    // 73728 + 1000 = 664552. Widening to 64 bits before multiplying prevents overflow.
    return qint64(blocksPerFrame()) * (qint64(m_header.totalFrames) - 1) + m_header.finalFrameBlocks;
}

double MonkeysAudioFile::duration() const
{
    return isValid() ? double(sampleCount()) / m_header.sampleRate : 0.0;
}

quint8 monkeyBitsFromFlags(quint16 formatFlags)
{
    // The 24-bit flag wins if both size flags are set.
    if (formatFlags & MonkeyHeader::kFlag24Bit)
        return 24;
    if (formatFlags & MonkeyHeader::kFlag8Bit)
        return 8;
    return 16;
}

double peakLevelPercent(quint16 formatFlags, quint32 peakLevel)
{
    if (!(formatFlags & MonkeyHeader::kFlagPeakLevel))
        return 0;
    double fullScale = 32768;
    switch (monkeyBitsFromFlags(formatFlags)) {
    case 24:
        fullScale = 8388608;
        break;
    case 8:
        fullScale = 128;
        break;
    default:
        break;
    }
    // With 16 bits a peak of 16384 gives 50. The result is not capped at 100.
    return peakLevel / fullScale * 100;
}

QString monkeyChannelName(int channels)
{
    return wavChannelName(channels);
}

QString monkeyVersionText(int versionNumber)
{
    if (versionNumber == 0)
        return {};
    // Version 3990 becomes "3.99".
    return QStringLiteral("%1").arg(versionNumber / 1000.0, 4, 'f', 2);
}

} // namespace kolvane::tags
