/*
 * Reads, writes and resolves M3U playlists. Both readers feed raw lines to M3uLines, which decodes
 * and trims each one and joins an #EXTINF line to the next path; the in-memory parser keeps the
 * entries that fit under the limit, while the file reader refuses a list that exceeds it. On
 * writing, m3uPathLine turns a path that would not survive this reading into a URL, and
 * resolveEntryPath turns a file URL back into a path. Entries may be URLs or relative paths, so
 * they need resolving against their playlist before use as files.
 */
#include "m3uplaylist.h"

#include "media/filerowreader.h"
#include "media/mediarecords.h"
#include "settings/generalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {

bool isPlaylistFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
}

namespace {

bool isBlankOrControl(QChar c)
{
    // Codes up to 0x20 include the carriage return that a CRLF file leaves at the end of each
    // line.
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

QString decodeLine(QByteArrayView bytes)
{
    // Stateless decoding counts a sequence cut off at the end of the line as an error instead of
    // waiting for more bytes. Each line is judged alone, so one Latin-1 line does not change how
    // the others are read.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: an 8-bit playlist written by an older player.
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// Takes the lines of a playlist one at a time.
class M3uLines
{
public:
    explicit M3uLines(QList<PlaylistEntry> &entries) : m_entries(entries) {}

    // False when the line would be one entry too many.
    bool add(QByteArrayView bytes)
    {
        // Left in place, a byte order mark would stand before the # of a first line "#EXTM3U" and
        // make it look like a path.
        if (m_first && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        m_first = false;
        const QString line = trimLine(decodeLine(bytes));
        if (line.startsWith(u'#')) {
            // Blank lines and other # lines leave the pending info in place; a second #EXTINF
            // replaces it, and the next path takes it.
            if (line.startsWith(QLatin1String("#EXTINF")))
                m_pendingInfo = line;
            return true;
        }
        if (line.isEmpty())
            return true;
        // Tested only when a path arrives, so comments and blank lines after the last permitted
        // entry are still accepted.
        if (m_entries.size() >= kMaxPlaylistEntries)
            return false;
        m_entries.append({line, m_pendingInfo});
        m_pendingInfo.clear();
        return true;
    }

private:
    QList<PlaylistEntry> &m_entries;
    QString m_pendingInfo;
    bool m_first = true;
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether a character would end or change a playlist line: line breaks and other control
// characters, and the Unicode line and paragraph separators some readers split at.
bool breaksLine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// "." and ".." taken out ("/../m" is "/m"), separators made single; a network path
// ("//SERVER/share/a.mp3") keeps its two leading slashes.
QString cleanEntryPath(const QString &path)
{
    // One leading slash is taken off before cleaning and put back afterwards:
    // "//SERVER/share/../a.mp3" becomes "//SERVER/a.mp3". Three leading slashes do not count as a
    // network path and end up as one.
    const bool network = path.startsWith(QLatin1String("//")) && path.size() > 2 && path.at(2) != u'/';
    QString clean = QDir::cleanPath(network ? path.mid(1) : path);
    // cleanPath keeps the ".." of "/../m": above the root is the root.
    while (clean.startsWith(QLatin1String("/../")))
        clean.remove(0, 3);
    if (clean == QLatin1String("/.."))
        clean = QStringLiteral("/");
    return network ? QLatin1Char('/') + clean : clean;
}

} // namespace

QList<PlaylistEntry> parseM3u(const QByteArray &bytes)
{
    QList<PlaylistEntry> entries;
    M3uLines lines(entries);
    qsizetype from = 0;
    // After a final newline, from equals the size and one empty line is added, which M3uLines
    // ignores.
    while (from <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        if (!lines.add(QByteArrayView(bytes).sliced(from, end - from)))
            break;
        from = end + 1;
    }
    return entries;
}

bool readM3uFile(const QString &file, QList<PlaylistEntry> &entries, QString *error)
{
    entries.clear();
    const auto fail = [&](const QString &why) {
        // M3uLines appends straight into entries, so a failure halfway must empty it: the caller
        // gets the whole list or nothing.
        entries.clear();
        if (error)
            *error = why;
        return false;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(errnoText(errno));
    const FileCloser closer{fd};
    struct stat st {
    };
    // The open descriptor is examined, not the path, so type and size belong to the very file that
    // is read.
    if (::fstat(fd, &st) != 0)
        return fail(errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file"));
    const QString tooLarge = QStringLiteral("larger than %1 MB").arg(kMaxPlaylistBytes / (1024 * 1024));
    if (st.st_size > kMaxPlaylistBytes)
        return fail(tooLarge);
    M3uLines lines(entries);
    const QString tooMany = QStringLiteral("more than %1 entries").arg(kMaxPlaylistEntries);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    QByteArray partial; // the start of a line that goes on in the next block
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errnoText(errno));
        if (n == 0)
            break;
        // A file that grows while it is read is refused too.
        total += n;
        if (total > kMaxPlaylistBytes)
            return fail(tooLarge);
        const QByteArrayView data(block.constData(), n);
        qsizetype from = 0;
        for (qsizetype end = data.indexOf('\n'); end >= 0; end = data.indexOf('\n', from)) {
            bool taken;
            // A line lying within one block is passed on without copying; one begun earlier is
            // joined first. "/a/b" ending one block and ".mp3" with its newline starting the next
            // give "/a/b.mp3".
            if (partial.isEmpty()) {
                taken = lines.add(data.sliced(from, end - from));
            } else {
                partial += data.sliced(from, end - from);
                taken = lines.add(partial);
                partial.clear();
            }
            if (!taken)
                return fail(tooMany);
            from = end + 1;
        }
        // A line longer than a block piles up here over several rounds, bounded by
        // kMaxPlaylistBytes.
        partial += data.sliced(from);
    }
    // The last line may lack its newline, so what is left over is a line too.
    if (!partial.isEmpty() && !lines.add(partial))
        return fail(tooMany);
    return true;
}

QString m3uPathLine(const QString &path)
{
    const bool asItStands = !path.isEmpty() && trimLine(path) == path && !path.startsWith(u'#')
                            && std::none_of(path.cbegin(), path.cend(), breaksLine);
    if (asItStands)
        return path;
    if (isUrlEntry(path))
        return QUrl(path).toString(QUrl::FullyEncoded);
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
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
        out += m3uPathLine(e.path).toUtf8();
        out += '\n';
    }
    return out;
}

bool writeM3uFile(const QString &file, const QList<PlaylistEntry> &entries, QString *error)
{
    QSaveFile f(file);
    const QByteArray bytes = formatM3u(entries);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an existing playlist as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool isUrlEntry(const QString &entryPath)
{
    // RFC 3986: a letter, then letters, digits, "+", "-" and ".".
    const qsizetype colon = entryPath.indexOf(u':');
    // Two slashes must follow the first colon, so a file named "Live: one.mp3" stays a path.
    if (colon < 1 || !entryPath.mid(colon + 1).startsWith(QLatin1String("//")))
        return false;
    const auto schemeChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+'
               || c == u'-' || c == u'.';
    };
    const QStringView scheme = QStringView(entryPath).left(colon);
    return scheme.front().isLetter() && std::all_of(scheme.begin(), scheme.end(), schemeChar);
}

QString resolveEntryPath(const QString &playlistFile, const QString &entryPath)
{
    if (isUrlEntry(entryPath)) {
        const QUrl url(entryPath);
        // Only file URLs become paths; others are returned untouched, since path cleaning would
        // fold their double slash.
        if (url.isLocalFile())
            return cleanEntryPath(url.toLocalFile());
        return entryPath;
    }
    if (QDir::isAbsolutePath(entryPath))
        return cleanEntryPath(entryPath);
    // In "/lists/x.m3u", the entry "../m/a.mp3" resolves to "/m/a.mp3".
    return QDir::cleanPath(QFileInfo(playlistFile).absoluteDir().filePath(entryPath));
}

PlaylistEntry entryFromPlaylist(const QString &fromPlaylistFile, const PlaylistEntry &entry)
{
    // A relative path has meaning only beside its own playlist, so it is made independent of it
    // here; URLs and absolute paths keep their exact text.
    if (entry.path.isEmpty() || isUrlEntry(entry.path) || QDir::isAbsolutePath(entry.path))
        return entry;
    return {resolveEntryPath(fromPlaylistFile, entry.path), entry.info};
}

QString playlistFileNameFor(const QString &name)
{
    QString out = name.trimmed();
    for (QChar &c : out) {
        // A slash would split the name into folders: "AC/DC" becomes "AC-DC".
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("Playlist");
    return out;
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
    // Artist and title go in through one arg call, so a "%3" inside the artist is not taken for
    // the title's place.
    return QStringLiteral("#EXTINF:%1,%2 - %3").arg(seconds).arg(oneLine(artist), oneLine(title));
}

QString makeExtInfLine(const QString &file)
{
    const int format = formatOfFile(file);
    // An empty result makes formatM3u write the path without an info line.
    if (format < 0)
        return {};
    TagFields tags;
    StreamInfo stream;
    if (!readMediaFile(file, format, GeneralSettings{}, tags, stream))
        return {};
    // The conversion drops the fraction of a second: 215.9 is written as 215.
    return extInfLine(qint64(stream.duration), tags.artist, tags.title);
}

} // namespace kolvane
