// kolvane-cli search: the archive's rows by one field, as the search window's simple form, or by
// up to five criteria, as its advanced grid. The statements are the window's own.
#include "clitable.h"
#include "commands.h"

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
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

int fieldOrFail(const QString &caption, QString &error)
{
    const int field = searchFieldIndex(caption);
    if (field < 0)
        error = QStringLiteral("\"%1\" is not a field; see kolvane-cli search --help").arg(caption);
    return field;
}

// The condition of the kind's list that the text names, without regard to case.
QString conditionOf(SearchValueKind kind, const QString &text)
{
    for (const QString &c : searchConditions(kind)) {
        if (c.compare(text, Qt::CaseInsensitive) == 0)
            return c;
    }
    return QString();
}

// One column of the output: a column of the search window's list.
struct OutColumn {
    QString caption;
    QLatin1String key; // FIELD_* that stores its visibility; empty when none
    bool visible;      // initial visibility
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

// The columns of a flat result list in their order, with their stored visibility: the FIELD_*
// values are read in their fixed order and the first missing one ends the reading.
QList<OutColumn> visibleColumns(const SettingsStore &settings, const PresentVolumes &drives)
{
    using namespace keys;
    const auto text = [](const char *c) { return [c](const Statement &r) { return textOf(r, c); }; };
    const auto number = [](const char *c) { return [c](const Statement &r) { return numberOf(r, c); }; };
    const auto date = [](const char *c) { return [c](const Statement &r) { return dateOf(r, c); }; };
    QList<OutColumn> columns{
        {QStringLiteral("Artist"), FIELD_ARTIST, true, text("dArtist")},
        {QStringLiteral("Title"), FIELD_TITLE, true, text("dTitle")},
        {QStringLiteral("Album"), FIELD_ALBUM, true, text("dAlbum")},
        {QStringLiteral("Bit rate"), FIELD_BITRATE, true, number("dMPEGBitrate")},
        {QStringLiteral("Composer"), FIELD_COMPOSER, true, text("dComposer")},
        {QStringLiteral("Comment"), FIELD_COMMENT, true, text("dComment")},
        {QStringLiteral("Copyright"), FIELD_COPYRIGHT, false, text("dCopyright")},
        {QStringLiteral("Date added"), FIELD_ADDEDDATE, true, date("dDateAdded")},
        {QStringLiteral("Drive letter"), FIELD_DRIVELETTER, true,
         [&drives](const Statement &r) -> QJsonValue {
             const QString diskId = r.toText(QStringLiteral("dDriveSerialNumber"));
             if (diskId.startsWith(QLatin1String("//")))
                 return QStringLiteral("-");
             const QString mount = mountPointOf(drives, diskId);
             return mount.isEmpty() ? QStringLiteral("?") : mount;
         }},
        {QStringLiteral("Encoder"), FIELD_ENCODER, false, text("dEncoder")},
        {QStringLiteral("Filename"), FIELD_PATH, true, text("dPath")},
        {QStringLiteral("File date"), QLatin1String(), true, date("dFileDate")},
        {QStringLiteral("Genre"), FIELD_GENRE, true, text("dGenre")},
        {QStringLiteral("Language"), FIELD_LANGUAGE, false, text("dLanguage")},
        {QStringLiteral("Length (m:s)"), FIELD_LENGTH, true,
         [](const Statement &r) -> QJsonValue {
             const long long s = std::llround(std::max(0.0, r.toDouble(QStringLiteral("dLength"))));
             return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
         }},
        {QStringLiteral("Link"), FIELD_LINK, false, text("dLink")},
        {QStringLiteral("Sample rate (Hz)"), FIELD_FREQUENCY, true, number("dMPEGFrequency")},
        {QStringLiteral("Serialno. media"), FIELD_SERIALNO, true, text("dDriveSerialNumber")},
        {QStringLiteral("Size (KB)"), FIELD_SIZE, true, number("dFileSize")},
        {QStringLiteral("Track"), FIELD_TRACK, false, number("dTrack")},
        {QStringLiteral("Volume label"), FIELD_LABEL, true, text("dDriveLabel")},
        {QStringLiteral("Year"), FIELD_YEAR, true, number("dYear")},
    };
    const QLatin1String readingOrder[] = {FIELD_ARTIST,   FIELD_TITLE,     FIELD_ALBUM,    FIELD_COMPOSER,
                                          FIELD_YEAR,     FIELD_TRACK,     FIELD_COMMENT,  FIELD_GENRE,
                                          FIELD_ENCODER,  FIELD_COPYRIGHT, FIELD_LANGUAGE, FIELD_LINK,
                                          FIELD_SIZE,     FIELD_LABEL,     FIELD_SERIALNO, FIELD_DRIVELETTER,
                                          FIELD_BITRATE,  FIELD_ADDEDDATE, FIELD_PATH,     FIELD_LENGTH,
                                          FIELD_FREQUENCY};
    for (const QLatin1String key : readingOrder) {
        const std::optional<int> stored = settings.readInt(key);
        if (!stored)
            break;
        for (OutColumn &c : columns) {
            if (c.key == key)
                c.visible = *stored != 0;
        }
    }
    columns.removeIf([](const OutColumn &c) { return !c.visible; });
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
    SearchGrid grid;
    int whereRows = 0;
    bool pendingCombine = false; // the last --where has no combine word yet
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
        } else if (a == QLatin1String("--where")) {
            if (pendingCombine)
                return fail(ctx, QStringLiteral("AND, OR or IGNORE must follow criterion %1 before the next --where")
                                     .arg(whereRows));
            if (whereRows == kSearchGridRows)
                return fail(ctx, QStringLiteral("at most %1 criteria (--where)").arg(kSearchGridRows));
            if (i + 3 >= args.size())
                return fail(ctx, QStringLiteral("--where needs FIELD CONDITION VALUE"));
            SearchCriterion &row = grid[size_t(whereRows++)];
            row.field = args.at(i + 1);
            row.condition = args.at(i + 2);
            row.value = args.at(i + 3);
            i += 3;
            const int field = fieldOrFail(row.field, error);
            if (field < 0)
                return fail(ctx, error);
            row.field = searchField(field).caption;
            const QString condition = conditionOf(searchField(field).kind, row.condition);
            if (condition.isEmpty())
                return fail(ctx, QStringLiteral("\"%1\" is not a condition for %2; use %3")
                                     .arg(row.condition, row.field,
                                          searchConditions(searchField(field).kind).join(QStringLiteral(", "))));
            row.condition = condition;
            row.combine = QStringLiteral("IGNORE");
            pendingCombine = true;
        } else if (whereRows > 0 && pendingCombine && gridCombineWords().contains(a.toUpper())) {
            grid[size_t(whereRows - 1)].combine = a.toUpper();
            pendingCombine = false;
        } else if (a.startsWith(QLatin1String("--")) && whereRows == 0 && positional.isEmpty()) {
            return fail(ctx, QStringLiteral("unknown option \"%1\"\n%2").arg(a, usage()));
        } else if (whereRows > 0) {
            return fail(ctx, QStringLiteral("unexpected \"%1\" after a --where criterion (AND, OR or IGNORE?)").arg(a));
        } else {
            positional << a;
        }
    }

    SearchStatement statement;
    SimpleSearch form;
    QString shown; // the simple form's value as the window's caption shows it
    if (whereRows > 0) {
        if (!positional.isEmpty())
            return fail(ctx, QStringLiteral("give either FIELD CONDITION VALUE or --where criteria, not both"));
        // The grid's own corrections ("<=" becomes "=", a number that is none becomes 0, ...),
        // told on the error output.
        for (const GridCorrection &c : validateSearchGrid(grid, QDate::currentDate()))
            print(ctx.err, QStringLiteral("kolvane-cli search: warning: %1\n").arg(c.message));
        statement = advancedSearchStatement(grid, QLocale::system(), &error);
        if (!error.isEmpty())
            return fail(ctx, error);
    } else {
        if (positional.size() != 3)
            return fail(ctx, QStringLiteral("expected FIELD CONDITION VALUE\n%1").arg(usage()));
        form.field = fieldOrFail(positional.at(0), error);
        if (form.field < 0)
            return fail(ctx, error);
        const SearchValueKind kind = form.kind();
        const QString condition = conditionOf(kind, positional.at(1));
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

    const QString caption = whereRows > 0 ? advancedSearchCaption(result.rows)
                                          : simpleSearchCaption(form, shown, result.rows);
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("caption"), caption);
        if (whereRows > 0)
            o.insert(QStringLiteral("criteria"), readableStatement(grid));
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
