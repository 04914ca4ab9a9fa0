// kolvane-cli duplicates: rows that may be the same recording, in groups, by content or by tags.
#include "commands.h"

#include "app/countednoun.h"
#include "cliarchive.h"
#include "climedia.h"

#include "archive/databaseerror.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "maintenance/duplicatefinder.h"

#include <QHash>

namespace kolvane::cli {

namespace {

QString usage()
{
    return QStringLiteral(
        "Usage: kolvane-cli duplicates --by METHOD [--fields FIELD,...] [--json]\n"
        "\n"
        "Lists the archived files that may be the same recording, in groups of two or more.\n"
        "METHOD  content             the same audio bytes, whatever the tags (files on media that are\n"
        "                            not present cannot be read: they are left out and counted)\n"
        "        size                the same file size (kilobytes)\n"
        "        title               the same title\n"
        "        title-artist        the same title and artist\n"
        "        title-artist-album  the same title, artist and album\n"
        "        custom              the fields given by --fields: artist, title, album, track, size\n"
        "Texts are compared without regard to case. Each file is shown by its full path, or by its path\n"
        "on its volume when the medium is not present.\n"
        "--json  print an array of groups, each an array of paths\n");
}

// Returns the given code so that the caller can report and leave in one statement.
int fail(CliContext &ctx, const QString &message, int code)
{
    print(ctx.err, QStringLiteral("kolvane-cli duplicates: %1\n").arg(message));
    return code;
}

// Switches on a flag for each name in a comma-separated list, without regard to case or
// surrounding spaces: " Title,SIZE," sets title and fileSize. An unknown name ends it with false,
// and flags set before that name stay set, so the caller must drop the fields when this fails.
bool parseFields(const QString &text, DuplicateFields &fields)
{
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString n = name.trimmed().toLower();
        if (n == QLatin1String("artist"))
            fields.artist = true;
        else if (n == QLatin1String("title"))
            fields.title = true;
        else if (n == QLatin1String("album"))
            fields.album = true;
        else if (n == QLatin1String("track"))
            fields.track = true;
        else if (n == QLatin1String("size"))
            fields.fileSize = true;
        else
            return false;
    }
    // A list without any name sets nothing and is refused here, which is how --by custom without
    // --fields ends as a usage error.
    return fields.any();
}

// A JSON text: quotes, backslashes and control characters escaped, the rest as it is.
void appendJsonString(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// Prints the groups row by row as they come: "Group N" blocks, or a JSON array of arrays of paths
// (laid out as an indented JSON document).
class GroupPrinter
{
public:
    // Expects the rows of one group to come one after another and the group numbers to differ from
    // 0. A group that came back later would be printed as a new block. Call finish() once after
    // the last row, or the JSON arrays stay open. The context is held by reference and must
    // outlive the printer.
    GroupPrinter(CliContext &ctx, bool json) : m_ctx(ctx), m_json(json) {}

    // A changed group number closes the previous block and opens the next, so nothing needs to be
    // known about rows still to come. For JSON paths a and b in group 1 and c in group 2, the
    // first call opens both arrays, the second writes a comma, and the third closes the inner
    // array and opens another.
    void add(qint32 group, const QString &path)
    {
        m_line.clear();
        if (group != m_group) {
            if (m_json)
                m_line += m_group == 0 ? QLatin1String("[\n    [\n        ")
                                       : QLatin1String("\n    ],\n    [\n        ");
            else
                m_line += (m_group == 0 ? QString() : QStringLiteral("\n")) + QStringLiteral("Group %1\n").arg(group);
            m_group = group;
        } else if (m_json) {
            // The comma is written before a further path, not after each one, because it isn't
            // known here whether another row follows.
            m_line += QLatin1String(",\n        ");
        }
        if (m_json) {
            appendJsonString(m_line, path);
        } else {
            m_line += QLatin1String("  ");
            m_line += path;
            m_line += u'\n';
        }
        print(m_ctx.out, m_line);
        ++m_files;
    }

    // Closes what add() left open. If no row came, the outer bracket was not written either, so
    // the whole empty array is printed here. Text output needs no ending.
    void finish()
    {
        if (m_json)
            print(m_ctx.out, m_group == 0 ? QStringLiteral("[\n]\n") : QStringLiteral("\n    ]\n]\n"));
    }

    qint64 files() const { return m_files; }

private:
    CliContext &m_ctx;
    bool m_json;
    // 0 means that no group has been started, which decides between the first opening and a change
    // of group.
    qint32 m_group = 0;
    qint64 m_files = 0;
    // Kept between calls and cleared at the start of add(), so each row is put together here and
    // written with one print.
    QString m_line;
};

// The tag methods' groups, printed as the archive hands them over, never held.
void printTagGroups(CliContext &ctx, Connection &connection, const CliMedia &media, const DuplicateFields &fields,
                    bool json)
{
    const RowLocator locate = media.locator();
    GroupPrinter printer(ctx, json);
    // The callback runs for each row during the query and prints at once, so memory use does not
    // grow with the number of duplicates. The return value is the number of groups, known when the
    // walk is over.
    const qint64 groups = forEachDuplicateByTags(connection, fields, [&](const DuplicateRow &row) {
        const FileLocation where = locate(row.diskId, row.label, row.path);
        printer.add(row.group, where.isAvailable() ? where.path : row.path);
    });
    printer.finish();
    // The totals go to the error stream, so standard output stays a valid JSON document when
    // --json is given.
    print(ctx.err, QStringLiteral("%1 of %2\n")
                       .arg(countedNoun(groups, QLatin1StringView("group"), QLatin1StringView("groups")),
                            countedNoun(printer.files(), QLatin1StringView("file"), QLatin1StringView("files"))));
}

constexpr CliOption kOptions[] = {
    {"--by", "a method", 1, "content size title title-artist title-artist-album custom"},
    {"--fields", "FIELD,...", 1, "artist title album track size"},
    {"--json"},
};

// Maps the method to a set of fields to compare, or to the comparison of content, and settles all
// usage errors before the archive is opened.
int runDuplicates(CliContext &ctx)
{
    const QString by = ctx.value("--by");
    const QString fieldList = ctx.value("--fields");
    const bool json = ctx.has("--json");
    DuplicateFields fields;
    // Content is no tag field, so it has a flag of its own and leaves the fields empty.
    bool content = false;
    if (by == QLatin1String("content"))
        content = true;
    else if (by == QLatin1String("size"))
        fields = DuplicateFields::of(DuplicateMethod::Size);
    else if (by == QLatin1String("title"))
        fields.title = true;
    else if (by == QLatin1String("title-artist"))
        fields = DuplicateFields::of(DuplicateMethod::ArtistTitle);
    else if (by == QLatin1String("title-artist-album"))
        fields = DuplicateFields::of(DuplicateMethod::ArtistTitleAlbum);
    else if (by == QLatin1String("custom")) {
        if (!parseFields(fieldList, fields))
            return usageError(ctx, QStringLiteral("custom needs --fields with one or more of artist, title, album, "
                                                  "track, size"));
    } else {
        return usageError(ctx, QStringLiteral("--by needs a method"));
    }
    // Refused instead of ignored: with "--by title --fields album" the user would otherwise get
    // groups by title alone and might take them for groups by album.
    if (!fieldList.isEmpty() && by != QLatin1String("custom"))
        return usageError(ctx, QStringLiteral("--fields goes with --by custom"));

    CliArchive archive;
    archive.access = ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        const CliMedia media(&archive.connection, SeenVolumes::Record);
        if (!content) {
            printTagGroups(ctx, archive.connection, media, fields, json);
        } else {
            MaintenanceProgress quiet;
            GroupPrinter printer(ctx, json);
            // The finder is given the locator and looks the files up itself, so the callback
            // prints the path it receives without locating it again, unlike printTagGroups.
            const DuplicateGroups found =
                findDuplicatesByContent(archive.connection, media.locator(), quiet,
                                        [&printer](const DuplicateRow &row) { printer.add(row.group, row.path); });
            printer.finish();
            print(ctx.err,
                  QStringLiteral("%1 of %2\n")
                      .arg(countedNoun(found.groupCount, QLatin1StringView("group"), QLatin1StringView("groups")),
                           countedNoun(printer.files(), QLatin1StringView("file"), QLatin1StringView("files"))));
            // These files were not compared, so the groups above may be incomplete. They are told
            // on the error stream and do not change the exit code.
            if (found.absentLeftOut > 0)
                print(ctx.err, QStringLiteral("%1 on media that are not present left out\n")
                                   .arg(countedNoun(found.absentLeftOut, QLatin1StringView("file"),
                                                    QLatin1StringView("files"))));
            if (found.unreadable > 0)
                print(ctx.err,
                      QStringLiteral("%1 could not be read\n")
                          .arg(countedNoun(found.unreadable, QLatin1StringView("file"), QLatin1StringView("files"))));
        }
    } catch (const DatabaseError &e) {
        // By now part of the output may have been printed, as the groups are written while they
        // are found; a script should look at the exit code before it uses the text.
        return fail(ctx, e.message(), 2);
    }
    return 0;
}

} // namespace

const CliCommand duplicatesCommand{
    "duplicates",
    "duplicates --by content|size|title|title-artist|title-artist-album|custom [--fields F,...] [--json]",
    kOptions,
    usage,
    runDuplicates,
    0};

} // namespace kolvane::cli
