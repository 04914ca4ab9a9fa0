#pragma once

#include "fieldtable.h"
#include "id3v2frame.h"

#include <QString>

#include <optional>

namespace kolvane::tags {

class FileSource;

// The twelve fields the program reads from and writes to an ID3v2 tag.
struct Id3v2Fields {
    QString title, artist, album;
    quint16 track = 0; // 0 = none
    QString trackText; // the track frame's text as read ("3/12"); not written back
    QString year, genre, comment, composer, encoder, copyright, language, link;

    bool operator==(const Id3v2Fields &) const = default;
};

// The program's fields of an ID3v2 tag's fields.
TagFields tagFieldsOf(const Id3v2Fields &fields);

// The ID3v2 tag at the start of an MPEG audio or Monkey's Audio file. Versions 2.2, 2.3 and 2.4
// are read; a write keeps every frame of the old tag that it does not change, writes a tag of
// version 2.4 back as 2.4 and gives every other file version 2.3 (a 2.2 tag's frames converted).
//
// Reading picks sixteen text frames onto twelve fields (title, artist, album, track, year,
// genre, comment, composer, encoder, copyright, language, link; the original artist, content
// group, original album and recording time stand in for an empty artist, title, album and year).
// After readFile returns true, present() tells whether the file begins with a tag and every
// getter describes it; tagSize() is where the audio begins (0 without a tag, or when the tag
// claims to be larger than the file).
class Id3v2Tag
{
public:
    Id3v2Tag() = default;

    // Clears the object and reads the tag. False only when the file's first 10 bytes cannot be
    // read; a file without a tag gives true with present() false.
    bool readFile(const QString &path);
    // The same over a file that is already open (shared with the other readers of the file).
    bool readFrom(FileSource &source);
    // The same over the first bytes of a file held in memory (`fileSize` is the whole size;
    // `head` may be shorter, in which case the tag is read as far as `head` reaches).
    bool readBytes(const QByteArray &head, qint64 fileSize);
    // The same over a tag that begins `offset` bytes into an open file and fills at most `length`
    // bytes (a tag held in a chunk of a RIFF file); false when fewer than 10 bytes are there.
    bool readFrom(FileSource &source, qint64 offset, qint64 length);

    // Replaces the file's tag by a tag (2.4 where the old tag was 2.4, else 2.3) holding the fields
    // and every other frame of the old tag. Rewrites the old tag's bytes in place when the new tag
    // fits them and they are at most 4096 bytes, else rebuilds the file through a temporary file
    // (the original stays untouched on any failure). False, with `error` set, when nothing could
    // be written.
    bool writeFile(const QString &path, QString *error = nullptr) const;
    // The bytes of the tag (its version as for writeFile) that replaces a tag held as
    // readFrom(source, offset, length) reads it: the fields and every other frame of the old tag
    // (a `length` of 0: no old tag), with no padding. Nullopt, with `error` set, when the old bytes
    // are not a tag whose frames can be read (they would be lost), or when the new tag would be
    // too large.
    std::optional<QByteArray> renderOver(FileSource &source, qint64 offset, qint64 length,
                                         QString *error = nullptr) const;
    // Removes the tag by rebuilding the file without it; false, with nothing changed, when the
    // file has no tag or cannot be rewritten.
    static bool removeFromFile(const QString &path, QString *error = nullptr);

    void clear();

    bool present() const { return m_present; }
    quint8 tagVersion() const { return m_version; } // the major version byte (2, 3, 4 readable)
    qint32 tagSize() const { return m_tagSize; }    // header, frames, padding and footer

    const Id3v2Fields &id3v2Fields() const { return m_fields; }
    // The fields this tag holds as a whole , and the fields of `mask` set from `fields`.
    TagFields fields() const;
    void setFields(const TagFields &fields, FieldMask mask);
    QString title() const { return m_fields.title; }
    QString artist() const { return m_fields.artist; }
    QString album() const { return m_fields.album; }
    quint16 track() const { return m_fields.track; }
    QString trackText() const { return m_fields.trackText; }
    QString year() const { return m_fields.year; }
    QString genre() const { return m_fields.genre; }
    QString comment() const { return m_fields.comment; }
    QString composer() const { return m_fields.composer; }
    QString encoder() const { return m_fields.encoder; }
    QString copyright() const { return m_fields.copyright; }
    QString language() const { return m_fields.language; }
    QString link() const { return m_fields.link; }

    // Text setters trim characters with codes of 0x20 or less from both ends.
    void setTitle(const QString &v);
    void setArtist(const QString &v);
    void setAlbum(const QString &v);
    void setTrack(quint16 v) { m_fields.track = v; }
    void setYear(const QString &v);
    void setGenre(const QString &v);
    void setComment(const QString &v);
    void setComposer(const QString &v);
    void setEncoder(const QString &v);
    void setCopyright(const QString &v);
    void setLanguage(const QString &v);
    void setLink(const QString &v);

private:
    bool readWith(const ByteFetch &fetch, qint64 fileSize);

    bool m_present = false;
    quint8 m_version = 0;
    qint32 m_tagSize = 0;
    Id3v2Fields m_fields;
};

} // namespace kolvane::tags
