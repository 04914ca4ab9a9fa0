/*
 * Maps between raw "NAME=value" comments and a fixed set of fields. Reading splits the entries,
 * picks for each field the first of its names that occurs, and reduces the joined values to the
 * field's form. Writing runs the same lookup on the current entries and touches only fields whose
 * reduced value differs, so details the fields can't hold survive an unrelated edit.
 */
#include "vorbiscommentfields.h"

#include "tagtext.h"

namespace kolvane::tags {

namespace {

using Name = VorbisCommentFields::Name;

// A comment's name, upper-cased, and its value; `valid` is false for an entry without "=".
struct Entry {
    QByteArray name;
    QString value;
    bool valid = false;
};

Entry splitEntry(const QByteArray &entry)
{
    Entry e;
    const qsizetype eq = entry.indexOf('=');
    // An entry that starts with "=" has no name and counts as invalid too. Invalid entries match
    // no field, so applyTo copies them through.
    if (eq <= 0)
        return e;
    e.name = entry.left(eq).toUpper();
    e.value = decodeUtf8OrLatin1(entry.mid(eq + 1));
    e.valid = true;
    return e;
}

QString leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    // Nine digits at most keep the number within an int. "07/12" stops at the slash and gives "7".
    while (n < t.size() && n < 9 && t[n].isDigit())
        ++n;
    return n == 0 ? QString() : QString::number(t.left(n).toInt());
}

// The value a field takes from the joined values of its comment.
QString fieldValue(Name field, const QString &text)
{
    switch (field) {
    case Name::Track:
    case Name::Disc: {
        const QString n = leadingNumber(text);
        // A number of 0 counts as no track or disc, the same as a missing comment.
        return n == QLatin1String("0") ? QString() : n;
    }
    case Name::Year: {
        const QString t = text.trimmed();
        // "2004-05-01" gives "2004"; "May 2004" gives nothing, as the digits must come first.
        return t.size() >= 4 && t[0].isDigit() && t[1].isDigit() && t[2].isDigit() && t[3].isDigit() ? t.left(4)
                                                                                                     : QString();
    }
    case Name::Compilation: {
        const QString n = leadingNumber(text);
        return n.isEmpty() || n == QLatin1String("0") ? QString() : QStringLiteral("1");
    }
    default:
        return text;
    }
}

// Which of the field's names gives its value in `entries` (-1 for none), and the value.
struct Source {
    int nameIndex = -1;
    QString value;
};

// The first name present decides even when its value is empty: an empty COMMENT hides a filled
// DESCRIPTION. The index tells applyTo which name to rewrite.
Source sourceOf(Name field, const QList<Entry> &entries)
{
    const QList<QByteArray> names = VorbisCommentFields::commentNames(field);
    for (int i = 0; i < names.size(); ++i) {
        QStringList values;
        for (const Entry &e : entries) {
            if (e.valid && e.name == names[i])
                values.append(e.value);
        }
        if (!values.isEmpty())
            return {i, fieldValue(field, values.join(QStringLiteral("; ")))};
    }
    return {};
}

QList<Entry> splitAll(const QList<QByteArray> &entries)
{
    QList<Entry> split;
    split.reserve(entries.size());
    for (const QByteArray &entry : entries)
        split.append(splitEntry(entry));
    return split;
}

// The fields TagFields shares with this class. Both directions of the conversion walk this table,
// so a pair added here is read and set alike.
constexpr std::pair<Field, Name> kTagFieldNames[] = {
    {Field::Title, Name::Title},     {Field::Artist, Name::Artist},       {Field::Album, Name::Album},
    {Field::Comment, Name::Comment}, {Field::Genre, Name::Genre},         {Field::Track, Name::Track},
    {Field::Year, Name::Year},       {Field::Copyright, Name::Copyright}, {Field::Composer, Name::Composer},
    {Field::Encoder, Name::Encoder}, {Field::Language, Name::Language},   {Field::Link, Name::Link},
};

} // namespace

QList<QByteArray> VorbisCommentFields::commentNames(Name field)
{
    switch (field) {
    case Title:
        return {"TITLE"};
    case Artist:
        return {"ARTIST"};
    case Album:
        return {"ALBUM"};
    case Comment:
        return {"COMMENT", "DESCRIPTION"};
    case Genre:
        return {"GENRE"};
    case Track:
        return {"TRACKNUMBER"};
    case Year:
        return {"DATE"};
    case Copyright:
        return {"COPYRIGHT"};
    case Composer:
        return {"COMPOSER"};
    case Encoder:
        return {"ENCODED-BY", "ENCODER"};
    case Language:
        return {"LANGUAGE"};
    case Link:
        return {"WEBSITE"};
    case AlbumArtist:
        return {"ALBUMARTIST", "ALBUM ARTIST"};
    case Disc:
        return {"DISCNUMBER"};
    case Compilation:
        return {"COMPILATION"};
    }
    return {};
}

VorbisCommentFields VorbisCommentFields::read(const QList<QByteArray> &entries)
{
    const QList<Entry> split = splitAll(entries);
    VorbisCommentFields f;
    // The loop casts indexes to names, so the enumerators must run from 0 without gaps and kCount
    // must match their number.
    for (int i = 0; i < kCount; ++i)
        f.m_values[size_t(i)] = sourceOf(Name(i), split).value;
    return f;
}

TagFields VorbisCommentFields::tagFields() const
{
    TagFields f;
    for (const auto &[field, name] : kTagFieldNames)
        f.setValue(field, value(name));
    return f;
}

void VorbisCommentFields::setTagFields(const TagFields &fields, FieldMask mask)
{
    for (const auto &[field, name] : kTagFieldNames) {
        if (!mask.has(field))
            continue;
        // The track is a number in TagFields, where 0 means none; it becomes an empty value, which
        // makes applyTo remove the comment.
        if (field == Field::Track)
            setValue(name, fields.track > 0 ? QString::number(fields.track) : QString());
        else
            setValue(name, fields.value(field));
    }
}

QList<QByteArray> VorbisCommentFields::applyTo(const QList<QByteArray> &entries) const
{
    QList<QByteArray> out = entries;
    for (int i = 0; i < kCount; ++i) {
        const Name field = Name(i);
        // Split again on each pass, because an earlier field may have changed the list and
        // split[k] must describe out[k].
        const QList<Entry> split = splitAll(out);
        const Source source = sourceOf(field, split);
        // The wanted value is reduced like the stored one before they are compared. With
        // DATE=2004-05-01 and a wanted year of 2004 both sides are "2004", so the full date stays.
        const QString wanted = fieldValue(field, value(field));
        if (wanted == source.value)
            continue;
        // Without a source the index is -1, which qMax turns into 0, the preferred name for a new
        // comment.
        const QByteArray name = commentNames(field)[qMax(0, source.nameIndex)];
        QByteArray storedName = name; // the spelling of the first comment replaced
        qsizetype at = -1;
        QList<QByteArray> kept;
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (split[k].valid && split[k].name == name) {
                if (at < 0) {
                    // A position in the kept list, not in the old one. For A, ARTIST=x, B,
                    // ARTIST=y it is 1, and the single new entry lands between A and B.
                    at = kept.size();
                    storedName = out[k].left(out[k].indexOf('='));
                }
                continue;
            }
            kept.append(out[k]);
        }
        if (!wanted.isEmpty()) {
            const QByteArray entry = storedName + '=' + wanted.toUtf8();
            kept.insert(at < 0 ? kept.size() : at, entry);
        }
        out = kept;
    }
    return out;
}

} // namespace kolvane::tags
