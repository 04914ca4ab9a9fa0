#pragma once

#include "fieldtable.h"
#include "filesource.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kolvane::tags {

// The STREAMINFO block: the stream's fixed facts.
struct FlacStreamInfo {
    static constexpr qint64 kSize = 34;

    quint16 minBlockSize = 0;
    quint16 maxBlockSize = 0;
    quint32 minFrameSize = 0; // 0 = unknown
    quint32 maxFrameSize = 0;
    quint32 sampleRate = 0;
    quint8 channels = 0;
    quint8 bitsPerSample = 0;
    quint64 totalSamples = 0; // per channel; 0 = unknown
    QByteArray md5;           // 16 bytes, all zero when the encoder stored none

    // The 34 bytes of a STREAMINFO block body, or false.
    bool parse(const QByteArray &body);
    bool hasMd5() const;
};

// The values a FLAC file's tag gives: the twelve common fields and the three every new tag kind
// holds besides them.
struct FlacTagValues {
    TagFields fields;
    QString albumArtist;
    int disc = 0;
    int compilation = 0; // 0 or 1

    bool isEmpty() const { return *this == FlacTagValues(); }
    bool operator==(const FlacTagValues &) const = default;
};

// Reads the stream values and tags of a FLAC file (".flac") and writes changed fields into its
// Vorbis comment block.
//
// The tag in effect is the first present of: the first VORBIS_COMMENT block, an ID3v2 tag in
// front of "fLaC", an ID3v1 tag at the end; a tag holding none of the fields counts as absent
// (libFLAC always writes a comment block, often holding only its vendor string). Later
// VORBIS_COMMENT blocks, PICTURE, SEEKTABLE, CUESHEET, APPLICATION and unknown blocks are never
// read into fields and are kept byte for byte by a write, as are the ID3 tags around the stream.
class FlacFile
{
public:
    enum BlockType : quint8 {
        StreamInfo = 0,
        Padding = 1,
        Application = 2,
        SeekTable = 3,
        VorbisComment = 4,
        CueSheet = 5,
        Picture = 6,
        InvalidBlock = 127
    };
    // A metadata block: its type, where its 4-byte header begins and the length of its body.
    struct Block {
        quint8 type = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool last = false;
        qint64 end() const { return offset + 4 + length; }
    };
    enum class TagSource { None, VorbisComment, Id3v2, Id3v1 };

    // The padding a rebuild leaves after the metadata, so that the next edits fit in place.
    static constexpr qint64 kRebuildPadding = 4096;

    // Clears the object and reads the file. True when "fLaC" (after an ID3v2 tag, if any) and a
    // whole STREAMINFO block were read and every block header lies inside the file.
    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    // Writes the comment values (commentValues()) into the first Vorbis comment block: in place
    // when the new block fits into the old one and a PADDING block right after it, otherwise by
    // rebuilding the file through a temporary file and an atomic rename with kRebuildPadding
    // bytes of padding. The audio frames and every other block are kept; the file is unchanged
    // when this fails.
    bool writeFile(const QString &path);
    QString errorString() const { return m_error; }
    void clear();

    const FlacStreamInfo &streamInfo() const { return m_info; }
    quint32 sampleRate() const { return m_info.sampleRate; }
    quint8 channels() const { return m_info.channels; }
    quint8 bitsPerSample() const { return m_info.bitsPerSample; }
    qint64 samples() const { return qint64(m_info.totalSamples); }
    double duration() const;
    // Bytes of the audio frames: the file without its metadata and tags.
    qint64 audioLength() const { return m_audioEnd - m_audioStart; }
    qint64 audioStart() const { return m_audioStart; }
    // Average bit rate in kbit/s over the audio frames, rounded; 0 when the length is unknown.
    int bitRate() const;
    qint64 fileLength() const { return m_fileLength; }
    qint64 id3v2Size() const { return m_id3v2Size; }
    bool hasId3v1() const { return m_hasId3v1; }
    const QList<Block> &blocks() const { return m_blocks; }

    // Whether the file has a VORBIS_COMMENT block, and its vendor string and entries (decoded
    // "NAME", "value"; an entry without "=" has an empty value).
    bool hasVorbisComment() const { return m_hasComment; }
    QString vendor() const { return m_vendor; }
    const QList<QPair<QString, QString>> &comments() const { return m_comments; }

    // Which tag gives fields() and what it holds, as read.
    TagSource tagSource() const { return m_source; }
    const FlacTagValues &tagValues() const { return m_tagValues; }
    TagFields fields() const { return m_tagValues.fields; }

    // What writeFile puts into the Vorbis comment block: the block's values as read, changed by
    // the setters.
    const FlacTagValues &commentValues() const { return m_values; }
    void setFields(const TagFields &fields, FieldMask mask);
    void setAlbumArtist(const QString &v) { m_values.albumArtist = v; }
    void setDisc(int v) { m_values.disc = v; }
    void setCompilation(int v) { m_values.compilation = v != 0 ? 1 : 0; }

private:
    qint64 m_fileLength = 0;
    qint64 m_id3v2Size = 0;
    qint64 m_audioStart = 0;
    qint64 m_audioEnd = 0;
    bool m_hasId3v1 = false;
    FlacStreamInfo m_info;
    QList<Block> m_blocks;
    bool m_hasComment = false;
    QString m_vendor;
    QList<QPair<QString, QString>> m_comments;
    TagSource m_source = TagSource::None;
    FlacTagValues m_tagValues;
    FlacTagValues m_read;   // the comment block's values as read
    FlacTagValues m_values; // the values to write
    QString m_error;
};

} // namespace kolvane::tags
