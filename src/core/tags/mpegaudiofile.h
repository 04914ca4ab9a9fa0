#pragma once

#include "id3v1tag.h"
#include "id3v2frame.h"
#include "id3v2tag.h"
#include "mpegframe.h"

#include <QString>

namespace kolvane::tags {

class FileSource;

// Analysis of an MPEG audio file (MPEG 1, 2 and 2.5; layers I, II and III) without decoding:
// the first confirmed frame header, a Xing/Info or VBRI header in that frame, the bit rate,
// frame count, duration and a guess of the encoder. The file's ID3v2 tag (or tags) tell where the
// audio begins, its ID3v1 record and APE tag where it ends; all are read through the same open file.
//
// Use: construct, readFile (or readFrom an open file), then isValid; the stream properties mean
// something only when isValid is true. readFile returns false when the file cannot be opened,
// is shorter than 10 bytes or a block cannot be read; a file without a confirmed frame gives
// true, isValid false and an empty object (its tags cleared as well).
class MpegAudioFile
{
public:
    MpegAudioFile() { clear(); }

    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    // The same over a whole file held in memory.
    bool readBytes(const QByteArray &file);

    void clear();

    // A frame was found, 8 <= bitRate() <= 448 and duration() >= 0.1 s.
    bool isValid() const;

    // kbit/s: from a Xing or VBRI header that counts frames, else the first frame's table rate.
    quint16 bitRate() const;
    quint16 sampleRate() const; // Hz
    qint32 frameCount() const;
    double duration() const; // seconds
    quint8 version() const { return m_frame.versionIndex; }
    quint8 layer() const { return m_frame.layerIndex; }
    quint8 channelMode() const { return m_frame.modeIndex; }
    quint8 emphasis() const { return m_frame.emphasisIndex; }
    bool crcProtected() const { return m_frame.crcProtected; }
    bool copyrighted() const { return m_frame.copyrighted; }
    bool original() const { return m_frame.original; }
    quint8 encoderId() const;    // index into mpegEncoderName
    QString encoderText() const; // the encoder's word, with a LAME version where one is known

    qint64 fileLength() const { return m_fileLength; }
    // Where the search for the first frame begins: after every ID3v2 tag at the start of the file
    // (some writers leave two in a row; the first one is the file's tag).
    qint64 audioStart() const { return m_audioStart; }
    // Where the audio ends: before the ID3v1 record and APE tag at the end of the file. A stream
    // without a Xing/Info header gets its frame count and duration from the bytes in between.
    qint64 audioEnd() const { return m_audioEnd; }
    const VbrHeader &vbr() const { return m_vbr; }
    const MpegFrame &frame() const { return m_frame; }
    const Id3v1Tag &id3v1() const { return m_id3v1; }
    const Id3v2Tag &id3v2() const { return m_id3v2; }

private:
    bool readWith(const ByteFetch &fetch, qint64 fileSize, const std::function<bool()> &readTags);
    qint64 audioSize() const;

    qint64 m_fileLength = 0;
    qint64 m_audioStart = 0;
    qint64 m_audioEnd = 0;
    QByteArray m_endEncoderText;
    VbrHeader m_vbr;
    MpegFrame m_frame;
    Id3v1Tag m_id3v1;
    Id3v2Tag m_id3v2;
};

} // namespace kolvane::tags
