#include "tagfieldwriter.h"

#include "media/filerowreader.h"
#include "tags/apetag.h"
#include "tags/genres.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/oggvorbisfile.h"
#include "tags/wavfile.h"
#include "tags/writejournal.h"

#include <optional>

namespace kolvane {

using namespace kolvane::tags;

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The fields stored in the named columns; nothing when a name is no field's column.
std::optional<FieldMask> namedFields(const QStringList &fieldNames)
{
    FieldMask mask;
    for (const QString &name : fieldNames) {
        const std::optional<Field> field = fieldOfColumn(name);
        if (!field)
            return std::nullopt;
        mask |= *field;
    }
    return mask;
}

// The fields to write: all that the tag type holds, or the named ones; none when a named one is
// not held.
FieldMask fieldsToWrite(int tagType, const QStringList &fieldNames)
{
    if (fieldNames.isEmpty())
        return fieldsHeldBy(tagType);
    const std::optional<FieldMask> named = namedFields(fieldNames);
    if (!named || (*named & fieldsHeldBy(tagType)) != *named)
        return {};
    return *named;
}

// Reads back exactly one tag kind (a WAV file: its ID3v2 chunk alone, without the INFO list).
bool readBackTag(const QString &path, int tagType, TagFields &info)
{
    if (tagType == TagId3v2 && formatOfFile(path) == FormatWav) {
        WavFile wav;
        if (!wav.readFile(path) || !wav.id3v2().present())
            return false;
        info = wav.id3v2().fields();
        return true;
    }
    return readTagFields(path, tagType, info);
}

// Whether a text read back is the text written: the same apart from white space at either end
// (readers trim it), or its beginning where a reader reads long values only in part.
bool sameText(const QString &written, const QString &readBack)
{
    const QString a = written.trimmed();
    const QString b = readBack.trimmed();
    if (a == b)
        return true;
    constexpr int kPartialReadBytes = 200;
    return !b.isEmpty() && a.startsWith(b) && b.toUtf8().size() >= kPartialReadBytes;
}

// Whether a field read back holds what was written.
bool sameValue(const FieldInfo &f, int tagType, const TagFields &expected, const TagFields &actual)
{
    if (f.isNumber())
        return actual.*f.number == expected.*f.number;
    // An ID3v2 genre such as "(17)" reads back as the genre table's name.
    if (f.field == Field::Genre && tagType == TagId3v2 && actual.genre == resolveGenre(expected.genre))
        return true;
    return sameText(expected.*f.text, actual.*f.text);
}

// After a write: reads the tag back and compares each written field with what was meant. A
// difference fails the write, naming the field.
bool verifyWrittenFields(const QString &path, int tagType, FieldMask fields, const TagFields &expected, QString *error)
{
    TagFields actual;
    if (!readBackTag(path, tagType, actual)) {
        setError(error, QStringLiteral("the %1 tag cannot be read back after writing").arg(tagTypeName(tagType)));
        return false;
    }
    for (const FieldInfo &f : fieldTable()) {
        if (fields.has(f.field) && !sameValue(f, tagType, expected, actual)) {
            setError(error, QStringLiteral("the %1 tag read back after writing does not hold the new %2")
                                .arg(tagTypeName(tagType), f.columnName().mid(1).toLower()));
            return false;
        }
    }
    return true;
}

// Sets the fields into an APE tag and writes it into the file; `expected` receives the tag's
// fields as written.
bool writeApeFields(ApeTag &t, const QString &path, FieldMask fields, const TagFields &info, TagFields &expected,
                    QString *error)
{
    t.setFields(info, fields);
    expected = t.fields();
    if (!t.writeFile(path)) {
        setError(error, t.errorString());
        return false;
    }
    return true;
}

// An MP3 file may carry an APE tag that other players read (and that Kolvane reads when the file
// has no ID3v2 tag): the fields written into its ID3 tag go into that APE tag as well, the
// tag's other items unchanged. True when the file has no APE tag.
bool writeFieldsIntoMp3ApeTag(const QString &path, FieldMask written, const TagFields &info, QString *error)
{
    ApeTag t;
    if (!t.readFile(path)) {
        setError(error, QStringLiteral("cannot read the file's APE tag"));
        return false;
    }
    if (!t.present())
        return true;
    FieldMask fields = written & fieldsHeldBy(TagApe);
    // A track number its one byte cannot hold is left as the APE tag has it.
    if (!trackLimitError(TagApe, info.track).isEmpty())
        fields.remove(Field::Track);
    if (fields.isEmpty())
        return true;
    QString why;
    TagFields expected;
    if (!writeApeFields(t, path, fields, info, expected, &why)
        || !verifyWrittenFields(path, TagApe, fields, expected, &why)) {
        setError(error, QStringLiteral("the file's APE tag could not be written: ") + why);
        return false;
    }
    return true;
}

QString notInGenreList(const QString &genre)
{
    return QStringLiteral("\"%1\" is not in the ID3v1 genre list").arg(genre);
}

// Writes all fields, or the named ones, into one tag kind of the file; `written` receives the
// fields that were set.
bool writeOneTag(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                 ReadFirst readFirst, FieldMask &written, TagFields &expected, QString *error)
{
    if (tagType < TagId3v2 || tagType > TagApe) {
        setError(error, QStringLiteral("unknown tag type"));
        return false;
    }
    written = fieldsToWrite(tagType, fieldNames);
    if (written.isEmpty()) {
        setError(error, QStringLiteral("the %1 tag does not hold the field %2")
                            .arg(tagTypeName(tagType), fieldNames.join(QStringLiteral(", "))));
        return false;
    }
    const auto readFailed = [&] {
        setError(error, QStringLiteral("cannot read the file's tag"));
        return false;
    };

    switch (tagType) {
    case TagId3v1: {
        Id3v1Tag t;
        if (readFirst == ReadFirst::Yes && !t.readFile(path))
            return readFailed();
        if (written.has(Field::Genre) && genreIndexOf(info.genre) < 0) {
            // A genre named by the caller must be written; with all fields, the tag keeps its genre.
            if (!fieldNames.isEmpty()) {
                setError(error, notInGenreList(info.genre));
                return false;
            }
            written.remove(Field::Genre);
        }
        t.setFields(info, written);
        // What a reader will find: the record as it is stored.
        Id3v1Tag stored;
        stored.parse(t.render());
        expected = stored.fields();
        return t.writeFile(path, error);
    }
    case TagId3v2: {
        Id3v2Tag t;
        const bool wav = formatOfFile(path) == FormatWav;
        if (wav && readFirst == ReadFirst::Yes) {
            WavFile w;
            if (!w.readFile(path))
                return readFailed();
            t.setFields(w.fields(), FieldMask::all());
        } else if (readFirst == ReadFirst::Yes && !t.readFile(path)) {
            return readFailed();
        }
        t.setFields(info, written);
        expected = t.fields();
        // A WAV file keeps its tag in a chunk of its own: a tag in front would hide the RIFF header.
        return wav ? WavFile::writeTag(path, t, error) : t.writeFile(path, error);
    }
    case TagApe: {
        ApeTag t;
        if (readFirst == ReadFirst::Yes && !t.readFile(path))
            return readFailed();
        return writeApeFields(t, path, written, info, expected, error);
    }
    default: {
        OggVorbisFile t;
        // The comments live inside the stream: the file is always read first.
        if (!t.readFile(path))
            return readFailed();
        // Without reading first, the comments not written end up empty.
        if (readFirst == ReadFirst::No)
            t.setFields(TagFields{}, FieldMask::all());
        t.setFields(info, written);
        expected = t.fields();
        if (!t.writeFile(path)) {
            setError(error, t.errorString());
            return false;
        }
        return true;
    }
    }
}

// writeTagFields; `mirrorFields`, when given, limits the fields an MP3 file's APE tag takes.
bool writeTagFieldsMirroring(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                             ReadFirst readFirst, const FieldMask *mirrorFields, QString *error)
{
    FieldMask planned = fieldsToWrite(tagType, fieldNames);
    // A number the tag cannot hold is refused, not wrapped into what it can.
    if (planned.has(Field::Track)) {
        const QString limit = trackLimitError(tagType, info.track);
        if (!limit.isEmpty()) {
            setError(error, limit);
            return false;
        }
    }
    FieldMask written;
    TagFields expected;
    const bool mp3 = formatOfFile(path) == FormatMp3;
    if (mp3 && (tagType == TagId3v2 || tagType == TagId3v1)) {
        // Both tags change as one: a write cut short is undone as a whole, and a failed ID3 write
        // takes the APE tag's change back. The APE tag, changed in place at the end of the file,
        // goes first, so that a rebuild of the file for the ID3v2 tag is the last step.
        WriteGroup group;
        if (tagType == TagId3v1 && fieldNames.isEmpty() && genreIndexOf(info.genre) < 0)
            planned.remove(Field::Genre); // the ID3v1 tag keeps its genre
        if (mirrorFields)
            planned = planned & *mirrorFields;
        if (!planned.isEmpty() && !writeFieldsIntoMp3ApeTag(path, planned, info, error))
            return false;
        if (!writeOneTag(path, tagType, info, fieldNames, readFirst, written, expected, error)
            || !verifyWrittenFields(path, tagType, written, expected, error))
            return false;
        group.commit();
        return true;
    }
    return writeOneTag(path, tagType, info, fieldNames, readFirst, written, expected, error)
           && verifyWrittenFields(path, tagType, written, expected, error);
}

} // namespace

QString trackLimitError(int tagType, int track)
{
    const int limit = tagType == TagId3v1 || tagType == TagApe ? 255 : 65535;
    if (track >= 0 && track <= limit)
        return QString();
    return QStringLiteral("Track %1 does not fit the %2 tag: it holds track numbers up to %3.")
        .arg(track)
        .arg(tagTypeName(tagType))
        .arg(limit);
}

bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QString &fieldName,
                    ReadFirst readFirst, QString *error)
{
    return writeTagFields(path, tagType, info, fieldName.isEmpty() ? QStringList() : QStringList{fieldName}, readFirst,
                          error);
}

bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                    ReadFirst readFirst, QString *error)
{
    return writeTagFieldsMirroring(path, tagType, info, fieldNames, readFirst, nullptr, error);
}

bool writeFieldsCompletingTag(const QString &path, int tagType, const GeneralSettings &settings, const TagFields &info,
                              const QStringList &fieldNames, int *filledFrom, QString *error)
{
    if (filledFrom)
        *filledFrom = TagNone;
    TagFields present;
    if (fieldNames.isEmpty() || readTagFields(path, tagType, present))
        return writeTagFields(path, tagType, info, fieldNames, ReadFirst::Yes, error);
    // The tag is new: it takes every field, the named ones from `info`, the others as the file is
    // read now.
    TagFields whole;
    const int source = readFieldsAsAdded(path, settings, whole);
    if (filledFrom)
        *filledFrom = source;
    FieldMask named;
    for (const QString &name : fieldNames) {
        const std::optional<Field> field = fieldOfColumn(name);
        if (!field || !fieldInfo(*field).heldBy(tagType)) {
            setError(error, QStringLiteral("the %1 tag does not hold the field %2").arg(tagTypeName(tagType), name));
            return false;
        }
        // A genre named for an ID3v1 tag must be one of the table's, as when the tag is there.
        if (tagType == TagId3v1 && *field == Field::Genre && genreIndexOf(info.genre) < 0) {
            setError(error, notInGenreList(info.genre));
            return false;
        }
        whole.copyValue(*field, info);
        named |= *field;
    }
    return writeTagFieldsMirroring(path, tagType, whole, QStringList{}, ReadFirst::Yes, &named, error);
}

} // namespace kolvane
