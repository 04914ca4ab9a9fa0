/*
 * Brings rows of maindata in line with their files along three routes: one row, many rows in
 * batches, and one row just after a tag was saved. The first two take rows the caller has already
 * filled and write only where a column differs, with texts and other values in separate updates.
 * The third reads the tag from the file itself and updates without comparing. Parameters are bound
 * by position throughout, so the order of columns in the SQL, the name tables and the binding code
 * must stay in step.
 */
#include "rowrefresh.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "media/filerowreader.h"
#include "media/rowfields.h"

#include <QFile>

#include <sys/stat.h>

namespace kolvane {

// An id that has no row matches neither update and gives false, the same as a row that is already
// up to date. The comparisons use "is" because "=" gives null when either side is null, and the
// update could then skip a row that differs.
bool storeRereadRow(Connection &connection, const ArchiveRow &row)
{
    // Two statements, each writing its columns only where one of them differs: a file read again
    // unchanged costs two lookups and no write, and a row whose texts stay as they were (only its
    // times or size changed) is not queued for the text index again.
    Statement &texts = connection.cachedStatement(QStringLiteral(
        "update maindata set dTitle = ?1, dArtist = ?2, dAlbum = ?3, dComment = ?4, dComposer = ?5, dGenre = ?6, "
        "dEncoder = ?7, dCopyright = ?8, dLanguage = ?9, dLink = ?10 where id = ?11 and not (dTitle is ?1 and "
        "dArtist is ?2 and dAlbum is ?3 and dComment is ?4 and dComposer is ?5 and dGenre is ?6 and dEncoder is ?7 "
        "and dCopyright is ?8 and dLanguage is ?9 and dLink is ?10)"));
    // The counter is raised before each bind, so the texts take ?1 to ?10 and the id ?11. The list
    // below must keep the order of the columns in the SQL.
    int i = 0;
    for (const QString *text : {&row.title, &row.artist, &row.album, &row.comment, &row.composer, &row.genre,
                                &row.encoder, &row.copyright, &row.language, &row.link})
        texts.bind(++i, *text);
    texts.bind(++i, int(row.id));
    texts.exec();
    // Read before anything else runs on the connection: the count belongs to the latest statement,
    // and the sort keys or the second update could replace it.
    bool changed = connection.changes() > 0;
    if (changed)
        sortkeys::computeKeysOfRow(connection, row.id);

    Statement &values = connection.cachedStatement(QStringLiteral(
        "update maindata set dYear = ?1, dTrack = ?2, dFileSize = ?3, dLength = ?4, dMPEGVersion = ?5, "
        "dMPEGLayer = ?6, dMPEGBitrate = ?7, dMPEGFrequency = ?8, dChannelMode = ?9, dMPEGFrames = ?10, "
        "dMPEGEmphasis = ?11, dMPEGCRC = ?12, dMPEGCopyright = ?13, dMPEGOriginal = ?14, dMPEGEncoder = ?15, "
        "dFileDate = ?16, dFileModified = ?17, dFileChanged = ?18 where id = ?19 and not (dYear is ?1 and "
        "dTrack is ?2 and dFileSize is ?3 and dLength is ?4 and dMPEGVersion is ?5 and dMPEGLayer is ?6 and "
        "dMPEGBitrate is ?7 and dMPEGFrequency is ?8 and dChannelMode is ?9 and dMPEGFrames is ?10 and "
        "dMPEGEmphasis is ?11 and dMPEGCRC is ?12 and dMPEGCopyright is ?13 and dMPEGOriginal is ?14 and "
        "dMPEGEncoder is ?15 and dFileDate is ?16 and dFileModified is ?17 and dFileChanged is ?18)"));
    // Numbering starts again for the second statement: four single binds take ?1 to ?4, the
    // integers ?5 to ?11, the flags ?12 to ?14, the encoder ?15, the dates ?16 to ?18 and the id
    // ?19.
    i = 0;
    values.bind(++i, int(row.year));
    values.bind(++i, int(row.track));
    values.bind(++i, int(row.fileSize));
    values.bind(++i, row.length);
    for (int32_t n : {row.formatVersion, row.formatDetail, row.mpegBitRate, row.mpegFrequency, row.channelMode,
                      row.mpegFrames, row.formatFlags})
        values.bind(++i, int(n));
    for (bool flag : {row.mpegCrc, row.mpegCopyright, row.mpegOriginal})
        values.bind(++i, flag ? 1 : 0);
    values.bind(++i, row.mpegEncoder);
    values.bindDateOnly(++i, row.fileDate);
    // Zero means that no time is known; it is stored as null, so the row counts as never having
    // recorded one.
    for (qint64 time : {row.fileModified, row.fileChanged}) {
        if (time != 0)
            values.bind(++i, time);
        else
            values.bind(++i, nullptr);
    }
    values.bind(++i, int(row.id));
    values.exec();
    changed = changed || connection.changes() > 0;
    return changed;
}

namespace {

// The counts size the name tables and the placeholders of each row. A table with fewer names than
// its count still compiles and ends in null pointers, so change both together, along with
// bindTexts or bindValues.
constexpr int kTextColumns = 10;
constexpr int kValueColumns = 18;
const char *const kTextNames[kTextColumns] = {"dTitle", "dArtist",  "dAlbum",     "dComment",  "dComposer",
                                              "dGenre", "dEncoder", "dCopyright", "dLanguage", "dLink"};
const char *const kValueNames[kValueColumns] = {"dYear",          "dTrack",        "dFileSize",     "dLength",
                                                "dMPEGVersion",   "dMPEGLayer",    "dMPEGBitrate",  "dMPEGFrequency",
                                                "dChannelMode",   "dMPEGFrames",   "dMPEGEmphasis", "dMPEGCRC",
                                                "dMPEGCopyright", "dMPEGOriginal", "dMPEGEncoder",  "dFileDate",
                                                "dFileModified",  "dFileChanged"};

// "update maindata set <c> = v.columnN, ... from (values (?, ...), ...) as v where maindata.id =
// v.column1 and not (<c> is v.columnN and ...)" for `rows` rows: the columns written only where
// one of them differs.
QString updateManySql(const char *const *names, int columns, qsizetype rows)
{
    QString set, same;
    for (int c = 0; c < columns; ++c) {
        const QString column = QLatin1String(names[c]);
        // SQLite names the columns of a values list column1, column2 and so on. The id is column1
        // and c counts from 0, so dTitle (c = 0) is v.column2 and dLink (c = 9) is v.column11.
        const QString value = QStringLiteral("v.column%1").arg(c + 2);
        set += (c ? QStringLiteral(", ") : QString()) + column + QStringLiteral(" = ") + value;
        same += (c ? QStringLiteral(" and ") : QString()) + column + QStringLiteral(" is ") + value;
    }
    // One placeholder for the id and one per column: 11 a row for the texts, 19 for the values.
    QString one = QStringLiteral("(?");
    for (int c = 0; c < columns; ++c)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    QStringList values;
    for (qsizetype r = 0; r < rows; ++r)
        values << one;
    return QStringLiteral("update maindata set ") + set + QStringLiteral(" from (values ")
           + values.join(QStringLiteral(", ")) + QStringLiteral(") as v where maindata.id = v.column1 and not (") + same
           + QLatin1Char(')');
}

// A full batch of values binds 64 * 19 = 1216 parameters; a larger batch has to stay within
// SQLite's limit on parameters per statement.
constexpr qsizetype kRowsPerUpdate = 64;

// The number of rows must lie between 1 and kRowsPerUpdate, since it is used as an index less one.
Statement &updateManyStatement(Connection &connection, bool texts, qsizetype rows)
{
    // The SQL for each row count from 1 to 64 is built once, on the first call, and kept; later
    // calls only look it up.
    static const auto statements = [](const char *const *names, int columns) {
        QStringList all;
        for (qsizetype r = 1; r <= kRowsPerUpdate; ++r)
            all << updateManySql(names, columns, r);
        return all;
    };
    static const QStringList textStatements = statements(kTextNames, kTextColumns);
    static const QStringList valueStatements = statements(kValueNames, kValueColumns);
    return connection.cachedStatement((texts ? textStatements : valueStatements).at(rows - 1));
}

// The counter is shared by all rows of a statement, because plain "?" placeholders are numbered
// right through it: the first row takes 1 to 11, the second 12 to 22.
void bindTexts(Statement &q, int &i, const ArchiveRow &row)
{
    q.bind(++i, int(row.id));
    for (const QString *text : {&row.title, &row.artist, &row.album, &row.comment, &row.composer, &row.genre,
                                &row.encoder, &row.copyright, &row.language, &row.link})
        q.bind(++i, *text);
}

// Binds the id and then the columns in the order of kValueNames, 19 parameters a row.
void bindValues(Statement &q, int &i, const ArchiveRow &row)
{
    q.bind(++i, int(row.id));
    q.bind(++i, int(row.year));
    q.bind(++i, int(row.track));
    q.bind(++i, int(row.fileSize));
    q.bind(++i, row.length);
    for (int32_t n : {row.formatVersion, row.formatDetail, row.mpegBitRate, row.mpegFrequency, row.channelMode,
                      row.mpegFrames, row.formatFlags})
        q.bind(++i, int(n));
    for (bool flag : {row.mpegCrc, row.mpegCopyright, row.mpegOriginal})
        q.bind(++i, flag ? 1 : 0);
    q.bind(++i, row.mpegEncoder);
    q.bindDateOnly(++i, row.fileDate);
    for (qint64 time : {row.fileModified, row.fileChanged}) {
        if (time != 0)
            q.bind(++i, time);
        else
            q.bind(++i, nullptr);
    }
}

} // namespace

void storeRereadRows(Connection &connection, const std::vector<const ArchiveRow *> &rows)
{
    // Whole statements of 64, 32, ... rows: a handful of statements are prepared, whatever the
    // number of rows at a time.
    size_t done = 0;
    // 100 rows go out as 64, 32 and 4. The last size, 1, takes whatever is left, so no row is
    // missed, and an empty list runs nothing.
    for (qsizetype size = kRowsPerUpdate; size >= 1; size /= 2) {
        while (qsizetype(rows.size() - done) >= size) {
            // Both updates cover the same rows, so `done` moves on only after the second.
            for (const bool texts : {true, false}) {
                Statement &q = updateManyStatement(connection, texts, size);
                int i = 0;
                for (qsizetype r = 0; r < size; ++r) {
                    if (texts)
                        bindTexts(q, i, *rows[done + size_t(r)]);
                    else
                        bindValues(q, i, *rows[done + size_t(r)]);
                }
                q.exec();
            }
            done += size_t(size);
        }
    }
}

RowTagValues updateRowFromTag(Connection &connection, int rowId, const QString &path, int tagType,
                              const ColumnWidths &widths)
{
    RowTagValues v;
    v.tagType = tagType;
    TagFields tag;
    readTagFields(path, tagType, tag);
    // The tag goes through a scratch row so that setRowFields applies the column widths; the SQL
    // and the returned values then both come from the cut texts.
    ArchiveRow stored;
    setRowFields(stored, tag, widths);
    v.year = stored.year;
    v.track = stored.track;
    TagFields &f = v.fields;
    // Made from the stored number, so a year of 0 gives "0" and not an empty text.
    f.year = QString::number(v.year);
    f.track = v.track;

    // The year and track always; the texts of the fields the tag kind holds.
    QString sql = QStringLiteral("update maindata set dYear = ?1, dTrack = ?2");
    QStringList texts;
    // Number fields are skipped because year and track already have ?1 and ?2. Fields the tag kind
    // does not hold stay out of the SQL, so the row keeps its old values there.
    for (const tags::FieldInfo &info : tags::fieldTable()) {
        if (info.storedAsNumber() || !info.heldBy(tagType))
            continue;
        f.*info.text = rowFieldText(stored, info.field);
        texts.append(f.*info.text);
        sql += QStringLiteral(", %1 = ?%2").arg(info.columnName()).arg(texts.size() + 2);
    }
    // With six texts, these take ?3 to ?8, the id ?9 and the two times ?10 and ?11.
    const int idParameter = int(texts.size()) + 3;
    // The file as this write left it: a re-read of changed files only need not read it again.
    sql += QStringLiteral(", dFileModified = ?%1, dFileChanged = ?%2 where id = ?%3")
               .arg(idParameter + 1)
               .arg(idParameter + 2)
               .arg(idParameter);
    Statement q(connection, sql);
    q.bind(1, v.year);
    q.bind(2, v.track);
    for (qsizetype i = 0; i < texts.size(); ++i)
        q.bind(int(i) + 3, texts.at(i));
    q.bind(idParameter, rowId);
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345.
        q.bind(idParameter + 1, qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        q.bind(idParameter + 2, qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000);
    } else {
        // Without a stat result the old times are cleared rather than kept, as they would describe
        // the file before the write.
        q.bind(idParameter + 1, nullptr);
        q.bind(idParameter + 2, nullptr);
    }
    q.exec();
    // Gets only the row's id, so it has to follow the update that stores the new texts.
    sortkeys::computeKeysOfRow(connection, rowId);
    markPickListsStale(connection);
    return v;
}

} // namespace kolvane
