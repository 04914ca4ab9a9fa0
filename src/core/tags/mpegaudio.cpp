/*
 * Finds the first MPEG audio frame of a file and works out bit rate, frame count, duration and a
 * likely encoder from it. The three public read methods meet in readWith and differ in how bytes
 * are fetched and tags are read. Tags come first, as the ID3v2 size gives the start of the audio
 * and the ID3v1 tag its end. The getters compute from the stored frame and VBR header on each
 * call, so they follow whatever the last read left behind.
 */
#include "mpegaudio.h"

#include "filesource.h"

#include <cmath>
#include <limits>

namespace kolvane::tags {

void TMPEGaudio::Clear()
{
    m_fileLength = 0;
    m_endEncoderText.clear();
    m_vbr = VBRData();
    m_frame = MpegFrame();
    m_id3v1.Clear();
    m_id3v2.Clear();
}

bool TMPEGaudio::ReadFile(const QString &path)
{
    Clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return ReadFrom(source);
}

bool TMPEGaudio::ReadFrom(FileSource &source)
{
    const auto fetch = [&source](qint64 offset, qint64 length) { return source.readAt(offset, length); };
    // A size of -1 stands for a source that is not open; readWith then fails before it calls the
    // tag reader.
    return readWith(fetch, source.isOpen() ? source.size() : -1, [this, &source] {
        // Only the ID3v2 result decides about failure, since the audio start depends on it; the
        // result of the ID3v1 read is not looked at.
        const bool ok = m_id3v2.ReadFrom(source);
        m_id3v1.ReadFrom(source);
        return ok;
    });
}

bool TMPEGaudio::ReadBytes(const QByteArray &file)
{
    const auto fetch = [&file](qint64 offset, qint64 length) {
        // An offset outside the data gives an empty array and a range past the end is shortened,
        // so readWith can tell from the size how much was there.
        return offset >= 0 && offset <= file.size() ? file.mid(offset, length) : QByteArray();
    };
    return readWith(fetch, file.size(), [this, &file] {
        const bool ok = m_id3v2.ReadBytes(file, file.size());
        m_id3v1.Parse(file.size() >= TID3v1::kSize ? file.right(TID3v1::kSize) : QByteArray());
        return ok;
    });
}

// False means that the input could not be read. Input without a frame is a successful read that
// leaves the object empty.
bool TMPEGaudio::readWith(const ByteFetch &fetch, qint64 fileSize, const std::function<bool()> &readTags)
{
    Clear();
    if (fileSize < 0 || !readTags()) {
        Clear();
        return false;
    }
    m_fileLength = fileSize;
    const qint64 audioStart = m_id3v2.TagSize();

    const auto search = [&](qint64 offset) {
        QByteArray block = fetch(offset, kMpegBlockSize);
        const qsizetype valid = block.size();
        block.resize(kMpegBlockSize, '\0'); // the part no read filled is zeros, never data
        FindFrame(block, valid, m_frame, m_vbr);
        return valid;
    };
    const qsizetype firstRead = search(audioStart);
    // A second place is tried only after a full first block; a shorter one already reached the end
    // of the data.
    if (!m_frame.Found && firstRead == kMpegBlockSize)
        search((m_fileLength - audioStart) / 2);

    // The text at the end is a substitute for the encoder text of a VBR header, so it is looked
    // for only without one.
    if (m_frame.Found && !m_vbr.Present) {
        // The last block before an ID3v1 tag; in a short file it begins at the start of the file.
        const qint64 end = m_fileLength - (m_id3v1.Present() ? TID3v1::kSize : 0);
        const qint64 start = qMax<qint64>(0, end - kMpegBlockSize);
        const QByteArray block = fetch(start, end - start);
        // The search goes back about five frames from the end: a frame of 417 bytes gives a limit
        // of 2085.
        m_endEncoderText = FindEndEncoderText(block, quint16(5 * m_frame.Size));
    }
    if (!m_frame.Found) {
        Clear();
        return true;
    }
    return true;
}

qint64 TMPEGaudio::audioSize() const
{
    return m_fileLength - m_id3v2.TagSize() - (m_id3v1.Present() ? TID3v1::kSize : 0);
}

quint16 TMPEGaudio::SampleRate() const
{
    return TableSampleRate(m_frame);
}

quint16 TMPEGaudio::BitRate() const
{
    // An "Info" header marks a constant bit rate: the frame's own rate is the stream's.
    if (m_vbr.Present && m_vbr.Kind != "Info" && m_vbr.FrameCount > 0 && SampleRate() > 0) {
        // Turns the frame length formula round: an average of 522 bytes without padding at 44100
        // Hz and coefficient 144 gives 522 * 44100 / 144 / 1000 = 159.9, rounded to 160.
        const double perFrame = double(m_vbr.ByteCount) / m_vbr.FrameCount - PaddingSize(m_frame);
        const double rate = std::nearbyint(perFrame * SampleRate() / FrameCoefficient(m_frame) / 1000.0);
        // The bound comes before the narrowing, so a negative byte count gives 0 and not a wrapped
        // value.
        return quint16(qBound(0.0, rate, 65535.0));
    }
    return TableBitRate(m_frame);
}

qint32 TMPEGaudio::FrameCount() const
{
    // The header's count is returned as it stands, even if it is 0; there is no fallback to the
    // size estimate.
    if (m_vbr.Present)
        return m_vbr.FrameCount;
    if (!m_frame.Found || m_frame.Size == 0)
        return 0;
    const qint64 frames = (audioSize() - m_frame.Position) / m_frame.Size;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), frames, qint64(std::numeric_limits<qint32>::max())));
}

double TMPEGaudio::Duration() const
{
    if (!m_frame.Found)
        return 0;
    // Coefficient times 8 is the number of samples in a frame: 144 * 8 = 1152, so 2500 frames at
    // 44100 Hz last about 65.3 s.
    if (m_vbr.Present && m_vbr.FrameCount > 0 && SampleRate() > 0)
        return double(FrameCoefficient(m_frame)) * m_vbr.FrameCount * 8.0 / SampleRate();
    const quint16 tableRate = TableBitRate(m_frame);
    if (tableRate == 0)
        return 0;
    // Bytes over kbit/s: 1600000 bytes at 128 kbit/s last 100 s.
    return double(audioSize() - m_frame.Position) / tableRate / 1000.0 * 8.0;
}

bool TMPEGaudio::IsValid() const
{
    const quint16 rate = BitRate();
    return m_frame.Found && rate >= 8 && rate <= 448 && Duration() >= 0.1;
}

quint8 TMPEGaudio::EncoderId() const
{
    if (!m_frame.Found)
        return 0;
    if (m_vbr.Present) {
        const QByteArray &text = m_vbr.EncoderText;
        quint8 id = 0;
        if (text.startsWith("LAME"))
            id = 3;
        if (text.startsWith("GOGO") || text.startsWith("MPGE"))
            id = 5;
        if ((m_vbr.Kind == "Xing" || m_vbr.Kind == "Info") && !text.startsWith("LAME") && !text.startsWith("GOGO")
            && !text.startsWith("MPGE"))
            id = 1;
        if (m_vbr.Kind == "VBRI")
            id = 2;
        return id;
    }
    // The tests below are not exclusive and the last match wins, so their order is part of the
    // result. Text found at the end of the audio overrides the guesses from header bits.
    const MpegFrame &f = m_frame;
    quint8 id = 2;
    if (f.Original && f.CrcProtected)
        id = 3;
    if (TableBitRate(f) <= 160 && f.ModeIndex == 0)
        id = 4;
    if (f.Copyrighted && f.Original && !f.CrcProtected)
        id = 1;
    if (f.SideInfoEmpty && f.Original)
        id = 1;
    if (f.LayerIndex == 2)
        id = 7;
    if (f.ModeIndex == 2 && f.CrcProtected)
        id = 6;
    if (m_endEncoderText.startsWith("LAME"))
        id = 3;
    if (m_endEncoderText.startsWith("GOGO"))
        id = 5;
    return id;
}

QString TMPEGaudio::EncoderText() const
{
    const quint8 id = EncoderId();
    const QString word = MpegEncoderName(id);
    QByteArray source = m_vbr.EncoderText;
    if (!m_endEncoderText.isEmpty())
        source = m_endEncoderText;
    const auto digit = [&source](int i) { return source.at(i) >= '0' && source.at(i) <= '9'; };
    // The size test must come first, because the digit tests index up to position 7. "LAME3.97"
    // passes and adds "3.97" to the word.
    if (id == 3 && source.size() >= 8 && digit(4) && source.at(5) == '.' && digit(6) && digit(7))
        return word + QLatin1Char(' ') + QString::fromLatin1(source.mid(4, 4));
    return word;
}

} // namespace kolvane::tags
