#pragma once

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

class FileSource;

// The ID3v1 tag: a fixed 128-byte record at the very end of an MPEG audio or Monkey's Audio
// file, in version 1.0 (30-byte comment) or 1.1 (28-byte comment, a zero byte and a track).
//
// Texts are Unicode; the tag stores ISO-8859-1 bytes, so a character it cannot hold is written
// as "?". Use: construct, ReadFile (or ReadFrom an open file), inspect; or set the fields and
// WriteFile. After a successful read every getter describes the file's tag (all empty when
// Present() is false).
class TID3v1
{
public:
    static constexpr int kSize = 128;

    TID3v1() = default;

    // Clears the object, then reads the tag. False only when the file cannot be opened;
    // a file without a tag (or shorter than 128 bytes) gives true with Present() false.
    bool ReadFile(const QString &path);
    // The same over a file that is already open (shared with the other readers of the file).
    bool ReadFrom(FileSource &source);
    // Decodes one 128-byte record; a record that does not begin with "TAG" leaves the object empty.
    void Parse(const QByteArray &record);

    // Writes the fields as the file's tag, replacing a tag already there (the file grows by
    // 128 bytes only when it had none). False when the file cannot be opened or written.
    bool WriteFile(const QString &path, QString *error = nullptr) const;
    // Removes an existing tag; a file without one is left alone and the result is true.
    static bool RemoveFromFile(const QString &path, QString *error = nullptr);
    // The 128 bytes WriteFile stores.
    QByteArray Render() const;

    void Clear();

    bool Present() const { return m_present; }
    // 1 = ID3v1.0, 2 = ID3v1.1.
    quint8 TagVersion() const { return m_version; }
    QString Title() const { return m_title; }
    QString Artist() const { return m_artist; }
    QString Album() const { return m_album; }
    QString Year() const { return m_year; }
    QString Comment() const { return m_comment; }
    quint8 Track() const { return m_track; }   // 0 = none
    quint8 GenreIndex() const { return m_genre; } // 255 = none
    // The genre table's name for GenreIndex(), empty for 148 and above.
    QString GenreName() const;

    // Text setters trim characters with codes of 0x20 or less on the right, then keep the first
    // 30 characters (the year: 4).
    void SetTitle(const QString &v);
    void SetArtist(const QString &v);
    void SetAlbum(const QString &v);
    void SetYear(const QString &v);
    void SetComment(const QString &v);
    void SetTrack(quint8 v) { m_track = v; }
    void SetGenreIndex(quint8 v) { m_genre = v; }

private:
    bool m_present = false;
    quint8 m_version = 1;
    QString m_title, m_artist, m_album, m_year, m_comment;
    quint8 m_track = 0;
    quint8 m_genre = 255;
};

} // namespace kolvane::tags
