#pragma once

#include "fieldtable.h"

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

class FileSource;

// The ID3v1 tag: a fixed 128-byte record at the very end of an MPEG audio or Monkey's Audio
// file, in version 1.0 (30-byte comment) or 1.1 (28-byte comment, a zero byte and a track).
//
// Texts are Unicode; the tag stores ISO-8859-1 bytes, so a character it cannot hold is written
// as "?". Use: construct, readFile (or readFrom an open file), inspect; or set the fields and
// writeFile. After a successful read every getter describes the file's tag (all empty when
// present() is false).
class Id3v1Tag
{
public:
    static constexpr int kSize = 128;

    Id3v1Tag() = default;

    // Clears the object, then reads the tag. False only when the file cannot be opened;
    // a file without a tag (or shorter than 128 bytes) gives true with present() false.
    bool readFile(const QString &path);
    // The same over a file that is already open (shared with the other readers of the file).
    bool readFrom(FileSource &source);
    // Decodes one 128-byte record; a record that does not begin with "TAG" leaves the object empty.
    void parse(const QByteArray &record);

    // Writes the fields as the file's tag, replacing a tag already there (the file grows by
    // 128 bytes only when it had none). False when the file cannot be opened or written.
    bool writeFile(const QString &path, QString *error = nullptr) const;
    // Removes an existing tag; a file without one is left alone and the result is true.
    static bool removeFromFile(const QString &path, QString *error = nullptr);
    // The 128 bytes writeFile stores.
    QByteArray render() const;

    void clear();

    bool present() const { return m_present; }
    // 1 = ID3v1.0, 2 = ID3v1.1.
    quint8 tagVersion() const { return m_version; }
    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    QString year() const { return m_year; }
    QString comment() const { return m_comment; }
    quint8 track() const { return m_track; }      // 0 = none
    quint8 genreIndex() const { return m_genre; } // 255 = none
    // The genre table's name for genreIndex(), empty for 148 and above.
    QString genreName() const;

    // The fields this tag holds as a whole (the others empty; a genre outside the genre list is left as it is), and the fields of `mask` set from `fields`.
    TagFields fields() const;
    void setFields(const TagFields &fields, FieldMask mask);

    // Text setters trim characters with codes of 0x20 or less on the right, then keep the first
    // 30 characters (the year: 4).
    void setTitle(const QString &v);
    void setArtist(const QString &v);
    void setAlbum(const QString &v);
    void setYear(const QString &v);
    void setComment(const QString &v);
    void setTrack(quint8 v) { m_track = v; }
    void setGenreIndex(quint8 v) { m_genre = v; }

private:
    bool m_present = false;
    quint8 m_version = 1;
    QString m_title, m_artist, m_album, m_year, m_comment;
    quint8 m_track = 0;
    quint8 m_genre = 255;
};

} // namespace kolvane::tags
