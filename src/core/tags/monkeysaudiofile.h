#pragma once

#include "apetag.h"
#include "filesource.h"
#include "id3v1tag.h"
#include "id3v2tag.h"

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

// The stream values of a Monkey's Audio file, from either header layout. Files of encoder
// versions before 3.98 have one 40-byte header; later ones have a descriptor followed by a header
// that states blocks per frame and bits per sample itself.
struct MonkeyHeader {
    static constexpr int kFirstDescriptorVersion = 3980;
    static constexpr qint64 kOldHeaderSize = 40;
    static constexpr qint64 kDescriptorSize = 52;
    static constexpr qint64 kNewHeaderSize = 24;

    // Format flags.
    static constexpr quint16 kFlag8Bit = 1;
    static constexpr quint16 kFlagPeakLevel = 4;
    static constexpr quint16 kFlag24Bit = 8;
    static constexpr quint16 kFlagSeekElements = 16;

    QByteArray headerId;       // "MAC "
    quint16 versionNumber = 0; // encoder version x 1000
    quint16 compressionLevel = 0;
    quint16 formatFlags = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 wavHeaderBytes = 0;
    quint32 wavTerminatingBytes = 0;
    quint32 totalFrames = 0;
    quint32 finalFrameBlocks = 0;
    quint32 peakLevel = 0;    // old layout with the peak-level flag only
    quint32 seekElements = 0; // old layout with the seek-elements flag only
    // Stated by the header of the descriptor layout; 0 for the old layout.
    quint32 blocksPerFrame = 0;
    quint16 bitsPerSample = 0;

    bool hasDescriptor() const { return versionNumber >= kFirstDescriptorVersion; }
    // Reads the header at `offset` (behind an ID3v2 tag, or 0); false when the bytes there are
    // too few. A header that does not begin with "MAC " reads as it is; validity is the reader's.
    bool readFrom(FileSource &source, qint64 offset);
};

// Reads the header of a Monkey's Audio file (".ape", ".mac") behind an optional ID3v2 tag,
// computes its playing time, and reads the file's three possible tags (ID3v1, ID3v2, APE).
// Writes nothing.
class MonkeysAudioFile
{
public:
    // Clears the object and reads the tags and the header. False, with the object empty, when
    // the file cannot be read (also when one of the tag readers cannot read it); a file whose
    // header is missing or unknown reads with isValid() false.
    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    void clear();

    qint64 fileLength() const { return m_fileLength; }
    const MonkeyHeader &header() const { return m_header; }
    const Id3v1Tag &id3v1() const { return m_id3v1; }
    const Id3v2Tag &id3v2() const { return m_id3v2; }
    const ApeTag &apeTag() const { return m_apeTag; }
    // Size of the ID3v2 tag in front of the header, 0 when there is none.
    qint64 id3v2Size() const { return m_id3v2.tagSize(); }

    // "MAC ", a sample rate and channels.
    bool isValid() const;
    quint8 bitsPerSample() const;
    int blocksPerFrame() const;
    qint64 sampleCount() const;
    double duration() const;

private:
    qint64 m_fileLength = 0;
    MonkeyHeader m_header;
    Id3v1Tag m_id3v1;
    Id3v2Tag m_id3v2;
    ApeTag m_apeTag;
};

// Bits per sample as the format flags of the old header state them: 24, 8 or else 16.
quint8 monkeyBitsFromFlags(quint16 formatFlags);
// The peak level as a percentage of full scale (0 unless the peak-level flag is set).
double peakLevelPercent(quint16 formatFlags, quint32 peakLevel);
// Display texts of header values; empty for values not listed (and for version 0).
QString monkeyChannelName(int channels);
QString monkeyVersionText(int versionNumber);

} // namespace kolvane::tags
