/*
 * Inserts, finds and reads rows of `maindata`, and works out where a row's file lies on this
 * machine. Both ways of appending take their SQL from appendStatement() and their values from
 * bindAppendedRow(), so the column list, the text list and the binding order have to be changed
 * together. Texts can be encoded beforehand in an AppendedTexts, which must outlive the insert
 * that borrows its bytes. Appending does not mark the pick lists stale; the caller does that after
 * its last row. fullPath() uses no database, just the list of mounted volumes.
 */
#include "archive/recordaccess.h"

#include "archive/connection.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"

#include <QScopeGuard>
#include <QStringEncoder>

#include <array>

namespace kolvane {

namespace {

bool isNetworkId(const QString &diskId)
{
    return diskId.startsWith(QLatin1String("//"));
}

QString stripDriveLetter(const QString &path)
{
    // The size is tested first so that at(1) exists. isLetter() accepts letters of every script,
    // hence the extra limit to ASCII: "C:/Music/a.mp3" becomes "/Music/a.mp3", while a path
    // starting with "é:" is kept.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128)
        return path.mid(2);
    return path;
}

// Joins a mount point and a path below it without doubling the "/".
QString joinBelow(const QString &mountPoint, const QString &below)
{
    QString base = mountPoint;
    // A root mount point "/" is reduced to an empty base here, so that "/" and "/home/a.mp3" give
    // "/home/a.mp3" and not "//home/a.mp3". With nothing below it, the empty base is turned back
    // into "/".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (below.isEmpty())
        return base.isEmpty() ? QStringLiteral("/") : base;
    if (below.startsWith(QLatin1Char('/')))
        return base + below;
    return base + QLatin1Char('/') + below;
}

} // namespace

void markPickListsStale(Connection &connection)
{
    connection.notifyContentsChanged();
}

void runStatement(Connection &connection, const QString &sql, MarkStale mark)
{
    // When exec() throws, the mark below is not reached: a failed statement leaves the pick lists
    // as they were.
    connection.exec(sql);
    if (mark == MarkStale::Yes)
        markPickListsStale(connection);
}

int getMaxId(Connection &connection)
{
    // max() over an empty table still yields one row, holding NULL, which is read as 0; the other
    // branch covers a query without a row.
    Statement q(connection, QStringLiteral("select max(id) from maindata"));
    return q.next() ? q.toInt(0) : 0;
}

int findRow(Connection &connection, const QString &path, const QString &diskId)
{
    Statement &q = connection.cachedStatement(
        QStringLiteral("select id from maindata where dPath = ?1 and dDriveSerialNumber = ?2"));
    // Only the lookup removes the drive letter. bindAppendedRow() stores rec.path unchanged, so a
    // row can be found here only if its path was stored without one.
    q.bind(1, stripDriveLetter(path));
    q.bind(2, diskId);
    const int id = q.next() ? q.toInt(0) : -1;
    // The statement stays in the connection's cache, so it is reset once the id is read; left in
    // the middle of its result it would keep a read of the archive open.
    q.reset();
    return id;
}

namespace {

// The order of these names is the order in which bindAppendedRow() binds: 10 texts, 2 numbers, 4
// texts, 3 numbers, the length, 7 numbers, 3 flags, 1 text, the group, 5 dates and times, 3 keys,
// together 40.
constexpr const char *kAppendColumns =
    "insert into maindata (dTitle, dArtist, dAlbum, dComment, dComposer, dGenre, dEncoder, dCopyright, "
    "dLanguage, dLink, dYear, dTrack, dPath, dDriveSerialNumber, dDriveLabel, dDriveLetter, dDriveType, "
    "dFormat, dFileSize, dLength, dMPEGVersion, dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, "
    "dMPEGFrames, dMPEGEmphasis, dMPEGCRC, dMPEGCopyright, dMPEGOriginal, dMPEGEncoder, dGroupId, "
    "dDateAdded, dTimeAdded, dFileDate, dFileModified, dFileChanged, dArtistKey, dAlbumKey, dGenreKey) values ";
// Must equal the number of names above, as it sets the question marks per row. A full batch has 64
// * 40 = 2560 parameters, which has to stay below SQLite's limit for one statement.
constexpr int kAppendedColumnCount = 40;

// The text values of a row, in the order of the insert's columns, and their columns.
constexpr std::array<const char *, 15> kAppendedTextColumns{"dTitle",      "dArtist",      "dAlbum",
                                                            "dComment",    "dComposer",    "dGenre",
                                                            "dEncoder",    "dCopyright",   "dLanguage",
                                                            "dLink",       "dPath",        "dDriveSerialNumber",
                                                            "dDriveLabel", "dDriveLetter", "dMPEGEncoder"};

// Parallel to kAppendedTextColumns. The pointers lead into `rec` and are valid only as long as it
// lives. An entry left out would still compile and leave a null pointer at the end.
std::array<const QString *, kAppendedTextColumns.size()> appendedTexts(const ArchiveRow &rec)
{
    return {&rec.title, &rec.artist,  &rec.album,      &rec.comment,     &rec.composer,
            &rec.genre, &rec.encoder, &rec.copyright,  &rec.language,    &rec.link,
            &rec.path,  &rec.diskId,  &rec.driveLabel, &rec.driveLetter, &rec.mpegEncoder};
}

// Binds the 40 values of a row to the parameters after `i` (its texts from `encoded` when given);
// returns the last one bound.
int bindAppendedRow(Statement &q, int i, const ArchiveRow &rec, const AppendedTexts *encoded = nullptr)
{
    const auto texts = appendedTexts(rec);
    size_t next = 0;
    // Texts and numbers alternate in the column list, so the texts have a counter of their own:
    // `next` runs from 0 to 14 while `i` runs over all 40 parameters of the row.
    const auto bindText = [&] {
        if (encoded)
            q.bindUtf8Static(++i, encoded->at(next));
        else
            q.bind(++i, *texts.at(next));
        ++next;
    };
    for (int t = 0; t < 10; ++t)
        bindText();
    q.bind(++i, int(rec.year));
    q.bind(++i, int(rec.track));
    for (int t = 0; t < 4; ++t)
        bindText();
    for (int32_t n : {rec.driveTypeNo, rec.format, rec.fileSize})
        q.bind(++i, int(n));
    q.bind(++i, rec.length);
    for (int32_t n : {rec.formatVersion, rec.formatDetail, rec.mpegBitRate, rec.mpegFrequency, rec.channelMode,
                      rec.mpegFrames, rec.formatFlags})
        q.bind(++i, int(n));
    for (bool flag : {rec.mpegCrc, rec.mpegCopyright, rec.mpegOriginal})
        q.bind(++i, flag ? 1 : 0);
    bindText();
    q.bind(++i, int(rec.groupId));
    q.bindDateOnly(++i, rec.dateAdded);
    // A row without a date gets NULL as its time of day, so that it cannot be taken for one added
    // at midnight.
    if (isZeroDate(rec.dateAdded))
        q.bind(++i, nullptr);
    else
        q.bind(++i, rec.dateAdded.time());
    q.bindDateOnly(++i, rec.fileDate);
    // 0 means that the time is not known and is stored as NULL.
    for (qint64 time : {rec.fileModified, rec.fileChanged}) {
        if (time != 0)
            q.bind(++i, time);
        else
            q.bind(++i, nullptr);
    }
    // The keys are written together with the texts because the trigger of sortkeys reacts to
    // updates only; without this a new row would begin with stale keys.
    for (const QString *text : {&rec.artist, &rec.album, &rec.genre})
        q.bind(++i, sortkeys::keyOf(*text));
    // The caller passes this on as the start of the next row: the first row takes parameters 1 to
    // 40, the second 41 to 80.
    return i;
}

// The insert statement of 1 to kAppendBatch rows, kept by the connection.
Statement &appendStatement(Connection &connection, qsizetype rows)
{
    // Built once per process. `sql` grows by one group of question marks per round, so the entry
    // at index n - 1 inserts n rows; three rows use index 2. The fixed texts also let the
    // connection find its cached statement again.
    static const QStringList statements = [] {
        QString one = QStringLiteral("(?");
        for (int c = 1; c < kAppendedColumnCount; ++c)
            one += QStringLiteral(", ?");
        one += QLatin1Char(')');
        QStringList all;
        QString sql = QLatin1String(kAppendColumns) + one;
        for (qsizetype r = 1; r <= kAppendBatch; ++r) {
            all << sql;
            sql += QStringLiteral(", ") + one;
        }
        return all;
    }();
    // An empty list or one longer than kAppendBatch has no statement; callers split longer lists
    // themselves.
    Q_ASSERT(rows >= 1 && rows <= kAppendBatch);
    return connection.cachedStatement(statements.at(rows - 1));
}

} // namespace

int appendRow(Connection &connection, const ArchiveRow &rec)
{
    Statement &q = appendStatement(connection, 1);
    bindAppendedRow(q, 0, rec);
    q.exec();
    // The id belongs to the connection's latest insert, so it is read before anything else can
    // insert through this connection.
    return int(connection.lastInsertRowId());
}

AppendedTexts::AppendedTexts(const ArchiveRow &row)
{
    // All values lie one after another in a single buffer, and m_ends holds offsets, not pointers,
    // so copying or moving the object keeps them right. The texts "ab", "" and "é" give the ends
    // 2, 2 and 4.
    const auto texts = appendedTexts(row);
    qsizetype most = 0;
    for (const QString *text : texts)
        most += text->size() * 3; // at most three bytes per UTF-16 unit
    m_bytes.resize(size_t(most));
    m_ends.reserve(texts.size());
    // Stateless, so that each text is encoded by itself: half a surrogate pair at the end of one
    // value must not be carried over into the next.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = m_bytes.data();
    for (const QString *text : texts) {
        end = encoder.appendToBuffer(end, *text);
        m_ends.push_back(quint32(end - m_bytes.data()));
    }
    // The buffer was sized for the worst case; this cuts it to the bytes written.
    m_bytes.resize(size_t(end - m_bytes.data()));
}

size_t AppendedTexts::count()
{
    return kAppendedTextColumns.size();
}

QLatin1StringView AppendedTexts::column(size_t n)
{
    return QLatin1StringView(kAppendedTextColumns.at(n));
}

std::string_view AppendedTexts::at(size_t n) const
{
    // A value begins where the one before it ends: with ends 2, 2 and 4 the value 1 is empty and
    // the value 2 is bytes 2 and 3. The view is valid while this object lives unchanged. On an
    // empty object at() throws std::out_of_range.
    const quint32 begin = n == 0 ? 0 : m_ends.at(n - 1);
    return std::string_view(m_bytes).substr(begin, m_ends.at(n) - begin);
}

QList<int> appendRows(Connection &connection, const QList<const ArchiveRow *> &rows)
{
    return appendRows(connection, rows, {});
}

QList<int> appendRows(Connection &connection, const QList<const ArchiveRow *> &rows,
                      const QList<const AppendedTexts *> &texts)
{
    if (rows.isEmpty())
        return {};
    Q_ASSERT(texts.isEmpty() || texts.size() == rows.size());
    Statement &q = appendStatement(connection, rows.size());
    // The texts are bound without a copy: the statement lets go of them before returning.
    const auto release = qScopeGuard([&q] {
        // Runs as well when exec() throws, so that the cached statement does not keep pointers
        // into texts the caller may free afterwards.
        q.reset();
        q.clearBindings();
    });
    int i = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const AppendedTexts *encoded = texts.isEmpty() ? nullptr : texts.at(r);
        // The choice is made row by row: a null or empty entry in `texts` falls back to the row's
        // own strings, so encoded and plain rows can share a batch.
        i = bindAppendedRow(q, i, *rows.at(r), encoded && !encoded->isEmpty() ? encoded : nullptr);
    }
    q.exec();
    // The statement holds the archive's write lock, and each row of an AUTOINCREMENT table gets an
    // id above every earlier one: the rows have the last id and the ones just before it.
    const int last = int(connection.lastInsertRowId());
    QList<int> ids;
    ids.reserve(rows.size());
    // Counts down so that the ids come out in the order of `rows`: with last = 107 and three rows
    // they are 105, 106 and 107.
    for (qsizetype r = rows.size() - 1; r >= 0; --r)
        ids.append(last - int(r));
    return ids;
}

namespace {

// The file's id and the values of its stream.
void readStreamColumns(ArchiveRow &rec, const Statement &row)
{
    rec.id = row.toInt(QStringLiteral("Id"));
    rec.format = row.toInt(QStringLiteral("dFormat"));
    rec.formatVersion = row.toInt(QStringLiteral("dMPEGVersion"));
    rec.formatDetail = row.toInt(QStringLiteral("dMPEGLayer"));
    rec.mpegBitRate = row.toInt(QStringLiteral("dMPEGBitRate"));
    rec.channelMode = row.toInt(QStringLiteral("dChannelMode"));
    rec.mpegFrequency = row.toInt(QStringLiteral("dMPEGFrequency"));
    rec.mpegFrames = row.toInt(QStringLiteral("dMPEGFrames"));
    rec.formatFlags = row.toInt(QStringLiteral("dMPEGEmphasis"));
    rec.driveLetter = QStringLiteral(" ");
    rec.mpegEncoder = row.toText(QStringLiteral("dMPEGEncoder"));
    // Exactly 1 counts as set; NULL and other numbers give false.
    rec.mpegCrc = row.toInt(QStringLiteral("dMPEGCRC")) == 1;
    rec.mpegCopyright = row.toInt(QStringLiteral("dMPEGCopyright")) == 1;
    rec.mpegOriginal = row.toInt(QStringLiteral("dMPEGOriginal")) == 1;
    rec.length = row.toDouble(QStringLiteral("dLength"));
    // dTimeAdded is not read, so the time of day of the adding is not in the record.
    rec.dateAdded = row.toDateTime(QStringLiteral("dDateAdded"));
    rec.fileDate = row.toDateTime(QStringLiteral("dFileDate"));
}

} // namespace

void readRowComplete(ArchiveRow &rec, const Statement &row)
{
    readStreamColumns(rec, row);
    rec.groupId = row.toInt(QStringLiteral("dGroupId"));
    // These two columns may be absent from the select: the index is looked up first, and a
    // negative one gives 0, the same value that stands for an unknown time when appending.
    const int modified = row.columnIndex(QStringLiteral("dFileModified"));
    rec.fileModified = modified >= 0 ? row.toInt64(modified) : 0;
    const int changed = row.columnIndex(QStringLiteral("dFileChanged"));
    rec.fileChanged = changed >= 0 ? row.toInt64(changed) : 0;
    rec.year = row.toInt(QStringLiteral("dYear"));
    rec.track = row.toInt(QStringLiteral("dTrack"));
    rec.fileSize = row.toInt(QStringLiteral("dFileSize"));
    rec.driveTypeNo = row.toInt(QStringLiteral("dDriveType"));
    rec.title = row.toText(QStringLiteral("dTitle"));
    rec.artist = row.toText(QStringLiteral("dArtist"));
    rec.album = row.toText(QStringLiteral("dAlbum"));
    rec.comment = row.toText(QStringLiteral("dComment"));
    rec.genre = row.toText(QStringLiteral("dGenre"));
    rec.encoder = row.toText(QStringLiteral("dEncoder"));
    rec.composer = row.toText(QStringLiteral("dComposer"));
    rec.copyright = row.toText(QStringLiteral("dCopyright"));
    rec.language = row.toText(QStringLiteral("dLanguage"));
    rec.link = row.toText(QStringLiteral("dLink"));
    rec.path = row.toText(QStringLiteral("dPath"));
    rec.diskId = row.toText(QStringLiteral("dDriveSerialNumber"));
    rec.driveLabel = row.toText(QStringLiteral("dDriveLabel"));
}

QString fullPath(const QString &path, const QString &diskId, const MountedVolumes &volumes)
{
    if (isNetworkId(diskId)) {
        for (const MountedVolume &v : volumes) {
            // Server and share names are compared without regard to case. An entry without a
            // prefix cannot be matched against a whole network path and is passed over.
            if (v.sharePrefix.isEmpty() || v.diskId.compare(diskId, Qt::CaseInsensitive) != 0)
                continue;
            QString prefix = v.sharePrefix;
            while (prefix.endsWith(QLatin1Char('/')))
                prefix.chop(1);
            if (!path.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            // For "//SERVER/share/dir/a.mp3" and the prefix "//SERVER/share" the rest is
            // "/dir/a.mp3", which below "/mnt/share" gives "/mnt/share/dir/a.mp3".
            const QString rest = path.mid(prefix.size());
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
                continue; // "//SERVER/share2" does not lie below "//SERVER/share"
            return joinBelow(v.mountPoint, rest);
        }
        // A network row ends here, so it is not looked for among the local volumes.
        return QString();
    }
    for (const MountedVolume &v : volumes) {
        if (isNetworkId(v.diskId) || v.diskId != diskId)
            continue;
        // The first fitting entry wins, so the order of `volumes` decides when a volume is mounted
        // both whole and by folder. Below, a folder "/@home" must not take "/@home2/a.mp3", hence
        // the test for "/" after the prefix; unlike a share's, this prefix has to come without a
        // trailing "/".
        if (v.sharePrefix.isEmpty())
            return joinBelow(v.mountPoint, path);
        // A folder of the volume mounted on its own (bind mount, btrfs subvolume): the rows below it.
        if (path.startsWith(v.sharePrefix)
            && (path.size() == v.sharePrefix.size() || path.at(v.sharePrefix.size()) == QLatin1Char('/')))
            return joinBelow(v.mountPoint, path.mid(v.sharePrefix.size()));
    }
    return QString();
}

QString rowFullPath(const ArchiveRow &rec, const MountedVolumes &volumes)
{
    return fullPath(rec.path, rec.diskId, volumes);
}

} // namespace kolvane
