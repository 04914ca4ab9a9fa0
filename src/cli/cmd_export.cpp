// kolvane-cli export: the archive's rows (all, or those the criteria select) as a table file with
// the columns of the search window's list.
#include "cliarchive.h"
#include "commands.h"
#include "wherecriteria.h"

#include "app/countednoun.h"
#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/textindex.h"
#include "export/archiveexport.h"
#include "export/exportpreset.h"
#include "pdftableexporter.h"
#include "settings/programfolders.h"
#include "settings/settingsstore.h"
#include "volumes/presentvolumeview.h"

#include <QFileInfo>

namespace kolvane::cli {

namespace {

QString usage()
{
    return QStringLiteral("Usage: kolvane-cli export [--format csv|html|xml|json|xlsx|pdf] [--preset NAME]\n"
                          "                          [--where FIELD CONDITION VALUE [AND|OR|IGNORE]...] OUT\n"
                          "\n"
                          "Writes the archive's rows to the file OUT in UTF-8: one header row of the column\n"
                          "captions and one row per archive row, with the visible columns of the result lists.\n"
                          "Without --where every row is written; --where selects rows as kolvane-cli search does.\n"
                          "JSON is an array of row objects. OUT is replaced only when the whole file is written.\n"
                          "--preset NAME uses the export preset saved under NAME in the export dialog:\n"
                          "its format (--format wins), options and columns (those the list lacks are left out).\n");
}

// The default 2 is for problems with the preset or the criteria, found before the archive is
// looked for. A missing archive, a database error and a failed export pass 1.
int fail(CliContext &ctx, const QString &message, int code = 2)
{
    print(ctx.err, QStringLiteral("kolvane-cli export: %1\n").arg(message));
    return code;
}

// The saved preset of that name; an error text when there is none or it cannot be read.
QString findPreset(const QString &name, ExportPreset *preset)
{
    // Goes through the saved presets and loads the first whose name matches exactly, including
    // case. The names passed over are gathered on the way for the error text, so that the user
    // sees what could have been typed.
    const ExportPresetStore store(ExportPresetStore::defaultFolder());
    QStringList names;
    for (const ExportPresetStore::Entry &e : store.list()) {
        if (e.name != name) {
            names << e.name;
            continue;
        }
        QString error;
        if (!ExportPresetStore::load(e.filePath, preset, &error))
            return QStringLiteral("the export preset \"%1\" cannot be used: %2 (%3)").arg(name, error, e.filePath);
        // An empty text is the sign of success, and just then has the preset been filled in.
        return QString();
    }
    return names.isEmpty() ? QStringLiteral("there is no saved export preset \"%1\"").arg(name)
                           : QStringLiteral("there is no saved export preset \"%1\"; saved: %2")
                                 .arg(name, names.join(QLatin1String(", ")));
}

// The preset's columns that the list has, in its order; every column when it names none
// of them. The columns left out are told.
QList<ArchiveExportColumn> chosenColumns(CliContext &ctx, ExportPreset preset,
                                         const QList<ArchiveExportColumn> &visible)
{
    // The preset is taken by value because keepTableColumns shortens its column list; the caller's
    // copy stays as it was loaded.
    QList<ExportField> fields;
    for (const ArchiveExportColumn &c : visible)
        fields << c.field;
    const QStringList missing = keepTableColumns(preset, fields);
    if (!missing.isEmpty())
        print(ctx.err, QStringLiteral("kolvane-cli export: warning: the list has no column %1; %2\n")
                           .arg(missing.join(QLatin1String(", ")), preset.columns.isEmpty()
                                                                       ? QStringLiteral("every column is written")
                                                                       : QStringLiteral("left out")));
    // An empty list stands for all columns, both when the preset named none and when none of its
    // names is in the list.
    if (preset.columns.isEmpty())
        return visible;
    QList<ArchiveExportColumn> chosen;
    // The outer loop follows the preset, so its order decides. With Artist, Title and Year visible
    // and a preset of Year, Artist, the file gets Year first, then Artist.
    for (const QString &caption : std::as_const(preset.columns)) {
        for (const ArchiveExportColumn &c : visible) {
            if (c.field.name == caption)
                chosen << c;
        }
    }
    return chosen;
}

constexpr CliOption kOptions[] = {
    {"--format", "csv, html, xml, json, xlsx or pdf", 1, "csv html xml json xlsx pdf"},
    {"--preset", "the name of a saved export preset"},
    {"--where", "FIELD CONDITION VALUE", 3},
};

// Works in a fixed order: arguments, preset, format, criteria, archive, columns, and last the
// output file. The exporter is created after everything else has succeeded, so a mistake in the
// command leaves an existing file alone.
int runExport(CliContext &ctx)
{
    QString formatName = ctx.value("--format");
    // A null string means that --preset was not given, and the tests below use isNull() for that,
    // not isEmpty().
    const QString presetName = ctx.has("--preset") ? ctx.value("--preset") : QString();
    QString out;
    WhereCriteria where;
    QString error;
    // Walks the arguments in the order they were typed, because the criteria depend on it. The
    // criteria are offered each argument first, plain words included, since AND, OR and IGNORE are
    // not options; a plain word they do not want is the output file.
    for (const CliArgument &a : ctx.given) {
        switch (where.take(a, &error)) {
        case WhereCriteria::Outcome::Taken:
            continue;
        case WhereCriteria::Outcome::Failed:
            return usageError(ctx, error);
        // This leaves the switch alone, so the argument is looked at further below, while the
        // continue above goes on to the next argument.
        case WhereCriteria::Outcome::NotMine:
            break;
        }
        if (!a.option.isEmpty())
            continue;
        if (!out.isEmpty())
            return usageError(ctx, QStringLiteral("unexpected \"%1\": give one output file").arg(a.values.first()));
        out = a.values.first();
    }
    ExportPreset preset;
    if (!presetName.isNull()) {
        const QString error = findPreset(presetName, &preset);
        if (!error.isEmpty())
            return fail(ctx, error);
        // A preset made for the clipboard has no file format to take over, so it is usable here
        // just with an explicit --format.
        if (formatName.isEmpty() && preset.toClipboard)
            return fail(ctx, QStringLiteral("the export preset \"%1\" exports to the clipboard: give --format")
                                 .arg(presetName));
        // Filling the name in just when it is empty is what lets --format win over the preset.
        if (formatName.isEmpty())
            formatName = exportFormatExtension(preset.format);
    }
    ExportFormat format = ExportFormat::Text;
    if (formatName.isEmpty())
        return usageError(ctx, QStringLiteral("--format is missing"));
    // The name "text" is ruled out separately, because it would otherwise pass if the lookup knows
    // it. A format name taken from a preset goes through the same test.
    if (!exportFormatFromName(formatName, &format) || formatName == QLatin1String("text"))
        return usageError(
            ctx, QStringLiteral("\"%1\" is not a format; use csv, html, xml, json, xlsx or pdf").arg(formatName));
    if (out.isEmpty())
        return usageError(ctx, QStringLiteral("the output file is missing"));

    SearchStatement statement = allRowsStatement();
    if (!where.isEmpty()) {
        // Problems that still allow a search arrive through the callback as warnings, and an error
        // text ends the command.
        statement = where.statement(&error, [&ctx](const QString &message) {
            print(ctx.err, QStringLiteral("kolvane-cli export: warning: %1\n").arg(message));
        });
        if (!error.isEmpty())
            return fail(ctx, error);
    }

    SettingsStore settings(SettingsStore::defaultFilePath());
    // An export only reads: the archive is opened read-only, never created or upgraded here.
    const QString archivePath = ctx.archivePath.isEmpty() ? archiveFilePath(archiveFolder(settings)) : ctx.archivePath;
    // Checked here so that a wrong path gives a plain message naming it.
    if (!QFileInfo::exists(archivePath))
        return fail(ctx, QStringLiteral("there is no archive at %1").arg(archivePath), 1);

    ExportOptions options; // the header row only: no title or footer lines
    QList<ArchiveExportColumn> columns = visibleArchiveColumns(settings);
    if (!presetName.isNull()) {
        options = preset.options; // a title that follows the list stays none: there is no list
        // A title and footer are kept for HTML and PDF alone. In the other formats extra lines
        // would break the layout of one header row followed by data rows.
        if (format != ExportFormat::Html && format != ExportFormat::Pdf)
            options.title = options.footer = QString();
        columns = chosenColumns(ctx, preset, columns);
    }
    ArchiveExportResult result;
    CliArchive archive;
    archive.access = ArchiveAccess::ReadAsItIs;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        Connection &connection = archive.connection;
        // An archive this version has not opened yet lacks the text index: the same rows are
        // then found without it.
        if (!where.isEmpty() && !textindex::exists(connection))
            statement = where.statement(&error, {}, TextIndex::Missing);
        std::unique_ptr<TableExporter> exporter = createAnyFileExporter(format, out, options);
        result = exportArchiveRows(connection, statement, columns,
                                   learnPresentVolumes(&connection, listPresentVolumes(), SeenVolumes::Leave).trusted,
                                   *exporter);
    } catch (const DatabaseError &e) {
        return fail(ctx, e.message(), 1);
    }
    // A failed export is reported in the result, apart from database errors, which come as
    // exceptions; both end with 1.
    if (!result.ok)
        return fail(ctx, result.error, 1);
    // Told on the error stream, like the warnings, which leaves standard output unused by this
    // command.
    print(ctx.err, QStringLiteral("%1 written to %2\n")
                       .arg(countedNoun(result.rows, QLatin1StringView("row"), QLatin1StringView("rows")), out));
    return 0;
}

} // namespace

const CliCommand exportCommand{
    "export",
    "export --format csv|html|xml|json|xlsx|pdf [--where FIELD CONDITION VALUE [AND|OR|IGNORE]...] OUT\n"
    "                            the archive's rows (all, or those selected) as a table file",
    kOptions, usage, runExport};

} // namespace kolvane::cli
