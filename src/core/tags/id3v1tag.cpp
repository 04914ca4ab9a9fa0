#include "id3v1tag.h"

#include "apetag.h"
#include "atomicwrite.h"
#include "filesource.h"
#include "genres.h"
#include "tagtext.h"
#include "writejournal.h"

#include <QFile>

#include <unistd.h>

namespace kolvane::tags {

namespace {

constexpr int kTextLength = 30;
constexpr int kYearLength = 4;

QString fieldText(const QByteArray &record, int offset, int length)
{
    return trimmedRight(QString::fromLatin1(record.constData() + offset, length));
}

QString fitted(const QString &value, int length)
{
    return trimmedRight(value).left(length);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The last 128 bytes of a file are an ID3v1 tag when they begin with "TAG" and their last 32
// bytes do not begin with "APETAGEX": an APE tag of 131 bytes with a header has its "APETAGEX"
// exactly 128 bytes before the end, and its "TAG" is not an ID3v1 tag (writing one there would
// destroy the APE tag). Only the eight bytes of "APETAGEX" decide, never the footer's other
// fields: writing a record keeps those eight bytes as they are (they fall inside the year and the
// first characters of the comment), so a record that is read as a tag is still one when written
// back, and the APE reader draws the same line.
bool isTagRecord(const QByteArray &last)
{
    return last.size() == Id3v1Tag::kSize && last.startsWith("TAG")
           && last.mid(Id3v1Tag::kSize - ApeFooter::kSize, 8) != "APETAGEX";
}

// True when an open file ends with an ID3v1 tag.
bool endsWithTag(QFile &file)
{
    const qint64 size = file.size();
    if (size < Id3v1Tag::kSize || !file.seek(size - Id3v1Tag::kSize))
        return false;
    return isTagRecord(file.read(Id3v1Tag::kSize));
}

} // namespace

void Id3v1Tag::clear()
{
    *this = Id3v1Tag();
}

bool Id3v1Tag::readFile(const QString &path)
{
    clear();
    FileSource source;
    if (!source.open(path))
        return false;
    return readFrom(source);
}

bool Id3v1Tag::readFrom(FileSource &source)
{
    clear();
    if (!source.isOpen())
        return false;
    QByteArray record;
    if (source.readExact(source.size() - kSize, kSize, record))
        parse(record);
    return true;
}

void Id3v1Tag::parse(const QByteArray &record)
{
    clear();
    if (!isTagRecord(record))
        return;
    const auto byte = [&record](int i) { return quint8(record.at(i)); };
    m_present = true;
    m_version = ((byte(125) == 0 && byte(126) != 0) || (byte(125) == 0x20 && byte(126) != 0x20)) ? 2 : 1;
    m_title = fieldText(record, 3, kTextLength);
    m_artist = fieldText(record, 33, kTextLength);
    m_album = fieldText(record, 63, kTextLength);
    m_year = fieldText(record, 93, kYearLength);
    if (m_version == 1) {
        m_comment = fieldText(record, 97, 30);
    } else {
        m_comment = fieldText(record, 97, 28);
        m_track = byte(126);
    }
    m_genre = byte(127);
}

TagFields Id3v1Tag::fields() const
{
    TagFields f;
    f.title = m_title;
    f.artist = m_artist;
    f.album = m_album;
    f.comment = m_comment;
    f.track = m_track;
    f.year = m_year;
    f.genre = genreName();
    return f;
}

void Id3v1Tag::setFields(const TagFields &fields, FieldMask mask)
{
    if (mask.has(Field::Title))
        setTitle(fields.title);
    if (mask.has(Field::Artist))
        setArtist(fields.artist);
    if (mask.has(Field::Album))
        setAlbum(fields.album);
    if (mask.has(Field::Comment))
        setComment(fields.comment);
    if (mask.has(Field::Track))
        m_track = quint8(fields.track & 0xff);
    if (mask.has(Field::Year))
        setYear(fields.year);
    if (mask.has(Field::Genre)) {
        const int index = genreIndexOf(fields.genre);
        if (index >= 0)
            m_genre = quint8(index);
    }
}

QString Id3v1Tag::genreName() const
{
    return genreNameAt(m_genre);
}

void Id3v1Tag::setTitle(const QString &v)
{
    m_title = fitted(v, kTextLength);
}
void Id3v1Tag::setArtist(const QString &v)
{
    m_artist = fitted(v, kTextLength);
}
void Id3v1Tag::setAlbum(const QString &v)
{
    m_album = fitted(v, kTextLength);
}
void Id3v1Tag::setYear(const QString &v)
{
    m_year = fitted(v, kYearLength);
}
void Id3v1Tag::setComment(const QString &v)
{
    m_comment = fitted(v, kTextLength);
}

QByteArray Id3v1Tag::render() const
{
    QByteArray record(kSize, '\0');
    record.replace(0, 3, "TAG");
    const auto put = [&record](int offset, int length, const QString &text) {
        const QByteArray bytes = toLatin1Lossy(text).left(length);
        record.replace(offset, bytes.size(), bytes);
    };
    put(3, kTextLength, m_title);
    put(33, kTextLength, m_artist);
    put(63, kTextLength, m_album);
    put(93, kYearLength, m_year);
    put(97, 30, m_comment);
    if (m_track != 0) {
        record[125] = '\0';
        record[126] = char(m_track);
    }
    record[127] = char(m_genre);
    return record;
}

bool Id3v1Tag::writeFile(const QString &path, QString *error) const
{
    // An existing tag is overwritten where it stands (one write of 128 bytes), otherwise the
    // record is appended: the result is the same as removing and appending, but the file never
    // passes through a state without its tag.
    if (!makeOwnerWritable(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray record = render();
    if (!isTagRecord(record)) {
        // A year ending in "A" and a comment beginning "PETAGEX": the record would read as the end
        // of an APE tag, and the next write would append a second record.
        setError(error, QStringLiteral("the year and the comment would read as an APE tag"));
        return false;
    }
    const qint64 oldSize = file.size();
    const qint64 at = endsWithTag(file) ? oldSize - kSize : oldSize;
    QByteArray before;
    if (at < oldSize && (!file.seek(at) || (before = file.read(kSize)).size() != kSize)) {
        setError(error, file.errorString());
        return false;
    }
    const JournaledChange change(path, at, before, record, oldSize, at + kSize);
    if (!change.ok()) {
        setError(error, QStringLiteral("the write could not be recorded in the journal"));
        return false;
    }
    if (!file.seek(at) || file.write(record) != kSize || !file.flush() || ::fsync(file.handle()) != 0) {
        setError(error, file.errorString());
        // Put the file back as it was: the old record, or no record.
        if (before.isEmpty())
            file.resize(oldSize);
        else if (file.seek(at) && file.write(before) == kSize)
            file.flush();
        return false;
    }
    return true;
}

bool Id3v1Tag::removeFromFile(const QString &path, QString *error)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            setError(error, probe.errorString());
            return false;
        }
        if (!endsWithTag(probe))
            return true;
    }
    if (!makeOwnerWritable(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, file.errorString());
        return false;
    }
    if (!endsWithTag(file)) {
        setError(error, file.errorString());
        return false;
    }
    const qint64 oldSize = file.size();
    QByteArray before;
    if (!file.seek(oldSize - kSize) || (before = file.read(kSize)).size() != kSize) {
        setError(error, file.errorString());
        return false;
    }
    const JournaledChange change(path, oldSize - kSize, before, QByteArray(), oldSize, oldSize - kSize);
    if (!change.ok()) {
        setError(error, QStringLiteral("the write could not be recorded in the journal"));
        return false;
    }
    if (!file.resize(oldSize - kSize)) {
        setError(error, file.errorString());
        return false;
    }
    ::fsync(file.handle());
    return true;
}

} // namespace kolvane::tags
