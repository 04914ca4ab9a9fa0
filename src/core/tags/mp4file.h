#pragma once

#include "fieldtable.h"
#include "filesource.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane::tags {

// One box of an MP4 (ISO base media) file: where it starts, its header (8 bytes, or 16 with a
// 64-bit size) and its whole size. Offsets are relative to the buffer or file it was read from.
struct Mp4Atom {
    QByteArray type;
    qint64 offset = 0;
    qint64 headerSize = 8;
    qint64 size = 0;
    qint64 payload() const { return offset + headerSize; }
    qint64 end() const { return offset + size; }
};

// The children of the box content bytes[begin, end): false when a child's size is smaller than
// its header or runs past `end`, or has size 0 (which means "to the end of the file" only for
// an atom at the top level).
bool parseMp4Atoms(const QByteArray &bytes, qint64 begin, qint64 end, QList<Mp4Atom> &out);

// Reads the stream values of the first audio track and the iTunes metadata (moov/udta/meta/ilst)
// of an MP4 audio file (".m4a", ".mp4", ...) and writes changed fields back. The metadata items
// the program does not read (cover art, freeform items, unknown atoms) are kept byte for byte, as
// are the items of fields that were not changed. A write replaces ilst in place when it fits in
// the space of the neighbouring free atoms; otherwise moov is rebuilt through a temporary file,
// with every chunk offset behind it shifted by the change of its size.
class Mp4File
{
public:
    enum class Codec { Unknown, Aac, Alac, Other };

    // One ilst item: its key (the atom type, or "----:mean:name" for a freeform item) and the
    // whole atom as stored.
    struct Item {
        QByteArray key;
        QByteArray atom;
    };

    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    // Writes the fields changed since reading into the file read last (`path`); false, with
    // errorString(), and the file unchanged, when it cannot be written.
    bool writeFile(const QString &path);
    QString errorString() const { return m_error; }
    void clear();

    QByteArray majorBrand() const { return m_majorBrand; }
    bool moovBeforeMdat() const { return m_moovBeforeMdat; }
    bool isFragmented() const { return m_fragmented; }

    // The first audio track.
    bool hasAudioTrack() const { return m_haveAudio; }
    Codec codec() const { return m_codec; }
    // 1 AAC, 2 ALAC, 3 any other codec (0 without an audio track).
    int codecCode() const;
    // "AAC LC", "HE-AAC", "ALAC", or the sample entry's type.
    QString codecName() const { return m_codecName; }
    quint32 sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    // Bits per sample of a lossless codec; 0 for lossy ones.
    int bitsPerSample() const { return m_bits; }
    // Samples per channel, from the media header's duration.
    qint64 samples() const;
    double duration() const;
    // The bytes of the track's samples (or of the media data when the track has no sample sizes).
    qint64 audioBytes() const { return m_audioBytes; }
    // Audio bytes * 8 / length / 1000, rounded.
    int bitRate() const;
    QString encoder() const { return m_fields.encoder; }

    // Whether the file has an ilst with at least one item the program reads.
    bool hasTag() const;
    const QList<Item> &items() const { return m_items; }
    // Every text value of an item, joined by "; " (empty when the item is missing).
    QString itemText(const QByteArray &key) const;

    TagFields fields() const { return m_fields; }
    void setFields(const TagFields &fields, FieldMask mask);
    QString albumArtist() const { return m_albumArtist; }
    int disc() const { return m_disc; }
    bool compilation() const { return m_compilation; }
    void setAlbumArtist(const QString &v) { m_albumArtist = v; }
    void setDisc(int v) { m_disc = v; }
    void setCompilation(bool v) { m_compilation = v; }

private:
    bool readMoov(const QByteArray &moov);
    void readTrack(const QByteArray &moov, const Mp4Atom &trak);
    void readSampleEntry(const QByteArray &moov, const Mp4Atom &entry);
    void readItems(const QByteArray &moov, const Mp4Atom &ilst);
    void takeFieldsFromItems();
    QByteArray renderIlst() const;
    bool fail(const QString &text);

    qint64 m_fileLength = 0;
    QByteArray m_majorBrand;
    bool m_moovBeforeMdat = false;
    bool m_fragmented = false;
    qint64 m_mdatBytes = 0;

    bool m_haveAudio = false;
    Codec m_codec = Codec::Unknown;
    QString m_codecName;
    quint32 m_sampleRate = 0;
    int m_channels = 0;
    int m_bits = 0;
    quint32 m_timescale = 0;
    quint64 m_mediaDuration = 0;
    qint64 m_audioBytes = 0;

    QList<Item> m_items;
    bool m_haveIlst = false;
    TagFields m_fields, m_readFields;
    QString m_albumArtist, m_readAlbumArtist;
    int m_disc = 0, m_readDisc = 0;
    bool m_compilation = false, m_readCompilation = false;
    QString m_error;
};

} // namespace kolvane::tags
