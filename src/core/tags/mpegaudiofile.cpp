/*
 * Analyses an MPEG audio stream between the tags at both ends of the file, without decoding it.
 * Each way of reading supplies a byte fetcher and a tag reader to readWith, which fixes the audio
 * bounds, searches for a frame and then, if there is no VBR header, looks for encoder text near
 * the end. Both bounds must be set before the search and before any size-based value is asked for.
 * Frame count and duration prefer the VBR header and otherwise rest on the distance between the
 * bounds.
 */
#include "mpegaudiofile.h"

#include "filesource.h"
#include "trailingtags.h"

#include <cmath>
#include <limits>

namespace kolvane::tags {

void MpegAudioFile::clear()
{
    m_fileLength = 0;
    m_audioStart = 0;
    m_audioEnd = 0;
    m_endEncoderText.clear();
    m_vbr = VbrHeader();
    m_frame = MpegFrame();
    m_id3v1.clear();
    m_id3v2.clear();
}

bool MpegAudioFile::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return readFrom(source);
}

bool MpegAudioFile::readFrom(FileSource &source)
{
    const auto fetch = [&source](qint64 offset, qint64 length) { return source.readAt(offset, length); };
    // The lambda runs inside readWith after its clear(), so the tags it stores survive; reading
    // them before the call would lose them.
    return readWith(fetch, source.isOpen() ? source.size() : -1, [this, &source] {
        const bool ok = m_id3v2.readFrom(source);
        m_id3v1.readFrom(source);
        return ok;
    });
}

bool MpegAudioFile::readBytes(const QByteArray &file)
{
    const auto fetch = [&file](qint64 offset, qint64 length) {
        return offset >= 0 && offset <= file.size() ? file.mid(offset, length) : QByteArray();
    };
    return readWith(fetch, file.size(), [this, &file] {
        const bool ok = m_id3v2.readBytes(file, file.size());
        // Data shorter than an ID3v1 record is parsed as an empty array, so the parser is never
        // given a partial record.
        m_id3v1.parse(file.size() >= Id3v1Tag::kSize ? file.right(Id3v1Tag::kSize) : QByteArray());
        return ok;
    });
}

bool MpegAudioFile::readWith(const ByteFetch &fetch, qint64 fileSize, const std::function<bool()> &readTags)
{
    clear();
    // The size is tested first, so the tag reader does not run on a source that is not open.
    if (fileSize < 0 || !readTags()) {
        clear();
        return false;
    }
    m_fileLength = fileSize;
    m_audioStart = endOfLeadingTags(fetch, fileSize);
    const qint64 audioStart = m_audioStart;
    // The end is searched with the start as an argument, so this must follow the line that sets
    // m_audioStart.
    m_audioEnd = endOfTrailingTags(fetch, audioStart, fileSize);

    const auto search = [&](qint64 offset) {
        QByteArray block = fetch(offset, kMpegBlockSize);
        const qsizetype valid = block.size();
        block.resize(kMpegBlockSize, '\0'); // the part no read filled is zeros, never data
        findFrame(block, valid, m_frame, m_vbr);
        // Returns the bytes really read, not the padded size, which is how the caller recognises a
        // block cut short by the end of the file.
        return valid;
    };
    const qsizetype firstRead = search(audioStart);
    if (!m_frame.found && firstRead == kMpegBlockSize)
        search((m_fileLength - audioStart) / 2);

    if (m_frame.found && !m_vbr.present) {
        // The last block before the tags at the end; in a short file it begins at the start of the file.
        const qint64 end = m_audioEnd;
        // With the audio ending at byte 300 and a larger block size, start is 0 and 300 bytes are
        // fetched, so no negative offset is requested.
        const qint64 start = qMax<qint64>(0, end - kMpegBlockSize);
        const QByteArray block = fetch(start, end - start);
        m_endEncoderText = findEndEncoderText(block, quint16(5 * m_frame.size));
    }
    if (!m_frame.found) {
        // Resets the bounds and file length too, so that nothing suggests a stream was found.
        clear();
        return true;
    }
    return true;
}

// Counts from the end of the leading tags to the start of the trailing ones; any bytes before the
// first frame are still included, which is why callers subtract frame.position.
qint64 MpegAudioFile::audioSize() const
{
    return m_audioEnd - m_audioStart;
}

quint16 MpegAudioFile::sampleRate() const
{
    return tableSampleRate(m_frame);
}

quint16 MpegAudioFile::bitRate() const
{
    // An "Info" header marks a constant bit rate: the frame's own rate is the stream's.
    if (m_vbr.present && m_vbr.kind != "Info" && m_vbr.frameCount > 0 && sampleRate() > 0) {
        // The padding of the first frame is taken off the average, because the table rate formula
        // describes frames without it.
        const double perFrame = double(m_vbr.byteCount) / m_vbr.frameCount - paddingSize(m_frame);
        const double rate = std::nearbyint(perFrame * sampleRate() / frameCoefficient(m_frame) / 1000.0);
        return quint16(qBound(0.0, rate, 65535.0));
    }
    return tableBitRate(m_frame);
}

qint32 MpegAudioFile::frameCount() const
{
    if (m_vbr.present)
        return m_vbr.frameCount;
    if (!m_frame.found || m_frame.size == 0)
        return 0;
    // With 1000000 bytes of audio and frames of 417 bytes from position 0 this gives 2398; the
    // remainder is dropped.
    const qint64 frames = (audioSize() - m_frame.position) / m_frame.size;
    return qint32(
        qBound(qint64(std::numeric_limits<qint32>::min()), frames, qint64(std::numeric_limits<qint32>::max())));
}

double MpegAudioFile::duration() const
{
    if (!m_frame.found)
        return 0;
    // An "Info" header counts here as well, although bitRate() passes over it: its frame count is
    // usable even where the rate is constant.
    if (m_vbr.present && m_vbr.frameCount > 0 && sampleRate() > 0)
        return double(frameCoefficient(m_frame)) * m_vbr.frameCount * 8.0 / sampleRate();
    const quint16 tableRate = tableBitRate(m_frame);
    // Guards the division below; the table gives 0 for indexes without a rate.
    if (tableRate == 0)
        return 0;
    return double(audioSize() - m_frame.position) / tableRate / 1000.0 * 8.0;
}

bool MpegAudioFile::isValid() const
{
    const quint16 rate = bitRate();
    // 8 and 448 are the lowest and highest nonzero rates in the bit rate tables. A rate averaged
    // from a VBR header can fall outside them and makes the file invalid.
    return m_frame.found && rate >= 8 && rate <= 448 && duration() >= 0.1;
}

quint8 MpegAudioFile::encoderId() const
{
    if (!m_frame.found)
        return 0;
    if (m_vbr.present) {
        const QByteArray &text = m_vbr.encoderText;
        quint8 id = 0;
        if (text.startsWith("LAME"))
            id = 3;
        if (text.startsWith("GOGO") || text.startsWith("MPGE"))
            id = 5;
        // Known encoder words have been handled above, so this gives 1 to a Xing or Info header
        // whose text is empty or unknown.
        if ((m_vbr.kind == "Xing" || m_vbr.kind == "Info") && !text.startsWith("LAME") && !text.startsWith("GOGO")
            && !text.startsWith("MPGE"))
            id = 1;
        if (m_vbr.kind == "VBRI")
            id = 2;
        return id;
    }
    const MpegFrame &f = m_frame;
    // Starts from 2 and lets later matches replace earlier ones. A 128 kbit/s stereo Layer III
    // frame with the original and CRC bits set goes from 2 to 3 to 4, and stays there if its side
    // info is not empty and no text was found at the end.
    quint8 id = 2;
    if (f.original && f.crcProtected)
        id = 3;
    if (tableBitRate(f) <= 160 && f.modeIndex == 0)
        id = 4;
    if (f.copyrighted && f.original && !f.crcProtected)
        id = 1;
    if (f.sideInfoEmpty && f.original)
        id = 1;
    if (f.layerIndex == 2)
        id = 7;
    if (f.modeIndex == 2 && f.crcProtected)
        id = 6;
    if (m_endEncoderText.startsWith("LAME"))
        id = 3;
    if (m_endEncoderText.startsWith("GOGO"))
        id = 5;
    return id;
}

QString MpegAudioFile::encoderText() const
{
    const quint8 id = encoderId();
    const QString word = mpegEncoderName(id);
    QByteArray source = m_vbr.encoderText;
    // readWith fills this text only when no VBR header is present, so the two sources do not
    // compete.
    if (!m_endEncoderText.isEmpty())
        source = m_endEncoderText;
    const auto digit = [&source](int i) { return source.at(i) >= '0' && source.at(i) <= '9'; };
    if (id == 3 && source.size() >= 8 && digit(4) && source.at(5) == '.' && digit(6) && digit(7))
        return word + QLatin1Char(' ') + QString::fromLatin1(source.mid(4, 4));
    return word;
}

} // namespace kolvane::tags
