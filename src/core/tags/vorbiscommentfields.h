#pragma once

#include "fieldtable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace kolvane::tags {

// The fields Vorbis comments hold (in Ogg Vorbis, Ogg Opus and FLAC files): the twelve of
// TagFields and album artist, disc number and compilation.
class VorbisCommentFields
{
public:
    enum Name {
        Title,
        Artist,
        Album,
        Comment,
        Genre,
        Track,
        Year,
        Copyright,
        Composer,
        Encoder,
        Language,
        Link,
        AlbumArtist,
        Disc,
        Compilation,
    };
    static constexpr int kCount = 15;

    // The comment names a field is read from, the first one present giving the value; a new
    // comment is written under the first name.
    static QList<QByteArray> commentNames(Name field);

    // The fields of the entries ("NAME=value", names in any case). Several comments of a name are
    // joined by "; "; the track and disc are the leading number of "n" or "n/m", the year the
    // first four digits of the date, the compilation "1" when the comment holds a number other
    // than 0.
    static VorbisCommentFields read(const QList<QByteArray> &entries);

    QString value(Name field) const { return m_values[size_t(field)]; }
    void setValue(Name field, const QString &value) { m_values[size_t(field)] = value; }

    // The twelve fields of TagFields, and those of `mask` set from `fields`.
    TagFields tagFields() const;
    void setTagFields(const TagFields &fields, FieldMask mask);

    // The entries with every field whose value differs from what `entries` give rewritten: the
    // comments it was read from give way to one comment in the place of the first of them (none
    // for an empty value), under the name it was read from. Every other entry stays as it is,
    // also those of unchanged fields.
    QList<QByteArray> applyTo(const QList<QByteArray> &entries) const;

private:
    std::array<QString, kCount> m_values;
};

} // namespace kolvane::tags
