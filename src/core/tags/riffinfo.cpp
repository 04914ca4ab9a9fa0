/*
 * Keeps an INFO list as raw entries in file order and translates between them and the shared tag
 * fields. parse fills the entries, fields reads them through text, updateFields changes those
 * whose field differs from the wanted one, and render turns the list back into chunk data. Since
 * values stay undecoded in the entries, whatever updateFields does not touch is rendered with its
 * original bytes. parse starts by clearing the object, so changes made before it are lost.
 */
#include "riffinfo.h"

#include "byteorder.h"
#include "tagtext.h"

#include <QStringDecoder>

#include <algorithm>
#include <initializer_list>

namespace kolvane::tags {

namespace {

constexpr qsizetype kEntryHeaderSize = 8;

// The text fields of the list and where they go.
struct TextEntry {
    const char *id;
    QString Id3v2Fields::*field;
};

constexpr TextEntry kTextEntries[] = {
    {"INAM", &Id3v2Fields::title},     {"IART", &Id3v2Fields::artist},  {"IPRD", &Id3v2Fields::album},
    {"ICMT", &Id3v2Fields::comment},   {"IGNR", &Id3v2Fields::genre},   {"ICRD", &Id3v2Fields::year},
    {"ICOP", &Id3v2Fields::copyright}, {"ISFT", &Id3v2Fields::encoder},
};

// Both ids that carry the track number; a new entry takes the first.
constexpr const char *kTrackIds[] = {"ITRK", "IPRT"};

QByteArray valueBytes(const QString &text)
{
    // The terminating zero is part of the value and counts in the entry's size: "Abba" is stored
    // as five bytes.
    return text.toUtf8() + '\0';
}

QString yearOf(const QString &date)
{
    const bool leadingYear =
        date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](QChar c) { return c >= u'0' && c <= u'9'; });
    // "2004-05-01" gives "2004", but "20040501" stays whole because its fifth character is also a
    // digit.
    if (leadingYear && (date.size() == 4 || !date.at(4).isDigit()))
        return date.left(4);
    return date;
}

} // namespace

bool RiffInfo::parse(const QByteArray &listData)
{
    clear();
    if (!listData.startsWith("INFO"))
        return false;
    m_present = true;
    qsizetype pos = 4;
    while (listData.size() - pos >= kEntryHeaderSize) {
        const quint32 size = le32(listData, pos + 4);
        const qsizetype available = listData.size() - pos - kEntryHeaderSize;
        // Compared as 64-bit numbers, so a huge size cannot turn negative. The entries before this
        // one are kept, with m_present true and m_complete still false.
        if (size > quint64(available))
            return false;
        m_entries.append({listData.mid(pos, 4), listData.mid(pos + kEntryHeaderSize, qsizetype(size))});
        pos += kEntryHeaderSize + qsizetype(size);
        // The pad byte is not counted in the size: an entry of size 5 takes 8 + 5 + 1 = 14 bytes.
        if (size & 1) {
            if (pos >= listData.size())
                break; // the last pad byte may be missing
            ++pos;
        }
    }
    // A few bytes too few for another entry are padding some writers leave; anything else is not.
    m_complete = pos >= listData.size() || listData.mid(pos).count('\0') == listData.size() - pos;
    return true;
}

QString RiffInfo::text(const QByteArray &id) const
{
    for (const RiffInfoEntry &e : m_entries) {
        if (e.id == id) {
            QByteArray value = e.value;
            const qsizetype zero = value.indexOf('\0');
            if (zero >= 0)
                value.truncate(zero);
            // Stateless makes a sequence cut off at the end count as an error, so such a value is
            // read as ISO-8859-1.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(value);
            return utf8.hasError() ? QString::fromLatin1(value) : text;
        }
    }
    return {};
}

Id3v2Fields RiffInfo::fields() const
{
    Id3v2Fields f;
    for (const TextEntry &e : kTextEntries)
        f.*e.field = text(e.id);
    f.year = yearOf(f.year);
    // IPRT is consulted only when ITRK is missing or empty.
    for (const char *id : kTrackIds) {
        if (f.trackText.isEmpty())
            f.trackText = text(id);
    }
    f.track = parseTrack(f.trackText);
    return f;
}

void RiffInfo::updateFields(const Id3v2Fields &wanted)
{
    // Comparing with what the list reads as now protects stored detail: a wanted year "2004"
    // leaves an entry "2004-05-01" alone, since that already reads as "2004".
    const Id3v2Fields had = fields();
    // Sets every entry of the first id present (of `ids`), or adds one of the first id.
    const auto update = [this](std::initializer_list<const char *> ids, const QString &value) {
        // Covers all the ids together, so a list with only an IPRT entry has that one updated and
        // gets no ITRK beside it.
        bool found = false;
        for (const char *id : ids) {
            for (qsizetype i = 0; i < m_entries.size();) {
                if (m_entries.at(i).id != id) {
                    ++i;
                    continue;
                }
                found = true;
                if (value.isEmpty()) {
                    // The next entry moves into position i, so i must not advance here.
                    m_entries.removeAt(i);
                } else {
                    m_entries[i].value = valueBytes(value);
                    ++i;
                }
            }
        }
        if (!found && !value.isEmpty())
            m_entries.append({QByteArray(*ids.begin()), valueBytes(value)});
    };
    for (const TextEntry &e : kTextEntries) {
        if (wanted.*e.field != had.*e.field)
            update({e.id}, wanted.*e.field);
    }
    // Compared by number, not by text, so the stored track text survives while its number is the
    // wanted one. Track 0 removes the entries of both ids.
    if (wanted.track != had.track)
        update({"ITRK", "IPRT"}, wanted.track ? QString::number(wanted.track) : QString());
}

QByteArray RiffInfo::render() const
{
    QByteArray out("INFO");
    for (const RiffInfoEntry &e : m_entries) {
        out += e.id.left(4).leftJustified(4, ' ');
        appendLe32(out, quint32(e.value.size()));
        out += e.value;
        if (e.value.size() & 1)
            out += '\0';
    }
    return out;
}

} // namespace kolvane::tags
