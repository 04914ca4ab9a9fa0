#include "archive/textindex.h"

#include "archive/connection.h"
#include "archive/statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace kolvane::textindex {

namespace {

// A character as SQL: char(n) or char(n, m, ...), so the statements stay ASCII.
QString sqlChars(const std::u32string &text)
{
    QStringList codes;
    for (const char32_t c : text)
        codes << QString::number(quint32(c));
    return QStringLiteral("char(") + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// What the index holds for a row: its indexed columns in one text, a line break between them,
// with the expanded characters replaced by their upper case.
QString indexedText(const QString &row)
{
    QStringList parts;
    for (const QString &column : columns())
        parts << QStringLiteral("ifnull(%1%2, '')").arg(row.isEmpty() ? QString() : row + QLatin1Char('.'), column);
    QString text = parts.join(QStringLiteral(" || char(10) || "));
    for (const auto &[from, to] : expandedCharacters())
        text = QStringLiteral("replace(%1, %2, %3)").arg(text, sqlChars(std::u32string(1, from)), sqlChars(to));
    return text;
}

// Queues a row whose indexed text changes: `indexed` keeps what the index holds for it (NULL when
// nothing), so indexPendingStep() can take that text out again. A row already queued keeps its
// first entry: the index still holds what that entry says.
QString queueOf(const QString &id, const QString &indexed)
{
    return QStringLiteral("INSERT OR IGNORE INTO maindata_text_pending (id, indexed) VALUES (%1, %2);")
        .arg(id, indexed);
}

// The UTF-8 of each expanded character and of its replacement.
struct Expansion {
    std::string from;
    std::string to;
};

const std::vector<Expansion> &expansionBytes()
{
    static const std::vector<Expansion> table = [] {
        std::vector<Expansion> out;
        for (const auto &[from, to] : expandedCharacters())
            out.push_back({QString::fromUcs4(&from, 1).toStdString(),
                           QString::fromUcs4(to.data(), qsizetype(to.size())).toStdString()});
        return out;
    }();
    return table;
}

// kolvane_index_text(dTitle, ..., dDriveLabel): indexText() of the row's values.
void indexTextFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::vector<std::string_view> values(static_cast<size_t>(argc));
    for (int a = 0; a < argc; ++a) {
        if (sqlite3_value_type(argv[a]) == SQLITE_NULL)
            continue;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[a]));
        if (text)
            values[size_t(a)] = std::string_view(text, size_t(sqlite3_value_bytes(argv[a])));
    }
    const std::string out = indexText(values.data(), values.size());
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The index text of a row of maindata, through the function above.
QString indexTextCall()
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(kIndexTextFunction), columns().join(QStringLiteral(", ")));
}

} // namespace

void registerFunctions(sqlite3 *db)
{
    int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
#ifdef SQLITE_INNOCUOUS
    flags |= SQLITE_INNOCUOUS;
#endif
    sqlite3_create_function_v2(db, kIndexTextFunction, int(columns().size()), flags, nullptr, &indexTextFunction,
                               nullptr, nullptr, nullptr);
}

std::string indexText(const std::string_view *values, size_t count)
{
    // Bytes are compared, as replace() does, so even text that is not valid UTF-8 comes out the
    // same: no expanded character's encoding can begin inside another's or inside a replacement.
    const std::vector<Expansion> &expansions = expansionBytes();
    std::string out;
    size_t total = count;
    for (size_t a = 0; a < count; ++a)
        total += values[a].size();
    out.reserve(total);
    for (size_t a = 0; a < count; ++a) {
        if (a > 0)
            out += '\n';
        const std::string_view text = values[a];
        size_t copied = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) < 0xC3)
                continue;
            for (const Expansion &e : expansions) {
                if (text.substr(i, e.from.size()) == e.from) {
                    out.append(text.substr(copied, i - copied));
                    out += e.to;
                    i += e.from.size() - 1;
                    copied = i + 1;
                    break;
                }
            }
        }
        out.append(text.substr(copied));
    }
    return out;
}

QString builtInIndexText()
{
    return indexedText(QString());
}

const QStringList &columns()
{
    static const QStringList names{
        QStringLiteral("dTitle"),      QStringLiteral("dArtist"),    QStringLiteral("dAlbum"),
        QStringLiteral("dComment"),    QStringLiteral("dComposer"),  QStringLiteral("dGenre"),
        QStringLiteral("dEncoder"),    QStringLiteral("dCopyright"), QStringLiteral("dLanguage"),
        QStringLiteral("dLink"),       QStringLiteral("dPath"),      QStringLiteral("dDriveSerialNumber"),
        QStringLiteral("dDriveLabel"),
    };
    return names;
}

const std::vector<std::pair<char32_t, std::u32string>> &expandedCharacters()
{
    static const std::vector<std::pair<char32_t, std::u32string>> table{
        {U'\u00DF', U"SS"},      {U'\u0131', U"I"},       {U'\u0149', U"\u02BCN"}, {U'\u017F', U"S"},
        {U'\u01F0', U"J\u030C"}, {U'\u1E96', U"H\u0331"}, {U'\u1E97', U"T\u0308"}, {U'\u1E98', U"W\u030A"},
        {U'\u1E99', U"Y\u030A"}, {U'\u1E9A', U"A\u02BE"}, {U'\uFB00', U"FF"},      {U'\uFB01', U"FI"},
        {U'\uFB02', U"FL"},      {U'\uFB03', U"FFI"},     {U'\uFB04', U"FFL"},     {U'\uFB05', U"ST"},
        {U'\uFB06', U"ST"},
    };
    return table;
}

bool isSearchableCharacter(char32_t c)
{
    if (c >= 1 && c < 0x80)
        return true;
    return c >= 0xC0 && c <= 0xFE && c != 0xD7 && c != 0xF7 && c != 0xDF;
}

namespace {

constexpr int kAutomerge = 16;
constexpr int kCrisismerge = 64;

QStringList mergeSettingStatements()
{
    return {
        QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('automerge', %1)").arg(kAutomerge),
        QStringLiteral("INSERT INTO maindata_text (maindata_text, rank) VALUES ('crisismerge', %1)").arg(kCrisismerge)};
}

} // namespace

bool hasMergeSettings(Connection &connection)
{
    Statement q(connection, QStringLiteral("SELECT k, v FROM maindata_text_config WHERE k IN ('automerge', "
                                           "'crisismerge')"));
    int matching = 0;
    while (q.next()) {
        const int wanted = q.toText(0) == QLatin1String("automerge") ? kAutomerge : kCrisismerge;
        if (q.toInt(1) == wanted)
            ++matching;
    }
    return matching == 2;
}

void applyMergeSettings(Connection &connection)
{
    for (const QString &sql : mergeSettingStatements())
        connection.exec(sql);
}

QStringList indexTableStatements()
{
    // One text per row, and only which rows hold a trigram (detail='none', no sizes): the
    // smallest and fastest index to write; the search's own condition checks the column.
    QStringList statements{QStringLiteral("CREATE VIRTUAL TABLE maindata_text USING fts5(texts, content='', "
                                          "tokenize='trigram', detail='none', columnsize=0)")};
    return statements + mergeSettingStatements();
}

QStringList createStatements()
{
    const QString names = columns().join(QStringLiteral(", "));
    const QString watched = QStringLiteral("id, ") + names;
    QStringList statements = indexTableStatements();
    statements += QStringList{
        QStringLiteral("CREATE TABLE maindata_text_pending (id INTEGER PRIMARY KEY, indexed TEXT)"),
        // Writing the index row by row from a trigger costs far more than the row itself (FTS5
        // flushes its pending terms at every statement), so the triggers only queue the rows;
        // indexPendingStep() indexes the queue a few statements at a time.
        QStringLiteral("CREATE TRIGGER maindata_text_insert AFTER INSERT ON maindata BEGIN %1 END")
            .arg(queueOf(QStringLiteral("new.id"), QStringLiteral("NULL"))),
        QStringLiteral("CREATE TRIGGER maindata_text_delete AFTER DELETE ON maindata BEGIN %1 END")
            .arg(queueOf(QStringLiteral("old.id"), indexedText(QStringLiteral("old")))),
        QStringLiteral("CREATE TRIGGER maindata_text_update AFTER UPDATE OF %1 ON maindata BEGIN %2 %3 END")
            .arg(watched, queueOf(QStringLiteral("old.id"), indexedText(QStringLiteral("old"))),
                 queueOf(QStringLiteral("new.id"), QStringLiteral("NULL"))),
    };
    return statements;
}

QString fillStatement()
{
    return QStringLiteral("INSERT INTO maindata_text (rowid, texts) SELECT id, %1 FROM maindata WHERE id > ?1 AND "
                          "id <= ?2")
        .arg(indexTextCall());
}

qint64 pendingRows(Connection &connection, qint64 atMost)
{
    Statement &q = connection.cachedStatement(
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM maindata_text_pending LIMIT ?)"));
    q.bind(1, atMost);
    q.next();
    const qint64 rows = q.toInt64(0);
    q.reset();
    return rows;
}

qint64 indexPendingStep(Connection &connection, qint64 maxRows)
{
    // The queued ids up to a bound, so the three statements take the same rows.
    qint64 last = 0;
    qint64 rows = 0;
    {
        Statement &q = connection.cachedStatement(
            QStringLiteral("SELECT max(id), count(*) FROM (SELECT id FROM maindata_text_pending ORDER BY id LIMIT ?)"));
        q.bind(1, maxRows);
        q.next();
        last = q.toInt64(0);
        rows = q.toInt64(1);
        q.reset();
    }
    if (rows == 0)
        return 0;
    // A contentless table forgets a row when given the text it was indexed with.
    Statement &forget = connection.cachedStatement(
        QStringLiteral("INSERT INTO maindata_text (maindata_text, rowid, texts) SELECT 'delete', id, indexed FROM "
                       "maindata_text_pending WHERE id <= ? AND indexed IS NOT NULL"));
    forget.bind(1, last);
    forget.exec();
    Statement &index = connection.cachedStatement(
        QStringLiteral("INSERT INTO maindata_text (rowid, texts) SELECT id, %1 FROM maindata WHERE id IN (SELECT id "
                       "FROM maindata_text_pending WHERE id <= ?)")
            .arg(indexTextCall()));
    index.bind(1, last);
    index.exec();
    if (rows < maxRows) {
        // The whole queue was taken: emptied at once instead of row by row.
        connection.cachedStatement(QStringLiteral("DELETE FROM maindata_text_pending")).exec();
        return rows;
    }
    Statement &done = connection.cachedStatement(QStringLiteral("DELETE FROM maindata_text_pending WHERE id <= ?"));
    done.bind(1, last);
    done.exec();
    return rows;
}

void forgetEverything(Connection &connection)
{
    connection.exec(QStringLiteral("INSERT INTO maindata_text (maindata_text) VALUES ('delete-all')"));
    connection.exec(QStringLiteral("DELETE FROM maindata_text_pending"));
}

void compact(Connection &connection)
{
    if (exists(connection))
        connection.exec(QStringLiteral("INSERT INTO maindata_text (maindata_text) VALUES ('optimize')"));
}

void mergeAfterUpdate(Connection &connection, qint64 changedRows)
{
    if (changedRows < kLargeUpdateRows)
        return;
    // The largest id stands for the number of rows.
    Statement rows(connection, QStringLiteral("SELECT max(id) FROM maindata"));
    const qint64 archiveRows = rows.next() ? rows.toInt64(0) : 0;
    if (changedRows * kLargeUpdateShare < archiveRows)
        return;
    compact(connection);
}

bool exists(Connection &connection)
{
    Statement q(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.bind(1, QString::fromLatin1(kPendingTable));
    return q.next();
}

bool narrowsEnough(Connection &connection, const QString &match)
{
    // The largest id stands for the number of rows (counting them would read a whole index).
    Statement &rows = connection.cachedStatement(QStringLiteral("SELECT max(id) FROM maindata"));
    const qint64 archiveRows = rows.next() ? rows.toInt64(0) : 0;
    rows.reset();
    const qint64 common = std::max(kCommonRowsAtLeast, archiveRows / kCommonShare);
    Statement &candidates = connection.cachedStatement(
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM maindata_text WHERE maindata_text MATCH ? LIMIT ?)"));
    candidates.bind(1, match).bind(2, common);
    const qint64 found = candidates.next() ? candidates.toInt64(0) : 0;
    candidates.reset();
    return found + pendingRows(connection, common) < common;
}

QString matchQuery(const QString &column, const QString &value)
{
    QString indexed;
    for (const QString &c : columns()) {
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            indexed = c;
    }
    if (indexed.isEmpty())
        return QString();
    const QList<uint> characters = value.toUcs4();
    if (characters.size() < 3)
        return QString();
    for (const uint c : characters) {
        if (c == '%' || c == '_' || !isSearchableCharacter(char32_t(c)))
            return QString();
    }
    // Trigrams that cover the value without overlapping (the last one ending at its end), at
    // most kMaxTrigrams of them: a row holding the value holds each of them.
    constexpr qsizetype kMaxTrigrams = 8;
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= characters.size() && starts.size() < kMaxTrigrams - 1; i += 3)
        starts.append(i);
    if (starts.last() + 3 < characters.size())
        starts.append(characters.size() - 3);
    QStringList terms;
    for (const qsizetype start : starts) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + start), 3);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms.append(QLatin1Char('"') + trigram + QLatin1Char('"'));
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace kolvane::textindex
