#pragma once

#include "id3v2tag.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane::tags {

// One entry of a RIFF INFO list: a four-character id ("INAM") and its value bytes as stored
// (usually text ending in a zero byte), without the padding byte.
struct RiffInfoEntry {
    QByteArray id;
    QByteArray value;
};

// The INFO list of a RIFF file (a "LIST" chunk of type "INFO"): title INAM, artist IART, album
// IPRD, comment ICMT, genre IGNR, date ICRD, track ITRK (or IPRT, as ffmpeg writes it), copyright
// ICOP and software ISFT, and any other entry, kept as it is. Values are read as UTF-8 when they
// are valid UTF-8, else as ISO-8859-1; they are written as UTF-8.
class RiffInfo
{
public:
    // Parses the data of a LIST chunk. False when it is not an INFO list; an entry that claims more
    // bytes than remain ends the list (complete() is then false).
    bool parse(const QByteArray &listData);
    void clear() { *this = RiffInfo(); }

    // A LIST chunk of type INFO was parsed.
    bool present() const { return m_present; }
    // Every entry was read up to the end of the list, so the list can be written back whole.
    bool complete() const { return m_complete; }
    const QList<RiffInfoEntry> &entries() const { return m_entries; }

    // The text of the first entry with the id, without its trailing zero bytes; empty when none.
    QString text(const QByteArray &id) const;
    // The fields the list gives, in the form of the ID3v2 fields (the year is the date's leading
    // four digits when it begins with them, encoder is the software entry).
    Id3v2Fields fields() const;

    // Brings the list up to date with `wanted`: for each field that reads other than wanted, its
    // entries get the wanted text, or are removed when the field is empty; a field without an
    // entry gets one (ITRK for the track). Other entries stay as they are, in their order.
    void updateFields(const Id3v2Fields &wanted);

    // The data of the LIST chunk: "INFO" and the entries, each padded to an even size.
    QByteArray render() const;

private:
    bool m_present = false;
    bool m_complete = false;
    QList<RiffInfoEntry> m_entries;
};

} // namespace kolvane::tags
