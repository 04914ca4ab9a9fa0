#pragma once

#include "fieldtable.h"
#include "filesource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kolvane::tags {

// One item of an APE tag as stored: its key, its flags and its whole value.
struct ApeItem {
    QByteArray key;
    quint32 flags = 0;
    QByteArray value;

    // Items whose flag bits 1-2 are 0 hold UTF-8 (or, in version 1000 tags, ISO-8859-1) text;
    // other kinds are binary data or a link.
    bool isText() const { return ((flags >> 1) & 3) == 0; }
    // 8 bytes of sizes and flags, the key with its zero byte, the value.
    QByteArray serialize() const;
};

// The 32-byte footer (or header) of an APE tag.
struct ApeFooter {
    static constexpr qint64 kSize = 32;
    static constexpr quint32 kHasHeader = 0x80000000u;
    static constexpr quint32 kIsHeader = 0x20000000u;

    quint32 version = 0;
    quint32 tagSize = 0; // items plus footer, a header not included
    quint32 itemCount = 0;
    quint32 flags = 0;

    bool hasHeader() const { return flags & kHasHeader; }
    // The footer in `bytes` (32 bytes beginning with "APETAGEX"), or nothing.
    static std::optional<ApeFooter> parse(const QByteArray &bytes);
    // The 32 bytes of this footer, or of the matching header when `asHeader`.
    QByteArray serialize(bool asHeader) const;
};

// Reads, writes and removes the APE tag at the end of a file (at the very end, or just before an
// ID3v1 tag). Knows eight items by key; every other item, and the full text of a value that
// reading cut to 250 bytes, is carried unchanged into the tag that a write makes.
class ApeTag
{
public:
    // The eight fields, in the order their items are written.
    enum class Field { Title, Artist, Album, Track, Year, Genre, Comment, Copyright };
    static constexpr int kFieldCount = 8;
    // The item key of a field ("Title", ...).
    static QByteArray fieldKey(Field field);

    // Clears the object and reads the tag. False only when the file cannot be read (or is too
    // short for a footer); a file without a tag gives true with present() false.
    bool readFile(const QString &path);
    // The same on a file already open (shared with the stream header readers).
    bool readFrom(FileSource &source);

    // Replaces the tag of the file by one made from the fields (version 1000 when every value
    // fits ISO-8859-1, else version 2000 with UTF-8 values and a header). Changes the file in
    // place; when that fails the file is left as it was.
    bool writeFile(const QString &path);
    // Cuts the tag off the file (an ID3v1 tag behind it stays at the end).
    bool removeFromFile(const QString &path);
    // Why the last write or removal failed.
    QString errorString() const { return m_error; }

    void clear();

    bool present() const { return m_present; }
    int tagVersion() const { return m_version; }
    qint64 tagSize() const { return m_tagSize; }

    QString title() const { return text(Field::Title); }
    QString artist() const { return text(Field::Artist); }
    QString album() const { return text(Field::Album); }
    quint8 track() const { return m_track; }
    QString year() const { return text(Field::Year); }
    QString genre() const { return text(Field::Genre); }
    QString comment() const { return text(Field::Comment); }
    QString copyright() const { return text(Field::Copyright); }

    // The fields this tag holds as a whole (the others empty), and the fields of `mask` set from `fields`.
    TagFields fields() const;
    void setFields(const TagFields &fields, FieldMask mask);

    // The setters trim characters with codes of 0x20 or less from both ends.
    void setTitle(const QString &v) { setText(Field::Title, v); }
    void setArtist(const QString &v) { setText(Field::Artist, v); }
    void setAlbum(const QString &v) { setText(Field::Album, v); }
    void setTrack(quint8 v) { m_track = v; }
    void setYear(const QString &v) { setText(Field::Year, v); }
    void setGenre(const QString &v) { setText(Field::Genre, v); }
    void setComment(const QString &v) { setText(Field::Comment, v); }
    void setCopyright(const QString &v) { setText(Field::Copyright, v); }

    // Every item of the tag as read, known keys or not.
    const QList<ApeItem> &items() const { return m_items; }
    // An item's value as text, decoded as its tag version says (binary items give empty text).
    QString itemText(const ApeItem &item) const;

private:
    void setText(Field field, const QString &value);
    QString text(Field field) const { return m_text[size_t(field)]; }

    bool m_present = false;
    int m_version = 0;
    qint64 m_tagSize = 0;
    std::array<QString, kFieldCount> m_text;
    quint8 m_track = 0;
    QList<ApeItem> m_items;
    QString m_error;
};

} // namespace kolvane::tags
