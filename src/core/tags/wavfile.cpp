/*
 * Walks the chunks of a RIFF/WAVE file and gathers the audio format, the extent of the sample data
 * and the two kinds of tags, an INFO list and an ID3v2 chunk. Reading fills a separate object that
 * replaces this one only once a usable format was found, so a true result alone doesn't mean the
 * file is valid. The tag and duration methods then work on the stored values without touching the
 * file.
 */
#include "wavfile.h"

#include "byteorder.h"

namespace kolvane::tags {

namespace {

constexpr qint64 kPlainFormatSize = 16;
constexpr qint64 kExtensibleFormatSize = 40;
constexpr qint64 kMaxInfoSize = 1 << 20; // an INFO list holds a few short texts

bool isId3v2ChunkId(const QByteArray &id)
{
    return id == "id3 " || id == "ID3 ";
}

} // namespace

bool WavFile::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    return readFrom(source);
}

bool WavFile::readFrom(FileSource &source)
{
    clear();
    const qint64 realSize = source.size();
    const QByteArray riff = source.readAt(0, 12);
    // A file too short for the header is no read error: the result only tells whether the source
    // is open, and the object stays cleared.
    if (riff.size() < 12)
        return source.isOpen();
    if (!riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return true;
    const quint32 riffSize = le32(riff, 4);
    // The stored size leaves out the 8 bytes of id and size, so 36 stands for a file of 44 bytes.
    // A size of 0, or one past the real end, gives way to the real size.
    const qint64 fileSize = (riffSize == 0 || qint64(riffSize) + 8 > realSize) ? realSize : qint64(riffSize) + 8;

    WavFile found;
    bool haveFormat = false;
    bool haveData = false;
    qint64 pos = 12;
    // A chunk needs 8 bytes for its id and size; the chunk limit bounds the work on a damaged
    // file.
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize; ++n) {
        const QByteArray head = source.readAt(pos, 8);
        if (head.size() < 8)
            break;
        const RiffChunk chunk{head.left(4), pos + 8, le32(head, 4)};
        found.m_chunks.append(chunk);
        // Measured to the real end of the file, not to the end the RIFF header states.
        const qint64 available = realSize - chunk.dataOffset;
        if (chunk.id == "fmt " && !haveFormat && chunk.size >= kPlainFormatSize && chunk.size <= available) {
            const QByteArray fmt = source.readAt(chunk.dataOffset, qMin<qint64>(chunk.size, kExtensibleFormatSize));
            found.m_formatTag = le16(fmt, 0);
            found.m_channels = quint8(le16(fmt, 2));
            found.m_sampleRate = le32(fmt, 4);
            found.m_bytesPerSecond = le32(fmt, 8);
            found.m_blockAlign = le16(fmt, 12);
            found.m_bitsPerSample = quint8(le16(fmt, 14));
            // Checked on the full 16 bits, since 257 would narrow to 1 and pass as mono.
            if (le16(fmt, 2) > 0xFF)
                found.m_channels = 0; // no wrap into a plausible count
            if (found.m_formatTag == kFormatExtensible && fmt.size() >= kExtensibleFormatSize) {
                // cbSize, valid bits, channel mask, then the sub-format GUID led by the format code.
                found.m_extensible = true;
                // The code sits at 24: 16 plain bytes, then 2 + 2 + 4. It replaces the extensible
                // tag, so the later checks see the actual format.
                found.m_formatTag = le16(fmt, 24);
            }
            haveFormat = true;
        } else if (chunk.id == "fact" && chunk.size >= 4 && available >= 4 && found.m_sampleNumber == 0) {
            found.m_sampleNumber = le32(source.readAt(chunk.dataOffset, 4), 0);
        } else if (chunk.id == "LIST" && found.m_infoChunk < 0 && chunk.size >= 4 && chunk.size <= available
                   && chunk.size <= kMaxInfoSize && source.readAt(chunk.dataOffset, 4) == "INFO") {
            found.m_info.parse(source.readAt(chunk.dataOffset, chunk.size));
            found.m_infoChunk = found.m_chunks.size() - 1;
        } else if (isId3v2ChunkId(chunk.id) && found.m_id3v2Chunk < 0) {
            // Unlike an INFO list, which is skipped when it claims more than the file holds, this
            // chunk is read as far as the file goes.
            found.m_id3v2.readFrom(source, chunk.dataOffset, qMin<qint64>(chunk.size, qMax<qint64>(0, available)));
            found.m_id3v2Chunk = found.m_chunks.size() - 1;
        } else if (chunk.id == "data" && !haveData) {
            found.m_headerSize = chunk.dataOffset;
            // A data chunk that claims more than the file holds counts only the bytes present,
            // which keeps the duration realistic.
            found.m_dataSize = qMin<qint64>(chunk.size, qMax<qint64>(0, available));
            haveData = true;
        }
        pos = chunk.next();
    }
    // True when the walk ended because no further chunk header fits. It stays false when the chunk
    // limit or a short read stopped it earlier.
    found.m_chunkListWhole = pos + 8 > fileSize;
    if (!haveFormat || (found.m_channels != 1 && found.m_channels != 2))
        return true;
    found.m_valid = true;
    found.m_fileSize = fileSize;
    // Without a data chunk the whole file counts as header and the duration comes out as 0.
    if (!haveData) {
        found.m_headerSize = fileSize;
        found.m_dataSize = 0;
    }
    *this = found;
    return true;
}

// The ID3v2 tag has priority, and the INFO list fills its gaps field by field, so the result may
// mix both.
Id3v2Fields WavFile::tagFields() const
{
    const Id3v2Fields info = m_info.fields();
    Id3v2Fields f = m_id3v2.id3v2Fields();
    for (QString Id3v2Fields::*field :
         {&Id3v2Fields::title, &Id3v2Fields::artist, &Id3v2Fields::album, &Id3v2Fields::year, &Id3v2Fields::genre,
          &Id3v2Fields::comment, &Id3v2Fields::composer, &Id3v2Fields::encoder, &Id3v2Fields::copyright,
          &Id3v2Fields::language, &Id3v2Fields::link}) {
        if ((f.*field).isEmpty())
            f.*field = info.*field;
    }
    // Number and text move together, so a number from one tag never stands beside a text from the
    // other.
    if (f.track == 0 && f.trackText.isEmpty()) {
        f.track = info.track;
        f.trackText = info.trackText;
    }
    return f;
}

bool WavFile::uncompressed() const
{
    return m_formatTag == kFormatPcm || m_formatTag == kFormatFloat;
}

bool WavFile::sampleNumberPlausible() const
{
    if (m_sampleNumber <= 0 || m_sampleRate == 0 || m_dataSize <= 0)
        return false;
    // Lengths up to a factor of 2 apart agree: 10 s by count passes with 5 to 20 s by bytes.
    if (m_bytesPerSecond > 0) {
        // The header's average byte rate and the count must tell about the same length.
        const double byCount = double(m_sampleNumber) / m_sampleRate;
        const double byBytes = double(m_dataSize) / m_bytesPerSecond;
        return byCount <= 2 * byBytes && byBytes <= 2 * byCount;
    }
    // No codec spends less than half a bit, or more than eight bytes a channel, on a sample.
    const qint64 channels = qMax<qint64>(1, m_channels);
    // Half a bit a sample makes 16 samples a byte. For 1000 bytes of mono, counts from 125 to
    // 16000 pass.
    return m_sampleNumber <= m_dataSize * 16 && m_sampleNumber * 8 * channels >= m_dataSize;
}

double WavFile::duration() const
{
    if (!m_valid)
        return 0;
    // The integer division drops an incomplete last block: 176402 bytes in blocks of 4 at 44100 Hz
    // give exactly 1 second.
    if (uncompressed() && m_blockAlign > 0 && m_sampleRate > 0)
        return double(m_dataSize / m_blockAlign) / m_sampleRate;
    // For compressed data the block size says nothing about samples, so a believable sample count
    // comes first and the average byte rate is the fallback.
    if (!uncompressed() && sampleNumberPlausible())
        return double(m_sampleNumber) / m_sampleRate;
    if (m_bytesPerSecond > 0)
        return double(m_dataSize) / m_bytesPerSecond;
    return 0;
}

QString wavFormatName(int formatTag)
{
    switch (formatTag) {
    case 1:
        return QStringLiteral("Windows PCM");
    case 2:
        return QStringLiteral("Microsoft ADPCM");
    case 6:
        return QStringLiteral("A-LAW");
    case 7:
        return QStringLiteral("MU-LAW");
    case 17:
        return QStringLiteral("DVI/IMA ADPCM");
    case 85:
        return QStringLiteral("MPEG Layer III");
    // A code outside the table, such as 3, gives an empty string.
    default:
        return {};
    }
}

QString wavChannelName(int channels)
{
    switch (channels) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    // Only 0 is called unknown; other counts without a name give an empty string. A file that
    // readFrom accepts has 1 or 2 channels.
    default:
        return {};
    }
}

} // namespace kolvane::tags
