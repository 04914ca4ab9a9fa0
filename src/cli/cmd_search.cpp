// kolvane-cli search: the archive's rows by one field, as the search window's simple form, or by
// up to five criteria, as its advanced grid. The statements are the window's own.
#include "cliarchive.h"
#include "clitable.h"
#include "commands.h"
#include "wherecriteria.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "columns/columncells.h"
#include "columns/listcolumns.h"
#include "search/searchgrid.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "volumes/presentvolumeview.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kolvane::cli {

namespace {

QString usage()
{
    QStringList fields;
    for (int i = 0; i < searchFieldCount(); ++i)
        fields << QLatin1Char('"') + searchField(i).caption + QLatin1Char('"');
    return QStringLiteral(
               "Usage: kolvane-cli search FIELD CONDITION VALUE [--json|--count] [--limit N]\n"
               "       kolvane-cli search --where FIELD CONDITION VALUE [AND|OR|IGNORE] ... [--json|--count]\n"
               "                          [--limit N]\n"
               "\n"
               "The first form searches one field, as the search window's simple form. The second\n"
               "takes up to five criteria, as its advanced grid: AND or OR joins a criterion to the\n"
               "next (AND binds before OR), IGNORE (the default after the last) ends the list.\n"
               "\n"
               "FIELD      %1\n"
               "CONDITION  text fields: Contains, \"Exact match\" (\"%\" and \"_\" in a Contains value\n"
               "           are wildcards); numbers and dates: =, >, <, <>, <=, >= (the advanced\n"
               "           form takes =, >, <, <>)\n"
               "VALUE      a number is read as a number (\"7.9\" is 7, \"12abc\" is 0); a date as\n"
               "           YYYY-MM-DD or in the short date format (%2)\n"
               "--json     print the rows as JSON, each as it is read: an object with \"rows\",\n"
               "           then \"caption\", \"criteria\" (advanced form) and \"count\"\n"
               "--limit N  only the first N rows, in the order the archive gives them\n"
               "--count    print only the number of rows found (with --limit: at most N)\n")
        .arg(fields.join(QStringLiteral(", ")), QLocale::system().dateFormat(QLocale::ShortFormat));
}

int fail(CliContext &ctx, const QString &message)
{
    print(ctx.err, QStringLiteral("kolvane-cli search: %1\n").arg(message));
    return 2;
}

// One column of the output: a column of the search window's flat list.
class ColumnPosition;

// A column of the output: its caption, how its value is read from a row, and the archive column
// it is read from. A computed value depends on that column's value alone; a plain text or number
// column is copied by the JSON writer without conversions.
struct OutColumn {
    enum class Kind { Computed, Text, Number };
    QString caption;
    std::function<QJsonValue(const Statement &)> value;
    Kind kind = Kind::Computed;
    std::shared_ptr<ColumnPosition> position;
};

// The position of a named column in the rows of one statement, found on the first row: every
// row of a search has the same columns.
class ColumnPosition
{
public:
    explicit ColumnPosition(const char *name) : m_name(QString::fromLatin1(name)) {}
    int in(const Statement &row)
    {
        if (m_index < 0)
            m_index = row.columnIndex(m_name);
        return m_index;
    }

private:
    QString m_name;
    int m_index = -1;
};

QJsonValue textOf(const Statement &row, ColumnPosition &column)
{
    return row.toText(column.in(row));
}

QJsonValue numberOf(const Statement &row, ColumnPosition &column)
{
    return double(row.toInt64(column.in(row)));
}

QJsonValue dateOf(const Statement &row, ColumnPosition &column)
{
    const int index = column.in(row);
    return row.isNull(index) ? QString() : dateText(storedDate(row.toText(index)));
}

// How the value of a column is read from a row: by its kind where the list computes it, else by
// its archive column and sort type.
OutColumn outColumnOf(const QString &caption, const ColumnSpec &spec, const MountedVolumes &volumes)
{
    OutColumn out;
    out.caption = caption;
    if (spec.kind == KindDriveLetter) {
        // It depends on two columns: no position, so the JSON writer does not keep it by one.
        auto path = std::make_shared<ColumnPosition>("dPath");
        auto diskId = std::make_shared<ColumnPosition>("dDriveSerialNumber");
        out.value = [&volumes, path, diskId](const Statement &r) -> QJsonValue {
            return driveLetterText(volumes, r.toText(path->in(r)), r.toText(diskId->in(r)));
        };
        return out;
    }
    if (spec.kind == KindLength) {
        auto column = std::make_shared<ColumnPosition>("dLength");
        out.position = column;
        out.value = [column](const Statement &r) -> QJsonValue { return lengthText(r.toDouble(column->in(r))); };
        return out;
    }
    auto column = std::make_shared<ColumnPosition>(spec.archiveColumn);
    switch (spec.sortType) {
    case SortType::Number:
        out.value = [column](const Statement &r) { return numberOf(r, *column); };
        out.kind = OutColumn::Kind::Number;
        break;
    case SortType::Date:
        out.value = [column](const Statement &r) { return dateOf(r, *column); };
        break;
    default:
        out.value = [column](const Statement &r) { return textOf(r, *column); };
        out.kind = OutColumn::Kind::Text;
        break;
    }
    out.position = column;
    return out;
}

// The visible columns of a flat result list in their order, with their stored visibility (the
// list's own column table and FIELD_* settings).
QList<OutColumn> visibleColumns(const SettingsStore &settings, const MountedVolumes &volumes)
{
    QList<OutColumn> columns;
    for (const ListColumn &c : buildColumns(TopFlat, PositionColumn::Without, &settings)) {
        if (c.visible)
            columns.append(outColumnOf(c.caption, *columnSpec(c.kind), volumes));
    }
    return columns;
}

QString cellText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// Writes the rows of a search as they are read; nothing but a bounded part is held.
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    virtual void writeRow(const Statement &row) = 0;
    // After the last row: the caption, the advanced form's criteria (empty for the simple form)
    // and the number of rows written.
    virtual void finish(const QString &caption, const QString &criteria, int count) = 0;
};

// The table: a header line and the rows as columns two blanks apart. The columns are as wide as
// the widest cell of the first kTableLookAhead rows (or the header), so a result of up to that
// many rows prints as one measured table, and a longer one starts printing after that many rows
// with memory bounded; a later, wider cell pushes the rest of its line to the right.
class TableWriter : public RowWriter
{
public:
    static constexpr int kTableLookAhead = 1000;

    TableWriter(FILE *out, const QList<OutColumn> &columns) : m_out(out), m_columns(columns)
    {
        for (const OutColumn &c : columns)
            m_headers << c.caption;
    }

    void writeRow(const Statement &row) override
    {
        QStringList cells;
        cells.reserve(m_columns.size());
        for (const OutColumn &c : m_columns)
            cells << cellText(c.value(row));
        if (m_measured) {
            printTableRow(m_out, cells, m_widths);
            return;
        }
        m_pending.append(cells);
        if (m_pending.size() >= kTableLookAhead)
            flush();
    }

    void finish(const QString &caption, const QString &, int) override
    {
        if (!m_pending.isEmpty())
            flush();
        print(m_out, caption + QLatin1Char('\n'));
    }

private:
    void flush()
    {
        m_widths = tableWidths(m_headers, m_pending);
        printTableRow(m_out, m_headers, m_widths);
        for (const QStringList &cells : std::as_const(m_pending))
            printTableRow(m_out, cells, m_widths);
        m_pending.clear();
        m_measured = true;
    }

    FILE *m_out;
    QList<OutColumn> m_columns;
    QStringList m_headers;
    QList<QStringList> m_pending;
    QList<qsizetype> m_widths;
    bool m_measured = false;
};

// Appends UTF-8 text as a JSON string, as Qt writes it: quotes, backslashes and control
// characters escaped, everything else copied in runs.
void appendJsonUtf8(std::string &out, const char *utf8, qsizetype bytes)
{
    out += '"';
    qsizetype run = 0; // the start of the characters not yet copied
    for (qsizetype i = 0; i < bytes; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8 + run, size_t(i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        }
        }
    }
    out.append(utf8 + run, size_t(bytes - run));
    out += '"';
}

void appendJsonString(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendJsonUtf8(out, utf8.constData(), utf8.size());
}

// Appends a text column of the current row as a JSON string: ASCII (most tags) straight from the
// engine's bytes, anything else through QString, which mends bytes that are not UTF-8.
void appendJsonText(std::string &out, const Statement &row, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row.handle(), column));
    const int bytes = sqlite3_column_bytes(row.handle(), column);
    if (!text) {
        out += "\"\"";
        return;
    }
    for (int i = 0; i < bytes; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            appendJsonString(out, QString::fromUtf8(text, bytes));
            return;
        }
    }
    appendJsonUtf8(out, text, bytes);
}

void appendNumber(std::string &out, qint64 number)
{
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, size_t(end - digits));
}

void appendJsonValue(std::string &out, const QJsonValue &v)
{
    if (v.isDouble())
        appendNumber(out, qint64(v.toDouble()));
    else
        appendJsonString(out, v.toString());
}

// The JSON document, written as the rows are read: an object with "rows" (each row an object of
// the visible columns and "Id", keys in alphabetical order), then "caption", "criteria" (advanced
// form only) and "count", indented as Qt indents.
class JsonWriter : public RowWriter
{
public:
    JsonWriter(FILE *out, const QList<OutColumn> &columns) : m_out(out)
    {
        m_order.append(-1); // "Id"
        for (int i = 0; i < columns.size(); ++i)
            m_order.append(i);
        auto keyOf = [&columns](int i) { return i < 0 ? QStringLiteral("Id") : columns.at(i).caption; };
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return keyOf(a) < keyOf(b); });
        for (const int i : m_order) {
            std::string key = "            ";
            appendJsonString(key, keyOf(i));
            key += ": ";
            m_keys.push_back(key);
        }
        m_columns = columns;
        m_computed.resize(size_t(columns.size()));
        std::fputs("{\n    \"rows\": [", m_out);
    }

    void writeRow(const Statement &row) override
    {
        m_line.clear(); // keeps the capacity
        m_line += m_first ? "\n        {\n" : ",\n        {\n";
        m_first = false;
        for (qsizetype k = 0; k < m_order.size(); ++k) {
            if (k > 0)
                m_line += ",\n";
            m_line += m_keys[size_t(k)];
            const int i = m_order.at(k);
            if (i < 0) {
                appendNumber(m_line, row.toInt64(m_id.in(row)));
                continue;
            }
            const OutColumn &column = m_columns.at(i);
            switch (column.kind) {
            case OutColumn::Kind::Text:
                appendJsonText(m_line, row, column.position->in(row));
                break;
            case OutColumn::Kind::Number:
                appendNumber(m_line, row.toInt64(column.position->in(row)));
                break;
            case OutColumn::Kind::Computed:
                appendComputed(row, i);
                break;
            }
        }
        m_line += "\n        }";
        std::fwrite(m_line.data(), 1, m_line.size(), m_out);
    }

    void finish(const QString &caption, const QString &criteria, int count) override
    {
        std::string tail = "\n    ],\n";
        tail += "    \"caption\": ";
        appendJsonString(tail, caption);
        tail += ",\n";
        if (!criteria.isNull()) {
            tail += "    \"criteria\": ";
            appendJsonString(tail, criteria);
            tail += ",\n";
        }
        tail += "    \"count\": ";
        appendNumber(tail, count);
        tail += "\n}\n";
        std::fwrite(tail.data(), 1, tail.size(), m_out);
    }

private:
    // The value a computed column comes from, as a key: its type and its bytes (a number's own
    // bytes, so no text is made of it).
    static void sourceKey(std::string &key, const Statement &row, int source)
    {
        sqlite3_stmt *q = row.handle();
        const int type = sqlite3_column_type(q, source);
        key.assign(1, char(type));
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(q, source);
            key.append(reinterpret_cast<const char *>(&v), sizeof v);
        } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(q, source);
            key.append(reinterpret_cast<const char *>(&v), sizeof v);
        } else if (type != SQLITE_NULL) {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(q, source));
            key.append(bytes ? bytes : "", size_t(sqlite3_column_bytes(q, source)));
        }
    }

    // A computed value, written again as it was for an earlier row whose source had the same value
    // (dates, lengths and volumes repeat over many rows); at most kComputedKept values per column.
    void appendComputed(const Statement &row, int columnIndex)
    {
        const OutColumn &column = m_columns.at(columnIndex);
        if (!column.position) {
            appendJsonValue(m_line, column.value(row));
            return;
        }
        auto &written = m_computed[size_t(columnIndex)];
        sourceKey(m_key, row, column.position->in(row));
        auto it = written.find(m_key);
        if (it == written.end()) {
            if (written.size() >= kComputedKept)
                written.clear();
            std::string json;
            appendJsonValue(json, column.value(row));
            it = written.emplace(m_key, std::move(json)).first;
        }
        m_line += it->second;
    }

    static constexpr size_t kComputedKept = 8192;

    FILE *m_out;
    QList<OutColumn> m_columns;
    std::vector<std::unordered_map<std::string, std::string>> m_computed; // source key -> JSON
    QList<int> m_order;                                                   // column indexes in key order, -1 for "Id"
    std::vector<std::string> m_keys;                                      // each key as written, indented
    std::string m_line;
    std::string m_key;
    ColumnPosition m_id{"Id"};
    bool m_first = true;
};

// The number of rows the statement finds (at most `limit` when it is not negative).
qint64 countRows(Connection &connection, const SearchStatement &statement, int limit)
{
    if (statement.isEmpty())
        return 0;
    SearchStatement counting = statement;
    counting.sql = QStringLiteral("SELECT count(*) FROM (") + statement.sql
                   + (limit >= 0 ? QStringLiteral(" LIMIT ?)") : QStringLiteral(")"));
    if (limit >= 0)
        counting.values.append(qint64(limit));
    Statement q(connection, counting.sql);
    bindSearchValues(q, counting);
    return q.next() ? q.toInt64(0) : 0;
}

constexpr CliOption kOptions[] = {
    {"--where", "FIELD CONDITION VALUE", 3},
    {"--json"},
    {"--count"},
    {"--limit", "a number of rows (0 or more)"},
};

int runSearch(CliContext &ctx)
{
    const bool json = ctx.has("--json");
    const bool countOnly = ctx.has("--count");
    int limit = -1; // no limit
    QStringList positional;
    WhereCriteria where;
    QString error;

    if (ctx.has("--limit")) {
        bool ok = false;
        limit = ctx.value("--limit").toInt(&ok);
        if (!ok || limit < 0)
            return usageError(ctx, QStringLiteral("--limit needs a number of rows (0 or more)"));
    }
    for (const CliArgument &a : ctx.given) {
        if (const WhereCriteria::Outcome o = where.take(a, &error); o != WhereCriteria::Outcome::NotMine) {
            if (o == WhereCriteria::Outcome::Failed)
                return usageError(ctx, error);
        } else if (!a.option.isEmpty()) {
            continue;
        } else if (!where.isEmpty()) {
            return usageError(ctx, QStringLiteral("unexpected \"%1\" after a --where criterion (AND, OR or IGNORE?)")
                                       .arg(a.values.first()));
        } else {
            positional << a.values.first();
        }
    }

    if (json && countOnly)
        return usageError(ctx, QStringLiteral("give either --json or --count"));

    SearchStatement statement;
    SimpleSearch form;
    QString shown; // the simple form's value as the window's caption shows it
    if (!where.isEmpty()) {
        if (!positional.isEmpty())
            return usageError(ctx, QStringLiteral("give either FIELD CONDITION VALUE or --where criteria, not both"));
        // The grid's own corrections ("<=" becomes "=", a number that is none becomes 0, ...),
        // told on the error output.
        where.statement(
            &error,
            [&ctx](const QString &message) {
                print(ctx.err, QStringLiteral("kolvane-cli search: warning: %1\n").arg(message));
            },
            TextIndex::Missing); // only to check the dates
        if (!error.isEmpty())
            return fail(ctx, error);
    } else {
        if (positional.size() != 3)
            return usageError(ctx, QStringLiteral("expected FIELD CONDITION VALUE"));
        form.field = searchFieldOrFail(positional.at(0), error);
        if (form.field < 0)
            return fail(ctx, error);
        const SearchValueKind kind = form.kind();
        const QString condition = searchConditionOf(kind, positional.at(1));
        if (condition.isEmpty())
            return fail(ctx,
                        QStringLiteral("\"%1\" is not a condition for %2; use %3")
                            .arg(positional.at(1), form.caption(), searchConditions(kind).join(QStringLiteral(", "))));
        form.condition = int(searchConditions(kind).indexOf(condition));
        form.value = positional.at(2);
        shown = form.value;
        if (kind == SearchValueKind::Date) {
            const std::optional<QDate> date = readSearchDate(form.value);
            if (!date)
                return fail(ctx, QStringLiteral("\"%1\" is not a date; write YYYY-MM-DD or %2")
                                     .arg(form.value, QLocale::system().dateFormat(QLocale::ShortFormat)));
            form.date = *date;
            shown = searchDateText(form.date);
        } else if (kind == SearchValueKind::Number) {
            shown = QString::number(searchNumber(form.value));
        }
    }

    SettingsStore settings(SettingsStore::defaultFilePath());
    // A search only reads: the archive is opened read-only, never created or upgraded here.
    const QString archivePath = ctx.archivePath.isEmpty() ? archiveFilePath(archiveFolder(settings)) : ctx.archivePath;
    if (!QFileInfo::exists(archivePath)) {
        print(ctx.err, QStringLiteral("kolvane-cli search: there is no archive at %1\n").arg(archivePath));
        return 1;
    }

    int count = 0;
    CliArchive archive;
    archive.access = ArchiveAccess::ReadAsItIs;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        Connection &connection = archive.connection;
        // The "Drive letter" cells as the window shows them: volumes in doubt resolve nothing.
        const MountedVolumes volumes =
            learnPresentVolumes(&connection, listPresentVolumes(), SeenVolumes::Leave).trusted;
        const QList<OutColumn> columns = visibleColumns(settings, volumes);
        // An archive that has not been opened by this version yet lacks the text index; the same
        // rows are then found without it.
        const TextIndexUse textIndex = plannedTextIndexUse(connection);
        if (!where.isEmpty())
            statement = where.statement(&error, {}, textIndex);
        else
            statement = simpleSearchStatement(form, QLocale::system(), textIndex);
        if (countOnly) {
            print(ctx.out, QString::number(countRows(connection, statement, limit)) + QLatin1Char('\n'));
            return 0;
        }
        std::unique_ptr<RowWriter> writer;
        if (json)
            writer = std::make_unique<JsonWriter>(ctx.out, columns);
        else
            writer = std::make_unique<TableWriter>(ctx.out, columns);
        if (!statement.isEmpty()) {
            Statement q(connection, statement.sql);
            bindSearchValues(q, statement);
            while ((limit < 0 || count < limit) && q.next()) {
                writer->writeRow(q);
                ++count;
            }
        }
        const QString caption = !where.isEmpty() ? advancedSearchCaption(count)
                                                 : simpleSearchCaption(form, shown, count);
        writer->finish(caption, !where.isEmpty() ? readableStatement(where.grid()) : QString(), count);
    } catch (const DatabaseError &e) {
        std::fflush(ctx.out);
        print(ctx.err, QStringLiteral("kolvane-cli search: %1\n").arg(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

const CliCommand searchCommand{
    "search",
    "search FIELD CONDITION VALUE | --where FIELD CONDITION VALUE [AND|OR|IGNORE]... [--json|--count]\n"
    "                            [--limit N]\n"
    "                            rows of the archive, as the search window finds them",
    kOptions,
    usage,
    runSearch,
    -1,
    OptionLikeWords::TakenAfterAnArgument};

} // namespace kolvane::cli
