/*
 * Converts between the bytes of an M3U playlist and a list of entries. Reading decodes the bytes,
 * splits them into lines and pairs info lines with paths; writing builds the whole text first and
 * then replaces the file with it. Paths stay as written both ways, so resolveEntryPath is a
 * separate step before a file can be opened. makeExtInfLine takes duration and tags from an audio
 * file and leaves the wording to extInfLine.
 */
#include "m3uplaylist.h"

#include "media/mediafile.h"
#include "media/mediarecords.h"
#include "settings/generalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

namespace kolvane {

namespace {

bool isBlankOrControl(QChar c)
{
    // isSpace alone would miss control characters such as NUL, but it is needed for spaces beyond
    // ASCII such as the no-break space.
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace();
}

QString trimLine(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrControl(line[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

QString decodePlaylistText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The call returns a proxy that decodes only on conversion to QString; with auto here,
    // hasError would be asked before any decoding.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: an 8-bit playlist written by an older player.
    return QString::fromLatin1(bytes.data(), bytes.size());
}

} // namespace

QList<PlaylistEntry> parseM3u(const QByteArray &bytes)
{
    QList<PlaylistEntry> entries;
    const QString text = decodePlaylistText(bytes);
    QString pendingInfo;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QString line = trimLine(rawLine.toString());
        if (line.startsWith(u'#')) {
            if (line.startsWith(QLatin1String("#EXTINF")))
                pendingInfo = line;
            continue;
        }
        if (line.isEmpty())
            continue;
        entries.append({line, pendingInfo});
        // Without this, a following path that has no info line of its own would inherit this one.
        pendingInfo.clear();
    }
    return entries;
}

bool readM3uFile(const QString &file, QList<PlaylistEntry> &entries, QString *error)
{
    entries.clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got and does not signal a failure itself, so a partial read
    // shows only in the error state.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    entries = parseM3u(bytes);
    return true;
}

QByteArray formatM3u(const QList<PlaylistEntry> &entries)
{
    QByteArray out = QByteArrayLiteral("#EXTM3U\n");
    out.reserve(out.size() + entries.size() * 96);
    for (const PlaylistEntry &e : entries) {
        if (!e.info.isEmpty()) {
            out += e.info.toUtf8();
            out += '\n';
        }
        out += e.path.toUtf8();
        out += '\n';
    }
    return out;
}

bool writeM3uFile(const QString &file, const QList<PlaylistEntry> &entries, QString *error)
{
    QSaveFile f(file);
    const QByteArray bytes = formatM3u(entries);
    // The order matters: the old file is replaced only in commit, which is reached only after
    // every byte was accepted.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

QString resolveEntryPath(const QString &playlistFile, const QString &entryPath)
{
    if (entryPath.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(entryPath);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    if (QDir::isAbsolutePath(entryPath))
        return entryPath;
    // For "/m/lists/x.m3u" the entry "../a.mp3" gives "/m/a.mp3".
    return QDir::cleanPath(QFileInfo(playlistFile).absoluteDir().filePath(entryPath));
}

QString extInfLine(qint64 seconds, const QString &artist, const QString &title)
{
    // A line break inside a tag text would start a new playlist line.
    auto oneLine = [](QString text) {
        for (QChar &c : text) {
            if (c == u'\n' || c == u'\r')
                c = u' ';
        }
        return text;
    };
    // Artist and title go in through one arg call, so an artist text containing "%3" is not
    // mistaken for the title's place.
    return QStringLiteral("#EXTINF:%1,%2 - %3").arg(seconds).arg(oneLine(artist), oneLine(title));
}

QString makeExtInfLine(const QString &file)
{
    const int format = formatOfFile(file);
    if (format < 0)
        return {};
    TagFields tags;
    StreamInfo stream;
    if (!readMediaFile(file, format, GeneralSettings{}, tags, stream))
        return {};
    // The fraction of a second is dropped: 215.9 gives 215.
    return extInfLine(qint64(stream.duration), tags.artist, tags.title);
}

} // namespace kolvane
