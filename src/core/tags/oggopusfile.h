#pragma once

#include "fieldtable.h"
#include "filesource.h"
#include "vorbiscommentfields.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kolvane::tags {

// The codec of an Ogg file's first stream, told from its first packet.
enum class OggCodec { NotOgg, Vorbis, Opus, Other };

struct OggCodecInfo {
    OggCodec codec = OggCodec::NotOgg;
    QString name; // "Vorbis", "Opus", "FLAC", "Speex", "Theora", ...; empty when not Ogg
};

// The codec of the stream whose first packet this is.
OggCodecInfo oggCodecOfPacket(const QByteArray &firstPacket);
// The codec of the file's first stream (an ID3v2 tag in front is passed over).
OggCodecInfo oggCodecOf(FileSource &source);

// The Opus identification header (the stream's first packet, "OpusHead").
struct OpusHead {
    static constexpr qint64 kMinSize = 19;

    quint8 version = 0;
    quint8 channels = 0;
    quint16 preSkip = 0;         // samples at 48 kHz to drop at the start
    quint32 inputSampleRate = 0; // as stored; 0 when the encoder did not say
    qint16 outputGain = 0;       // Q7.8 dB
    quint8 mappingFamily = 0;

    // The header in `packet`, or false (another packet, a version this reader does not know, or
    // a channel mapping table cut off).
    bool parse(const QByteArray &packet);
};

// Reads the stream values and comments of an Ogg Opus file and writes changed comments back.
// The comment header (OpusTags) is gathered across pages, so one spread over several pages reads
// whole. A write lays the new comment header out over as many pages as it needs, renumbers the
// later pages when their count changes, and keeps every comment the program does not change and
// whatever follows the comments in the packet; the audio pages' packets are copied unchanged.
class OggOpusFile
{
public:
    static constexpr quint32 kDecodeRate = 48000; // Opus always decodes at 48 kHz

    // Clears the object and reads the file. True when the first page holds an Opus
    // identification header (the comments may be missing).
    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    // Rewrites the comment header through a temporary file and an atomic rename, with every field
    // whose value differs from what the file's comments give rewritten (so read the file first:
    // a field left empty removes its comments); the file is unchanged when this fails.
    bool writeFile(const QString &path);
    QString errorString() const { return m_error; }
    void clear();

    const OpusHead &head() const { return m_head; }
    qint64 fileLength() const { return m_fileLength; }
    quint8 channels() const { return m_head.channels; }
    // The input sample rate of the identification header, 48000 when it says 0.
    quint32 sampleRate() const { return m_head.inputSampleRate ? m_head.inputSampleRate : kDecodeRate; }
    quint16 preSkip() const { return m_head.preSkip; }
    // The output gain in dB.
    double outputGainDb() const { return m_head.outputGain / 256.0; }
    // Samples per channel at 48 kHz: the last page's granule position less the pre-skip.
    qint64 samples() const { return m_samples; }
    double duration() const { return double(m_samples) / kDecodeRate; }
    // The bytes after the header pages.
    qint64 audioBytes() const { return m_audioBytes; }
    // The average bit rate in kbit/s over the audio bytes, rounded; 0 without a length.
    int bitRate() const;
    bool hasComments() const { return m_haveComments; }
    QString vendor() const { return m_vendor; }
    // Every comment, decoded: name as stored and value.
    QList<QPair<QString, QString>> comments() const;

    QString value(VorbisCommentFields::Name field) const { return m_fields.value(field); }
    void setValue(VorbisCommentFields::Name field, const QString &value) { m_fields.setValue(field, value); }
    TagFields fields() const { return m_fields.tagFields(); }
    void setFields(const TagFields &fields, FieldMask mask) { m_fields.setTagFields(fields, mask); }

private:
    qint64 m_fileLength = 0;
    qint64 m_samples = 0;
    qint64 m_audioBytes = 0;
    OpusHead m_head;
    bool m_haveComments = false;
    QString m_vendor;
    QList<QByteArray> m_entries;
    VorbisCommentFields m_fields;
    QString m_error;
};

} // namespace kolvane::tags
