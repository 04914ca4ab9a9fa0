/*
 * Expands file-name formats in which % and a digit from 0 to 8 stand for a field of an archive
 * row, and converts the stored list of formats to and from one string. The expansion builds two
 * texts in a single pass: an explanation made of field words and a value made of the row's data.
 * Small path helpers supply the name parts.
 */
#include "fileops/filenameformat.h"

#include "archive/archiverow.h"

namespace kolvane {

namespace {

// Indexed by the placeholder digit, so the order must match the cases of placeholderValue.
const char *const kWords[] = {"Artist", "Title", "Album", "Track", "Genre", "Comment", "Filename", "Year", "Composer"};

QString placeholderValue(int digit, const ArchiveRow &row)
{
    switch (digit) {
    case 0:
        return row.artist;
    case 1:
        return row.title;
    case 2:
        return row.album;
    case 3: {
        const QString track = QString::number(row.track);
        // Pads to two digits: 7 gives "07", 12 stays "12".
        return track.size() == 1 ? u'0' + track : track;
    }
    case 4:
        return row.genre;
    case 5:
        return row.comment;
    case 6: {
        const QString name = lastPathComponent(row.path);
        // Cuts at the first dot, so "a.b.mp3" gives "a", whereas extensionOfPath takes ".mp3" from
        // the last one.
        const qsizetype dot = name.indexOf(u'.');
        return dot < 0 ? name : name.left(dot);
    }
    case 7:
        return QString::number(row.year);
    default:
        return row.composer;
    }
}

} // namespace

// A semicolon ends an entry rather than separating two, so text after the last one is dropped:
// "%0;%1;x" gives two formats. joinPredefinedFormats therefore ends every entry with one.
QStringList parsePredefinedFormats(const QString &stored)
{
    QStringList out;
    QString rest = stored;
    qsizetype semicolon = rest.indexOf(u';');
    while (semicolon >= 0) {
        out << rest.left(semicolon);
        rest.remove(0, semicolon + 1);
        semicolon = rest.indexOf(u';');
    }
    return out;
}

QString joinPredefinedFormats(const QStringList &formats)
{
    QString out;
    for (const QString &f : formats)
        out += f + u';';
    return out;
}

QString lastPathComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString extensionOfPath(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

FormatExpansion expandFileNameFormat(const QString &format, const ArchiveRow *row)
{
    FormatExpansion out;
    qsizetype p = 0;
    const qsizetype n = format.size();
    while (p < n) {
        const QChar c = format.at(p);
        // A % in last position has no digit after it and stays literal.
        if (c != u'%' || p == n - 1) {
            out.explanation += c;
            out.value += c;
            ++p;
            continue;
        }
        const QChar next = format.at(p + 1);
        if (next >= u'0' && next <= u'8') {
            const int digit = next.unicode() - u'0';
            out.explanation += QLatin1String(kWords[digit]);
            if (row)
                out.value += placeholderValue(digit, *row);
            p += 2;
            continue;
        }
        // Only the % is consumed, so the next character is examined afresh: "%%1" gives "%"
        // followed by the title.
        out.explanation += u'%';
        out.value += u'%';
        ++p;
    }
    if (!row)
        out.value.clear();
    return out;
}

} // namespace kolvane
