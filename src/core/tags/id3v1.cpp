#include "id3v1.h"

#include "apetag.h"
#include "atomicwrite.h"
#include "filesource.h"
#include "genres.h"
#include "tagtext.h"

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

// The last 128 bytes of a file are an ID3v1 tag when they begin with "TAG" and do not end with
// an APE tag footer: an APE tag of 131 bytes with a header has its "APETAGEX" exactly 128 bytes
// before the end, and its "TAG" is not an ID3v1 tag (writing one there would destroy the APE tag).
bool isTagRecord(const QByteArray &last)
{
    if (last.size() != TID3v1::kSize || !last.startsWith("TAG"))
        return false;
    const std::optional<ApeFooter> ape = ApeFooter::parse(last.right(ApeFooter::kSize));
    return !ape || (ape->flags & ApeFooter::kIsHeader);
}

// True when an open file ends with an ID3v1 tag.
bool endsWithTag(QFile &file)
{
    const qint64 size = file.size();
    if (size < TID3v1::kSize || !file.seek(size - TID3v1::kSize))
        return false;
    return isTagRecord(file.read(TID3v1::kSize));
}

} // namespace

void TID3v1::Clear()
{
    *this = TID3v1();
}

bool TID3v1::ReadFile(const QString &path)
{
    Clear();
    FileSource source;
    if (!source.open(path))
        return false;
    return ReadFrom(source);
}

bool TID3v1::ReadFrom(FileSource &source)
{
    Clear();
    if (!source.isOpen())
        return false;
    QByteArray record;
    if (source.readExact(source.size() - kSize, kSize, record))
        Parse(record);
    return true;
}

void TID3v1::Parse(const QByteArray &record)
{
    Clear();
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

QString TID3v1::GenreName() const
{
    return GenreNameAt(m_genre);
}

void TID3v1::SetTitle(const QString &v) { m_title = fitted(v, kTextLength); }
void TID3v1::SetArtist(const QString &v) { m_artist = fitted(v, kTextLength); }
void TID3v1::SetAlbum(const QString &v) { m_album = fitted(v, kTextLength); }
void TID3v1::SetYear(const QString &v) { m_year = fitted(v, kYearLength); }
void TID3v1::SetComment(const QString &v) { m_comment = fitted(v, kTextLength); }

QByteArray TID3v1::Render() const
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

bool TID3v1::WriteFile(const QString &path, QString *error) const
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
    const qint64 at = endsWithTag(file) ? file.size() - kSize : file.size();
    const QByteArray record = Render();
    if (!file.seek(at) || file.write(record) != kSize || !file.flush()) {
        setError(error, file.errorString());
        return false;
    }
    ::fsync(file.handle());
    return true;
}

bool TID3v1::RemoveFromFile(const QString &path, QString *error)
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
    if (!endsWithTag(file) || !file.resize(file.size() - kSize)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace kolvane::tags
