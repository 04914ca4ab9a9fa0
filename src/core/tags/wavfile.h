#pragma once

#include "filesource.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane::tags {

// One chunk of a RIFF file: its id, where its data begins and how long the chunk says it is.
struct RiffChunk {
    QByteArray id;         // 4 bytes
    qint64 dataOffset = 0; // file position of the chunk's data
    quint32 size = 0;      // the size field as stored

    // Position of the next chunk: chunks are padded to an even size.
    qint64 next() const { return dataOffset + qint64(size) + (size & 1); }
};

// Reads the RIFF/WAVE header of a ".wav" file by walking its chunk list: the format chunk, an
// optional fact chunk and the data chunk, any other chunk (LIST, ...) skipped. Writes nothing.
class WavFile
{
public:
    static constexpr quint16 kFormatPcm = 1;
    static constexpr quint16 kFormatFloat = 3;
    static constexpr quint16 kFormatExtensible = 0xFFFE;

    // Clears the object and reads. True when the file could be read, also when it is not a
    // valid WAV file (valid() tells).
    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    void clear() { *this = WavFile(); }

    // A RIFF/WAVE file with a format chunk of one or two channels.
    bool valid() const { return m_valid; }
    // The audio format code; for an extensible format chunk, the code of its sub-format.
    quint16 formatTag() const { return m_formatTag; }
    // Whether the format chunk is of the extensible kind (format code 0xFFFE).
    bool extensible() const { return m_extensible; }
    quint8 channels() const { return m_channels; }
    quint32 sampleRate() const { return m_sampleRate; }
    quint32 bytesPerSecond() const { return m_bytesPerSecond; }
    quint16 blockAlign() const { return m_blockAlign; }
    quint8 bitsPerSample() const { return m_bitsPerSample; }
    // The sample count of a fact chunk, 0 when there is none.
    qint64 sampleNumber() const { return m_sampleNumber; }
    // Bytes before the audio data: the position of the data chunk's data.
    qint64 headerSize() const { return m_headerSize; }
    // Bytes of audio data: the data chunk's size, limited to what the file holds.
    qint64 dataSize() const { return m_dataSize; }
    // The RIFF size + 8; the real file size when the RIFF size is 0 or larger than the file.
    qint64 fileSize() const { return m_fileSize; }
    // The chunks found, in file order.
    const QList<RiffChunk> &chunks() const { return m_chunks; }

    // Whether the samples are stored as they are (PCM or IEEE float, also inside an extensible
    // format chunk): their count follows from the data size alone.
    bool uncompressed() const;
    // Whether the fact chunk's sample count fits the data size; writers of uncompressed files
    // often leave garbage there.
    bool sampleNumberPlausible() const;

    // Seconds; 0 when not valid. Uncompressed: the whole blocks of the data chunk / sample rate
    // (a fact chunk is not consulted). Compressed: the fact chunk's sample count / sample rate
    // when the count is plausible, else the data size / bytes per second.
    double duration() const;

private:
    bool m_valid = false;
    quint16 m_formatTag = 0;
    bool m_extensible = false;
    quint8 m_channels = 0;
    quint32 m_sampleRate = 0;
    quint32 m_bytesPerSecond = 0;
    quint16 m_blockAlign = 0;
    quint8 m_bitsPerSample = 0;
    qint64 m_sampleNumber = 0;
    qint64 m_headerSize = 0;
    qint64 m_dataSize = 0;
    qint64 m_fileSize = 0;
    QList<RiffChunk> m_chunks;
};

// Display names of WAV header values; empty for values not listed.
QString wavFormatName(int formatTag);
QString wavChannelName(int channels);

} // namespace kolvane::tags
