#pragma once

#include "fieldtable.h"
#include "filesource.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

namespace kolvane::tags {

// The values of the Vorbis identification header (the stream's first packet).
struct VorbisIdentification {
    static constexpr qint64 kSize = 30;

    quint32 vorbisVersion = 0;
    quint8 channels = 0;
    quint32 sampleRate = 0;
    qint32 bitrateMaximum = 0;
    qint32 bitrateNominal = 0;
    qint32 bitrateMinimum = 0;
    quint8 blockSizes = 0; // two exponents of 2, low nibble first

    // The header in `packet` (packet type 1 and "vorbis"), or false.
    bool parse(const QByteArray &packet);
};

// Reads the stream values and comments of an Ogg Vorbis file (".ogg") and writes changed
// comments back. Packets are gathered across pages, so a comment header spread over several
// pages (as with embedded cover art) reads whole. A write lays the comment and setup headers
// out over as many pages as they need, renumbers the later pages when their count changes, and
// carries every comment the program does not read into the new comment header.
class OggVorbisFile
{
public:
    // The comment names read, in the order new comments are written.
    enum class Field { Title, Artist, Album, TrackNumber, Date, Genre, Comment, Performer, Description };
    static constexpr int kFieldCount = 9;
    static QByteArray fieldName(Field field);

    // Clears the object and reads the file. True when the first page and the identification
    // header were read (the comments may be missing).
    bool readFile(const QString &path);
    bool readFrom(FileSource &source);
    // Rewrites the comment header from the fields through a temporary file and an atomic rename;
    // the file is unchanged when this fails.
    bool writeFile(const QString &path);
    QString errorString() const { return m_error; }
    void clear();

    qint64 fileLength() const { return m_fileLength; }
    quint8 channels() const { return m_ident.channels; }
    quint32 sampleRate() const { return m_ident.sampleRate; }
    // The nominal bit rate / 1000, rounded (0 when the header states none).
    quint16 nominalBitRate() const;
    // Total samples: the granule position of the stream's last page.
    qint64 samples() const { return m_samples; }
    qint64 id3v2Size() const { return m_id3v2Size; }
    const VorbisIdentification &identification() const { return m_ident; }

    QString title() const { return m_title; }
    // ARTIST, or PERFORMER when ARTIST is empty.
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    quint16 track() const { return m_track; }
    QString date() const { return m_date; }
    QString genre() const { return m_genre; }
    // COMMENT, or DESCRIPTION when COMMENT is empty.
    QString comment() const { return m_comment; }
    QString vendor() const { return m_vendor; }
    // Every comment of the file, decoded: name as stored and value.
    const QList<QPair<QString, QString>> &comments() const { return m_comments; }

    // The fields the comments give tag holds as a whole (the others empty) (title, artist, album, comment, track, genre), and the fields of `mask` set from `fields`.
    TagFields fields() const;
    void setFields(const TagFields &fields, FieldMask mask);

    void setTitle(const QString &v) { m_title = v; }
    void setArtist(const QString &v) { m_artist = v; }
    void setAlbum(const QString &v) { m_album = v; }
    void setTrack(quint16 v) { m_track = v; }
    void setDate(const QString &v) { m_date = v; }
    void setGenre(const QString &v) { m_genre = v; }
    void setComment(const QString &v) { m_comment = v; }

    double duration() const;
    // The average bit rate in kbit/s over the whole stream.
    int bitRate() const;
    bool isValid() const;

private:
    qint64 m_fileLength = 0;
    qint64 m_id3v2Size = 0;
    qint64 m_samples = 0;
    VorbisIdentification m_ident;
    QString m_title, m_artist, m_album, m_date, m_genre, m_comment, m_vendor;
    quint16 m_track = 0;
    QList<QPair<QString, QString>> m_comments;
    QString m_error;
};

QString oggChannelName(int channels);

} // namespace kolvane::tags
