#pragma once

#include "id3v1.h"
#include "id3v2.h"
#include "id3v2frame.h"
#include "mpegframe.h"

#include <QString>

namespace kolvane::tags {

class FileSource;

// Analysis of an MPEG audio file (MPEG 1, 2 and 2.5; layers I, II and III) without decoding:
// the first confirmed frame header, a Xing/Info or VBRI header in that frame, the bit rate,
// frame count, duration and a guess of the encoder. The file's ID3v2 tag tells where the audio
// begins and its ID3v1 tag where it ends; both are read through the same open file.
//
// Use: construct, ReadFile (or ReadFrom an open file), then IsValid; the stream properties mean
// something only when IsValid is true. ReadFile returns false when the file cannot be opened,
// is shorter than 10 bytes or a block cannot be read; a file without a confirmed frame gives
// true, IsValid false and an empty object (its tags cleared as well).
class TMPEGaudio
{
public:
    TMPEGaudio() { Clear(); }

    bool ReadFile(const QString &path);
    bool ReadFrom(FileSource &source);
    // The same over a whole file held in memory.
    bool ReadBytes(const QByteArray &file);

    void Clear();

    // A frame was found, 8 <= BitRate() <= 448 and Duration() >= 0.1 s.
    bool IsValid() const;

    // kbit/s: from a Xing or VBRI header that counts frames, else the first frame's table rate.
    quint16 BitRate() const;
    quint16 SampleRate() const;   // Hz
    qint32 FrameCount() const;
    double Duration() const;      // seconds
    quint8 Version() const { return m_frame.VersionIndex; }
    quint8 Layer() const { return m_frame.LayerIndex; }
    quint8 ChannelMode() const { return m_frame.ModeIndex; }
    quint8 Emphasis() const { return m_frame.EmphasisIndex; }
    bool CrcProtected() const { return m_frame.CrcProtected; }
    bool Copyrighted() const { return m_frame.Copyrighted; }
    bool Original() const { return m_frame.Original; }
    quint8 EncoderId() const;     // index into MpegEncoderName
    QString EncoderText() const;  // the encoder's word, with a LAME version where one is known

    qint64 FileLength() const { return m_fileLength; }
    QByteArray EndEncoderText() const { return m_endEncoderText; }
    const VBRData &Vbr() const { return m_vbr; }
    const MpegFrame &Frame() const { return m_frame; }
    const TID3v1 &Id3v1() const { return m_id3v1; }
    const TID3v2 &Id3v2() const { return m_id3v2; }

private:
    bool readWith(const ByteFetch &fetch, qint64 fileSize, const std::function<bool()> &readTags);
    qint64 audioSize() const;

    qint64 m_fileLength = 0;
    QByteArray m_endEncoderText;
    VBRData m_vbr;
    MpegFrame m_frame;
    TID3v1 m_id3v1;
    TID3v2 m_id3v2;
};

} // namespace kolvane::tags
