#include "lists/rowsource.h"

#include <QHash>

#include <sqlite3.h>

#include <stdexcept>

namespace kolvane::gui {

namespace {

[[noreturn]] void fail(sqlite3 *db)
{
    throw std::runtime_error(sqlite3_errmsg(db));
}

// One prepared statement, finalized on scope exit.
class Query
{
public:
    Query(sqlite3 *db, const QString &sql, const QVariantList &params = {}) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail(db);
        for (int i = 0; i < params.size(); ++i)
            bind(i + 1, params[i]);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void bind(int index, const QVariant &value)
    {
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        default:
            if (value.isNull()) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            fail(m_db);
    }

    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db);
        return false;
    }

    int columnIndex(const char *name) const
    {
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            if (sqlite3_stricmp(sqlite3_column_name(m_stmt, i), name) == 0)
                return i;
        }
        return -1;
    }
    QString text(int col) const
    {
        if (col < 0)
            return {};
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
    }
    qint32 integer(int col) const { return col < 0 ? 0 : qint32(sqlite3_column_int64(m_stmt, col)); }
    double real(int col) const { return col < 0 ? 0.0 : sqlite3_column_double(m_stmt, col); }
    QDate date(int col) const
    {
        const QString t = text(col);
        return t.size() >= 10 ? QDate::fromString(t.left(10), Qt::ISODate) : QDate();
    }
    QVariant value(int col) const
    {
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, col)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, col));
        case SQLITE_NULL: return QVariant();
        default: return QVariant(text(col));
        }
    }
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Column positions of a maindata select, looked up once per statement.
struct RowColumns {
    explicit RowColumns(const Query &q)
    {
        const char *names[] = {"id", "dFormat", "dYear", "dTrack", "dFileSize", "dDriveType", "dMPEGVersion",
                               "dMPEGLayer", "dMPEGBitrate", "dChannelMode", "dMPEGFrequency", "dMPEGFrames",
                               "dMPEGEmphasis", "dTitle", "dArtist", "dAlbum", "dComment", "dGenre", "dEncoder",
                               "dComposer", "dCopyright", "dLanguage", "dLink", "dPath", "dDriveSerialNumber",
                               "dDriveLabel", "dMPEGEncoder", "dMPEGCRC", "dMPEGCopyright", "dMPEGOriginal",
                               "dLength", "dDateAdded", "dFileDate"};
        for (int i = 0; i < kCount; ++i)
            index[i] = q.columnIndex(names[i]);
    }
    static constexpr int kCount = 33;
    int index[kCount];
};

ListRow readRow(const Query &q, const RowColumns &c)
{
    const int *i = c.index;
    ListRow r;
    r.Id = q.integer(i[0]);
    r.Format = q.integer(i[1]);
    r.Year = q.integer(i[2]);
    r.Track = q.integer(i[3]);
    r.FileSize = q.integer(i[4]);
    r.DriveTypeNo = q.integer(i[5]);
    r.MpegVersion = q.integer(i[6]);
    r.MpegLayer = q.integer(i[7]);
    r.MpegBitRate = q.integer(i[8]);
    r.ChannelMode = q.integer(i[9]);
    r.MpegFrequency = q.integer(i[10]);
    r.MpegFrames = q.integer(i[11]);
    r.MpegEmphasis = q.integer(i[12]);
    r.Title = q.text(i[13]);
    r.Artist = q.text(i[14]);
    r.Album = q.text(i[15]);
    r.Comment = q.text(i[16]);
    r.Genre = q.text(i[17]);
    r.Encoder = q.text(i[18]);
    r.Composer = q.text(i[19]);
    r.Copyright = q.text(i[20]);
    r.Language = q.text(i[21]);
    r.Link = q.text(i[22]);
    r.Path = q.text(i[23]);
    r.DiskId = q.text(i[24]);
    r.DriveLabel = q.text(i[25]);
    r.MpegEncoder = q.text(i[26]);
    r.MpegCrc = q.integer(i[27]) == 1;
    r.MpegCopyright = q.integer(i[28]) == 1;
    r.MpegOriginal = q.integer(i[29]) == 1;
    r.Length = q.real(i[30]);
    r.DateAdded = q.date(i[31]);
    r.FileDate = q.date(i[32]);
    return r;
}

QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Only plain column names reach a statement text.
QString checkedColumn(const QString &column)
{
    for (QChar ch : column) {
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')) || ch.unicode() > 127)
            throw std::invalid_argument("bad column name");
    }
    if (column.isEmpty())
        throw std::invalid_argument("bad column name");
    return column;
}

} // namespace

QList<qint32> SqliteRowSource::selectIds(const Statement &statement)
{
    // Reading only the id through a wrapping select keeps the engine's sorter small.
    Query q(m_db, QStringLiteral("select id from (") + statement.sql + QStringLiteral(")"), statement.params);
    QList<qint32> ids;
    while (q.next())
        ids.append(q.integer(0));
    return ids;
}

QList<ListRow> SqliteRowSource::readRows(const QList<qint32> &ids)
{
    QList<ListRow> rows;
    rows.reserve(ids.size());
    for (qsizetype start = 0; start < ids.size(); start += kIdBatch) {
        const QList<qint32> batch = ids.mid(start, kIdBatch);
        QVariantList params;
        for (qint32 id : batch)
            params.append(id);
        Query q(m_db, QStringLiteral("select * from maindata where id in (") + placeholders(batch.size())
                          + QStringLiteral(")"), params);
        const RowColumns cols(q);
        QHash<qint32, ListRow> found;
        while (q.next()) {
            ListRow r = readRow(q, cols);
            found.insert(r.Id, std::move(r));
        }
        for (qint32 id : batch) {
            auto it = found.find(id);
            if (it != found.end())
                rows.append(*it);
        }
    }
    return rows;
}

QStringList SqliteRowSource::selectTexts(const Statement &statement)
{
    Query q(m_db, statement.sql, statement.params);
    QStringList texts;
    while (q.next())
        texts.append(q.text(0));
    return texts;
}

IdValues SqliteRowSource::columnOf(const Statement &statement, const QString &column)
{
    Query q(m_db, QStringLiteral("select id, ") + checkedColumn(column) + QStringLiteral(" from (") + statement.sql
                      + QStringLiteral(")"), statement.params);
    IdValues out;
    while (q.next()) {
        out.ids.append(q.integer(0));
        out.values.append(q.value(1));
    }
    return out;
}

IdValues SqliteRowSource::columnOfIds(const QList<qint32> &ids, const QString &column)
{
    IdValues out;
    const QString col = checkedColumn(column);
    for (qsizetype start = 0; start < ids.size(); start += kIdBatch) {
        const QList<qint32> batch = ids.mid(start, kIdBatch);
        QVariantList params;
        for (qint32 id : batch)
            params.append(id);
        Query q(m_db, QStringLiteral("select id, ") + col + QStringLiteral(" from maindata where id in (")
                          + placeholders(batch.size()) + QStringLiteral(")"), params);
        while (q.next()) {
            out.ids.append(q.integer(0));
            out.values.append(q.value(1));
        }
    }
    return out;
}

} // namespace kolvane::gui
