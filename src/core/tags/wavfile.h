#pragma once

#include "filesource.h"
#include "id3v2tag.h"
#include "riffinfo.h"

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
// optional fact chunk, the data chunk and the tags (an INFO list, an ID3v2 tag in an "id3 " or
// "ID3 " chunk, as ffmpeg and tag editors write it), any other chunk skipped. writeTag writes the
// tag as an ID3v2 chunk.
class WavFile
{
public:
    static constexpr quint16 kFormatPcm = 1;
    static constexpr quint16 kFormatFloat = 3;
    static constexpr quint16 kFormatExtensible = 0xFFFE;
    static constexpr int kMaxChunks = 4096; // a list of more chunks than this is not a sound file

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

    // The INFO list of the first LIST chunk of type INFO, and the ID3v2 tag of the first "id3 " or
    // "ID3 " chunk; each present() tells whether the file has it.
    const RiffInfo &info() const { return m_info; }
    const Id3v2Tag &id3v2() const { return m_id3v2; }
    bool hasTag() const { return m_info.present() || m_id3v2.present(); }
    // The file's tag fields: each from the ID3v2 chunk, or from the INFO list where the ID3v2
    // field is empty (or the chunk is missing).
    Id3v2Fields tagFields() const;
    // The same as the program's fields.
    TagFields fields() const { return tagFieldsOf(tagFields()); }

    // Writes the fields of `tag` into the file's ID3v2 chunk as a tag (2.4 over a 2.4 tag, else 2.3)
    // that keeps every other frame of the old one (a file without the chunk gets one at the end of its
    // chunk list), and updates the entries its INFO list has for those fields. Every other chunk, the
    // audio data among them, is copied unchanged, and so are bytes after the RIFF chunk. The file is
    // rebuilt through a temporary file; on any failure it stays as it was and `error` says why.
    // Refused when the file is not a valid WAV file, a chunk runs past the end of the file, or the old
    // ID3v2 chunk holds no readable tag.
    static bool writeTag(const QString &path, const Id3v2Tag &tag, QString *error = nullptr);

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
    RiffInfo m_info;
    Id3v2Tag m_id3v2;
    qsizetype m_infoChunk = -1; // index in m_chunks of the chunk of the INFO list, -1 without one
    qsizetype m_id3v2Chunk = -1;
    bool m_chunkListWhole = false; // the walk reached the end of the RIFF chunk
};

// Display names of WAV header values; empty for values not listed.
QString wavFormatName(int formatTag);
QString wavChannelName(int channels);

} // namespace kolvane::tags
