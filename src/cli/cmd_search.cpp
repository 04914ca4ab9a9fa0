// kolvane-cli search: the archive's rows by one field, as the search window's simple form, or by
// up to five criteria, as its advanced grid. The statements are the window's own.
#include "clitable.h"
#include "commands.h"
#include "wherecriteria.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "columns/listcolumns.h"
#include "search/searchgrid.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "volumes/presentvolumes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kolvane::cli {

namespace {

QString usage()
{
    QStringList fields;
    for (int i = 0; i < searchFieldCount(); ++i)
        fields << QLatin1Char('"') + searchField(i).caption + QLatin1Char('"');
    return QStringLiteral("Usage: kolvane-cli search FIELD CONDITION VALUE [--json]\n"
                          "       kolvane-cli search --where FIELD CONDITION VALUE [AND|OR|IGNORE] ... [--json]\n"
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
                          "--json     print the rows as JSON\n")
        .arg(fields.join(QStringLiteral(", ")), QLocale::system().dateFormat(QLocale::ShortFormat));
}

int fail(CliContext &ctx, const QString &message)
{
    print(ctx.err, QStringLiteral("kolvane-cli search: %1\n").arg(message));
    return 2;
}

// One column of the output: a column of the search window's flat list.
struct OutColumn {
    QString caption;
    std::function<QJsonValue(const Statement &)> value;
};

QJsonValue textOf(const Statement &row, const char *column)
{
    return row.toText(QString::fromLatin1(column));
}

QJsonValue numberOf(const Statement &row, const char *column)
{
    return double(row.toInt64(QString::fromLatin1(column)));
}

QJsonValue dateOf(const Statement &row, const char *column)
{
    const QDateTime d = row.toDateTime(QString::fromLatin1(column));
    return isZeroDate(d) ? QString() : QLocale::system().toString(d.date(), QLocale::ShortFormat);
}

// How the value of a column is read from a row: by its kind where the list computes it, else by
// its archive column and sort type.
std::function<QJsonValue(const Statement &)> valueOf(const ColumnSpec &spec, const PresentVolumes &drives)
{
    if (spec.kind == KindDriveLetter) {
        return [&drives](const Statement &r) -> QJsonValue {
            const QString diskId = r.toText(QStringLiteral("dDriveSerialNumber"));
            if (diskId.startsWith(QLatin1String("//")))
                return QStringLiteral("-");
            const QString mount = mountPointOf(drives, diskId);
            return mount.isEmpty() ? QStringLiteral("?") : mount;
        };
    }
    if (spec.kind == KindLength) {
        return [](const Statement &r) -> QJsonValue {
            const long long s = std::llround(std::max(0.0, r.toDouble(QStringLiteral("dLength"))));
            return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
        };
    }
    const char *column = spec.archiveColumn;
    switch (spec.sortType) {
    case SortType::Number:
        return [column](const Statement &r) { return numberOf(r, column); };
    case SortType::Date:
        return [column](const Statement &r) { return dateOf(r, column); };
    default:
        return [column](const Statement &r) { return textOf(r, column); };
    }
}

// The visible columns of a flat result list in their order, with their stored visibility (the
// list's own column table and FIELD_* settings).
QList<OutColumn> visibleColumns(const SettingsStore &settings, const PresentVolumes &drives)
{
    QList<OutColumn> columns;
    for (const ListColumn &c : buildColumns(TopFlat, false, &settings)) {
        if (c.visible)
            columns.append({c.caption, valueOf(*columnSpec(c.kind), drives)});
    }
    return columns;
}

QString cellText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

} // namespace

int runSearch(CliContext &ctx)
{
    bool json = false;
    QStringList positional;
    WhereCriteria where;
    QString error;

    const QStringList &args = ctx.args;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            print(ctx.out, usage());
            return 0;
        }
        if (a == QLatin1String("--json")) {
            json = true;
            continue;
        }
        switch (where.take(args, i, &error)) {
        case WhereCriteria::Outcome::Taken:
            continue;
        case WhereCriteria::Outcome::Failed:
            return fail(ctx, error);
        case WhereCriteria::Outcome::NotMine:
            break;
        }
        if (a.startsWith(QLatin1String("--")) && where.isEmpty() && positional.isEmpty()) {
            return fail(ctx, QStringLiteral("unknown option \"%1\"\n%2").arg(a, usage()));
        } else if (!where.isEmpty()) {
            return fail(ctx, QStringLiteral("unexpected \"%1\" after a --where criterion (AND, OR or IGNORE?)").arg(a));
        } else {
            positional << a;
        }
    }

    SearchStatement statement;
    SimpleSearch form;
    QString shown; // the simple form's value as the window's caption shows it
    if (!where.isEmpty()) {
        if (!positional.isEmpty())
            return fail(ctx, QStringLiteral("give either FIELD CONDITION VALUE or --where criteria, not both"));
        // The grid's own corrections ("<=" becomes "=", a number that is none becomes 0, ...),
        // told on the error output.
        statement = where.statement(&error, [&ctx](const QString &message) {
            print(ctx.err, QStringLiteral("kolvane-cli search: warning: %1\n").arg(message));
        });
        if (!error.isEmpty())
            return fail(ctx, error);
    } else {
        if (positional.size() != 3)
            return fail(ctx, QStringLiteral("expected FIELD CONDITION VALUE\n%1").arg(usage()));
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
        statement = simpleSearchStatement(form);
    }

    SettingsStore settings(SettingsStore::defaultFilePath());
    // A search only reads: the archive is opened read-only, never created or upgraded here.
    const QString archivePath = ctx.archivePath.isEmpty() ? archiveFilePath(archiveFolder(settings)) : ctx.archivePath;
    if (!QFileInfo(archivePath).isFile()) {
        print(ctx.err, QStringLiteral("kolvane-cli search: there is no archive at %1\n").arg(archivePath));
        return 1;
    }

    const PresentVolumes drives = listPresentVolumes();
    const QList<OutColumn> columns = visibleColumns(settings, drives);
    QJsonArray jsonRows;
    QList<QStringList> tableRows;
    SearchRunResult result;
    try {
        Connection connection;
        connection.open(archivePath, Connection::OpenMode::ReadOnly);
        result = kolvane::runSearch(connection, statement, [&](const Statement &row) {
            if (json) {
                QJsonObject o;
                o.insert(QStringLiteral("Id"), row.toInt(QStringLiteral("Id")));
                for (const OutColumn &c : columns)
                    o.insert(c.caption, c.value(row));
                jsonRows.append(o);
            } else {
                QStringList cells;
                for (const OutColumn &c : columns)
                    cells << cellText(c.value(row));
                tableRows.append(cells);
            }
        });
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli search: %1\n").arg(e.message()));
        return 1;
    }

    const QString caption = !where.isEmpty() ? advancedSearchCaption(result.rows)
                                             : simpleSearchCaption(form, shown, result.rows);
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("caption"), caption);
        if (!where.isEmpty())
            o.insert(QStringLiteral("criteria"), readableStatement(where.grid()));
        o.insert(QStringLiteral("count"), result.rows);
        o.insert(QStringLiteral("rows"), jsonRows);
        print(ctx.out, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        return 0;
    }
    QStringList headers;
    for (const OutColumn &c : columns)
        headers << c.caption;
    if (!tableRows.isEmpty())
        printTable(ctx.out, headers, tableRows);
    print(ctx.out, caption + QLatin1Char('\n'));
    return 0;
}

} // namespace kolvane::cli
