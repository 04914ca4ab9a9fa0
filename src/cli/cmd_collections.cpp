// kolvane-cli collections, collection, playlist and delete: the collections kept in the archive,
// M3U playlists, and deleting rows (and files).

#include "app/countednoun.h"
#include "commands.h"

#include "cliarchive.h"
#include "climedia.h"
#include "clitable.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "collections/collectionplaylist.h"
#include "collections/collectionstore.h"
#include "collections/rowdeletion.h"
#include "fileops/fileplan.h"
#include "playlists/m3uplaylist.h"
#include "settings/programfolders.h"
#include "volumes/filelocation.h"
#include "volumes/presentvolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace kolvane::cli {

namespace {

// Returns the exit code it was given, so a handler can report and leave in one statement. The
// default 2 serves a refused name before the archive is opened; the calls that report a failed
// read, write or database step pass 1.
int failWith(CliContext &ctx, const char *command, const QString &message, int code = 2)
{
    // Both texts go into one arg() call, so a "%1" or "%2" inside the message, for instance in a
    // file name, is not taken for a marker.
    print(ctx.err, QStringLiteral("kolvane-cli %1: %2\n").arg(QLatin1String(command), message));
    return code;
}

// Builds the JSON form of an archive row for both listMembers and runPlaylist. Filename is the
// full path when the location is available and the path stored in the row otherwise; Volume
// appears just in the second case and carries the location's message. Consumers must therefore
// test Available before they treat Filename as a path to open.
QJsonObject rowObject(const ArchiveRow &row, const FileLocation &where)
{
    QJsonObject o;
    o.insert(QStringLiteral("Id"), row.id);
    o.insert(QStringLiteral("Filename"), where.isAvailable() ? where.path : row.path);
    o.insert(QStringLiteral("Available"), where.isAvailable());
    if (!where.isAvailable())
        o.insert(QStringLiteral("Volume"), where.message);
    o.insert(QStringLiteral("Artist"), row.artist);
    o.insert(QStringLiteral("Title"), row.title);
    o.insert(QStringLiteral("Album"), row.album);
    o.insert(QStringLiteral("Genre"), row.genre);
    o.insert(QStringLiteral("Year"), row.year);
    o.insert(QStringLiteral("Track"), row.track);
    o.insert(QStringLiteral("Length"), row.length);
    o.insert(QStringLiteral("FileSize"), row.fileSize);
    return o;
}

// Reads many rows in batches and indexes them by id. The ids may repeat and come in any order,
// since the result has neither repeats nor order; a caller that needs them must walk its own list.
// An id with no row is simply not in the hash.
QHash<qint32, ArchiveRow> rowsById(Connection &connection, const QList<qint32> &ids)
{
    // Going through a set drops repeated ids, so a file that is in a collection twice is fetched
    // once.
    const QSet<qint32> distinct(ids.cbegin(), ids.cend());
    const QList<int> unique(distinct.cbegin(), distinct.cend());
    QHash<qint32, ArchiveRow> rows;
    // Each read asks for at most 500 ids, which bounds the size of a single query. With 1200
    // distinct ids the loop starts at 0, 500 and 1000, and mid() cuts the last batch to 200. With
    // no ids nothing is read.
    for (qsizetype from = 0; from < unique.size(); from += 500) {
        for (ArchiveRow &row : readRowsById(connection, unique.mid(from, 500)))
            rows.insert(row.id, std::move(row));
    }
    return rows;
}

// This text promises behaviour that runCollection and its helpers carry out, such as --remove
// taking out all lines of a file, so the two must change together.
QString collectionUsage()
{
    return QStringLiteral("Usage: kolvane-cli collection NAME --create [--description TEXT] [--sortable]\n"
                          "       kolvane-cli collection NAME --add FILE...\n"
                          "       kolvane-cli collection NAME --remove FILE...\n"
                          "       kolvane-cli collection NAME --list [--json]\n"
                          "       kolvane-cli collection NAME --save-m3u OUT\n"
                          "       kolvane-cli collection NAME --delete\n"
                          "\n"
                          "A collection keeps archived files in the archive, in order (a file may be in it twice);\n"
                          "its NAME has 1 to 100 characters.\n"
                          "--add appends the files' archive rows at the end; --remove takes every line of each file\n"
                          "out; --list prints the members in order (their Filename the full path where the medium is\n"
                          "present); --save-m3u writes an M3U playlist (UTF-8) of the members whose files can be\n"
                          "reached now, with their #EXTINF lines, and counts those left out (a path that would not\n"
                          "stay one line, such as a name with a line break, is written as a file:// URL).\n");
}

// Prints a collection's members in the order collectionMembers gives them. The archive rows are
// fetched in bulk first and each member is then matched to its row by id. A DatabaseError is not
// caught here but passes to the handler in runCollection.
int listMembers(CliContext &ctx, CliArchive &archive, qint32 id, bool json)
{
    const CliMedia files(&archive.connection, SeenVolumes::Record);
    const QList<CollectionMember> members = collectionMembers(archive.connection, id);
    QList<qint32> ids;
    for (const CollectionMember &m : members)
        ids << m.rowId;
    const QHash<qint32, ArchiveRow> rows = rowsById(archive.connection, ids);
    QJsonArray array;
    QList<QStringList> table;
    // The loop runs over the members, not over the hash of rows: the hash has no order and holds a
    // repeated file once, while the listing needs one line per member.
    for (const CollectionMember &m : members) {
        // For an id without a row, value() gives a default-made row, so the member still gets its
        // line and the count below stays in step with the table.
        const ArchiveRow row = rows.value(m.rowId);
        const FileLocation where = files.locate(row.diskId, row.driveLabel, row.path);
        if (json) {
            // Id names the archive row and MemberId the line in the collection. A file that is in
            // the collection twice gives two objects with the same Id but different MemberId and
            // Position.
            QJsonObject o = rowObject(row, where);
            o.insert(QStringLiteral("MemberId"), m.memberId);
            o.insert(QStringLiteral("Position"), m.position);
            array.append(o);
        } else {
            table.append({QString::number(m.position), row.artist, row.title, row.album,
                          where.isAvailable() ? where.path : row.path + QStringLiteral(" (absent)")});
        }
    }
    // JSON output ends here, before the count line, so that standard output holds one JSON
    // document and nothing else. An empty collection gives an empty array.
    if (json) {
        printJson(ctx, array);
        return 0;
    }
    // An empty collection prints no bare header row, just the count line below.
    if (!table.isEmpty())
        printTable(ctx.out,
                   {QStringLiteral("Pos"), QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("Album"),
                    QStringLiteral("Filename")},
                   table);
    print(ctx.out,
          countedNoun(members.size(), QLatin1StringView("member"), QLatin1StringView("members")) + QLatin1Char('\n'));
    return 0;
}

// Shared by the collections and playlist commands, so an option added here shows up in both.
constexpr CliOption kJsonOption[] = {{"--json"}};

// --add and --remove take no value of their own: their files arrive as plain arguments after NAME,
// and runCollection takes them from there. --description may be given an empty text.
constexpr CliOption kCollectionOptions[] = {
    {"--create"},   {"--description", "a text", 1, nullptr, EmptyValue::Allowed},
    {"--sortable"}, {"--add"},
    {"--remove"},   {"--list"},
    {"--json"},     {"--save-m3u", "the playlist file"},
    {"--delete"},
};

constexpr CliOption kDeleteOptions[] = {{"--from-disk"}};

QString collectionsHelp()
{
    return QStringLiteral("Usage: kolvane-cli collections [--json]\n\nLists the collections by name with "
                          "their stored totals.\n\n"
                          "--json  print an array of collection objects\n");
}

QString playlistHelp()
{
    return QStringLiteral("Usage: kolvane-cli playlist FILE.m3u [--json]\n\n"
                          "Lists the playlist's entries in order, each with its archive row where the file is\n"
                          "archived. The playlist is a regular file of at most 64 MB; stream URLs are listed as\n"
                          "they stand.\n\n"
                          "--json  print an array of one object per entry\n");
}

QString deleteHelp()
{
    return QStringLiteral("Usage: kolvane-cli delete FILE... [--from-disk]\n\n"
                          "Removes the files' rows from the archive (and from their collections). With\n"
                          "--from-disk the files go to the desktop trash first (DELETE_TO_TRASH 0: deleted\n"
                          "for good); a file that cannot be removed keeps its row.\n");
}

// Lists the collections without looking at their members. The figures are the totals kept with
// each collection, which runCollection recomputes after --add and --remove; a command that changes
// members without storing totals would make this list stale.
int runCollections(CliContext &ctx)
{
    CliArchive archive;
    // openCliArchive receives the access mode through this field, so it has to be set before the
    // call.
    archive.access = ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        const QList<CollectionInfo> all = listCollections(archive.connection);
        if (ctx.has("--json")) {
            QJsonArray array;
            for (const CollectionInfo &c : all) {
                QJsonObject o;
                o.insert(QStringLiteral("Id"), c.id);
                o.insert(QStringLiteral("Name"), c.name);
                o.insert(QStringLiteral("Description"), c.description);
                o.insert(QStringLiteral("Created"), c.created.toString(Qt::ISODate));
                o.insert(QStringLiteral("Files"), c.files);
                o.insert(QStringLiteral("LengthMinutes"), c.lengthMinutes);
                o.insert(QStringLiteral("SizeMB"), c.sizeMegabytes);
                o.insert(QStringLiteral("Ordered"), c.kind == CollectionKind::Ordered);
                array.append(o);
            }
            printJson(ctx, array);
            // Returning here keeps the count line out of the JSON output.
            return 0;
        }
        QList<QStringList> table;
        for (const CollectionInfo &c : all)
            table.append({QString::number(c.id), c.name, c.created.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                          QString::number(c.files), formatStoredLength(c.lengthMinutes),
                          QString::number(c.sizeMegabytes)});
        if (!table.isEmpty())
            printTable(ctx.out,
                       {QStringLiteral("Id"), QStringLiteral("Collection name"), QStringLiteral("Created"),
                        QStringLiteral("Files"), QStringLiteral("Length (h:m)"), QStringLiteral("Size (MB)")},
                       table);
        print(ctx.out, countedNoun(all.size(), QLatin1StringView("collection"), QLatin1StringView("collections"))
                           + QLatin1Char('\n'));
    } catch (const DatabaseError &e) {
        return failWith(ctx, "collections", e.message(), 1);
    }
    return 0;
}

// Handles the actions on one collection. The command line is checked completely before the archive
// is opened, so a mistyped command touches nothing. After that the name is looked up once and each
// action branches off; --add and --remove share the file lookup and the storing of totals at the
// end.
int runCollection(CliContext &ctx)
{
    if (ctx.args.isEmpty())
        return usageError(ctx, QStringLiteral("NAME is needed"));
    const QString name = ctx.args.first();
    // The first plain argument is NAME and the rest are files: "Jazz a.mp3 b.mp3" gives the name
    // Jazz and two files. With NAME alone, mid(1) is an empty list.
    const QStringList files = ctx.args.mid(1);
    QString action;
    // Finds the one action among the options given. Options such as --json or --sortable are
    // passed over. A second action is refused even when it repeats the first, because the test is
    // just whether one has been found already.
    for (const CliArgument &a : ctx.given) {
        const bool isAction = a.option == QLatin1String("--create") || a.option == QLatin1String("--add")
                              || a.option == QLatin1String("--remove") || a.option == QLatin1String("--list")
                              || a.option == QLatin1String("--save-m3u") || a.option == QLatin1String("--delete");
        if (!isAction)
            continue;
        if (!action.isEmpty())
            return usageError(ctx, QStringLiteral("give one of --create, --add, --remove, --list, "
                                                  "--save-m3u, --delete"));
        action = a.option;
    }
    const QString description = ctx.value("--description");
    const QString output = ctx.value("--save-m3u");
    const bool json = ctx.has("--json");
    const bool sortable = ctx.has("--sortable");
    if (action.isEmpty())
        return usageError(ctx, QStringLiteral("nothing to do"));

    // Files belong to --add and --remove alone, which need at least one. For the other actions a
    // leftover argument is an error: "collection Jazz --list a.mp3" stops with a.mp3 as unexpected
    // instead of ignoring it.
    const bool takesFiles = action == QLatin1String("--add") || action == QLatin1String("--remove");
    if (takesFiles && files.isEmpty())
        return usageError(ctx, QStringLiteral("%1 needs at least one FILE").arg(action));
    if (!takesFiles && !files.isEmpty())
        return usageError(ctx, QStringLiteral("unexpected argument \"%1\"").arg(files.first()));
    // The name rules are applied just when a collection is made. For the other actions the name is
    // merely looked up, so a collection whose name would not pass the check can still be listed or
    // deleted.
    if (action == QLatin1String("--create")) {
        const QString problem = collectionNameProblem(name);
        if (!problem.isEmpty())
            return failWith(ctx, "collection", problem);
    }

    // The access mode is left at its default here, unlike in runCollections, because most of the
    // actions write to the archive.
    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        Connection &db = archive.connection;
        // The lookup serves both ways: --create needs the name to be free, and the actions after
        // it need the collection to exist.
        const std::optional<qint32> found = findCollectionByName(db, name);
        if (action == QLatin1String("--create")) {
            if (found)
                return failWith(ctx, "collection",
                                QStringLiteral("there is a collection named \"%1\" already").arg(name), 1);
            const qint32 id = createCollection(db, name, sortable ? CollectionKind::Sortable : CollectionKind::Ordered,
                                               description);
            // The number is filled in first and the name last. A later arg() call scans text put
            // in by an earlier one, so a name containing "%2" would be changed if the order were
            // turned round.
            print(ctx.out, QStringLiteral("Created collection %1 \"%2\"\n").arg(id).arg(name));
            return 0;
        }
        if (!found)
            return failWith(ctx, "collection", QStringLiteral("there is no collection named \"%1\"").arg(name), 1);
        // The check above has returned for an unknown name, so the optional holds a value from
        // here on.
        const qint32 id = *found;

        if (action == QLatin1String("--list"))
            return listMembers(ctx, archive, id, json);

        if (action == QLatin1String("--delete")) {
            deleteCollection(db, id);
            print(ctx.out, QStringLiteral("Deleted collection \"%1\"\n").arg(name));
            return 0;
        }

        // Made after --create, --list and --delete have returned: the first and last need no file
        // locations, and listMembers makes its own.
        const CliMedia locator(&db, SeenVolumes::Record);
        if (action == QLatin1String("--save-m3u")) {
            // The store writes the file itself and reports what happened in the result. A failure
            // to write comes back as ok being false, while a database failure arrives as an
            // exception at the catch below.
            const CollectionPlaylistResult saved = saveCollectionAsPlaylist(db, id, locator.locator(), output);
            if (!saved.ok)
                return failWith(ctx, "collection", QStringLiteral("couldn't write %1 (%2)").arg(output, saved.error),
                                1);
            print(ctx.out, QStringLiteral("Wrote %1 entries to %2\n").arg(saved.written).arg(output));
            // Members left out are told on the error stream but do not change the exit code, so a
            // playlist with gaps still counts as written and gives 0.
            if (saved.absent > 0)
                print(ctx.err, saved.absent == 1
                                   ? QStringLiteral("1 member left out: its medium is absent\n")
                                   : QStringLiteral("%1 members left out: their media are absent\n").arg(saved.absent));
            return 0;
        }

        // Names that are not in the archive are counted and skipped, and the others are still
        // handled. With three files of which one is unknown, two are added or removed and the
        // command ends with 1.
        int failures = 0;
        QList<qint32> rowIds;
        for (const QString &f : files) {
            const int row = locator.rowOfFile(db, f);
            // Row ids are positive, so zero or less means that no archive row matches the file.
            if (row <= 0) {
                print(ctx.err, QStringLiteral("kolvane-cli collection: not in the archive: %1\n").arg(f));
                ++failures;
                continue;
            }
            // The order and repeats of the command line are kept, so naming a file twice with
            // --add hands its row over twice.
            rowIds << row;
        }
        if (action == QLatin1String("--add")) {
            addToCollection(db, id, rowIds);
            print(ctx.out,
                  QStringLiteral("Added %1 to \"%2\"\n")
                      .arg(countedNoun(rowIds.size(), QLatin1StringView("file"), QLatin1StringView("files")), name));
        } else {
            // Removal works on lines, not on files: the rows named are matched against the
            // members, and the ids of the matching lines are collected. If row 12 is at positions
            // 3 and 8, naming its file once removes both and the message counts 2 lines. An
            // archived file that is not in the collection matches nothing and is no failure.
            const QSet<qint32> remove(rowIds.cbegin(), rowIds.cend());
            QList<qint32> memberIds;
            for (const CollectionMember &m : collectionMembers(db, id)) {
                if (remove.contains(m.rowId))
                    memberIds << m.memberId;
            }
            removeMembers(db, memberIds);
            print(ctx.out,
                  QStringLiteral("Removed %1 from \"%2\"\n")
                      .arg(countedNoun(memberIds.size(), QLatin1StringView("line"), QLatin1StringView("lines")), name));
        }
        // Both branches come through here because the totals are stored figures, not counted when
        // shown. Without this step the collections command would go on showing the figures from
        // before the change. It has to follow the change, as the totals are computed from the
        // members as they then are.
        storeCollectionTotals(db, id, computeCollectionTotals(db, id));
        return failures > 0 ? 1 : 0;
    } catch (const DatabaseError &e) {
        return failWith(ctx, "collection", e.message(), 1);
    }
}

// Lists a playlist in its own order and adds archive data where it can. The archive is optional:
// when there is none, or it cannot be opened, each entry is shown as not archived. An unreadable
// playlist does end the command.
int runPlaylist(CliContext &ctx)
{
    const bool json = ctx.has("--json");
    if (ctx.args.isEmpty())
        return usageError(ctx, QStringLiteral("which playlist? kolvane-cli playlist FILE.m3u"));
    const QString file = ctx.args.first();
    QList<PlaylistEntry> entries;
    QString error;
    if (!readM3uFile(file, entries, &error))
        return failWith(ctx, "playlist", QStringLiteral("couldn't read %1 (%2)").arg(file, error), 1);

    // The playlist is read whether or not there is an archive; an archive is only read.
    SettingsStore settings(SettingsStore::defaultFilePath());
    // An archive path given for this run wins over the folder from the settings.
    const QString archivePath = ctx.archivePath.isEmpty() ? archiveFilePath(archiveFolder(settings)) : ctx.archivePath;
    Connection connection;
    bool haveArchive = false;
    // A missing archive file is passed over silently, while one that exists but fails to open
    // gives a warning.
    if (QFileInfo::exists(archivePath)) {
        try {
            ArchiveOpenOptions options{archivePath};
            options.access = ArchiveAccess::ReadAsItIs;
            SilentArchiveUi ui;
            openArchive(connection, options, ui);
            // Set after openArchive has returned. If it throws, the flag stays false and the code
            // below does not query the connection.
            haveArchive = true;
        } catch (const DatabaseError &e) {
            print(ctx.err, QStringLiteral("kolvane-cli: %1 The playlist is shown without it.\n").arg(e.message()));
        }
    }
    try {
        const CliMedia locator(haveArchive ? &connection : nullptr, SeenVolumes::Leave); // read-only
        QJsonArray array;
        QList<QStringList> table;
        int index = 0;
        for (const PlaylistEntry &e : entries) {
            ++index;
            const QString path = resolveEntryPath(file, e.path);
            // A URL other than a local file's (a stream) is no archived file.
            const bool isUrl = isUrlEntry(path);
            // Without an archive, or for a stream, the row id is 0. That falls below the test for
            // a positive id, so the entry is treated like a file that is not archived, with no
            // query made.
            const int rowId = haveArchive && !isUrl ? locator.rowOfFile(connection, path) : 0;
            std::optional<ArchiveRow> row;
            if (rowId > 0) {
                const QList<ArchiveRow> rows = readRowsById(connection, {rowId});
                // The row may still be missing for an id that was found; the optional then stays
                // empty and the entry counts as not archived.
                if (!rows.isEmpty())
                    row = rows.first();
            }
            if (json) {
                QJsonObject o;
                o.insert(QStringLiteral("Entry"), e.path);
                o.insert(QStringLiteral("Filename"), path);
                o.insert(QStringLiteral("Info"), e.info);
                // Exists looks at the disk and InArchive at the archive, independently of each
                // other: a file may be archived but gone from its place, or present but not
                // archived. A stream is reported as not existing without a look at the disk.
                o.insert(QStringLiteral("Exists"), !isUrl && QFileInfo::exists(path));
                o.insert(QStringLiteral("InArchive"), row.has_value());
                if (row) {
                    const QJsonObject r = rowObject(*row, {path, {}});
                    // Copies the row's fields into the entry's object except two: Filename is
                    // already set to the resolved path, and Exists tells what Available would,
                    // from the disk itself.
                    for (auto it = r.begin(); it != r.end(); ++it) {
                        if (it.key() != QLatin1String("Filename") && it.key() != QLatin1String("Available"))
                            o.insert(it.key(), it.value());
                    }
                }
                array.append(o);
            } else {
                // The first column is the entry's place in the playlist, counted from 1. Entries
                // without a row keep their line, with "-" for the id and blank artist and title.
                table.append({QString::number(index), row ? QString::number(row->id) : QStringLiteral("-"),
                              row ? row->artist : QString(), row ? row->title : QString(), path});
            }
        }
        if (json) {
            printJson(ctx, array);
            return 0;
        }
        if (!table.isEmpty())
            printTable(ctx.out,
                       {QStringLiteral("#"), QStringLiteral("Id"), QStringLiteral("Artist"), QStringLiteral("Title"),
                        QStringLiteral("Filename")},
                       table);
        print(ctx.out, QStringLiteral("%1 entries\n").arg(entries.size()));
    } catch (const DatabaseError &e) {
        return failWith(ctx, "playlist", e.message(), 1);
    }
    return 0;
}

// Turns the named files into row ids, hands them over as one request and reports the outcome file
// by file. Files that are not archived do not stop the rest.
int runDelete(CliContext &ctx)
{
    const bool fromDisk = ctx.has("--from-disk");
    const QStringList &files = ctx.args;
    if (files.isEmpty())
        return usageError(ctx, QStringLiteral("which files?"));

    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        const CliMedia locator(&archive.connection, SeenVolumes::Record);
        int failures = 0;
        DeletionRequest request;
        request.from = fromDisk ? DeleteFrom::Disk : DeleteFrom::Archive;
        // The outcome names the deleted rows by id, so this keeps the spelling the user typed for
        // each row. When two arguments lead to the same row, the later spelling is the one shown.
        QHash<qint32, QString> named;
        for (const QString &f : files) {
            const int row = locator.rowOfFile(archive.connection, f);
            if (row <= 0) {
                print(ctx.err, QStringLiteral("kolvane-cli delete: not in the archive: %1\n").arg(f));
                ++failures;
                continue;
            }
            request.itemRowIds << row;
            named.insert(row, f);
        }
        // Must equal the number of row ids in the request, so it is set after the loop has skipped
        // the unknown files.
        request.selectedItems = int(request.itemRowIds.size());
        // The same value sets up the remover and picks the wording below, so the message agrees
        // with the way the files were removed.
        const DiskDeletion mode = diskDeletionSetting(archive.store);
        SystemFileRemover remover(mode);
        const DeletionOutcome out = deleteArchiveRows(archive.connection, request, locator.locator(), &remover);
        // Reports the ids that came back as deleted, not the ones asked for, so a file that could
        // not be removed gets its failure line instead of a success line.
        for (const qint32 id : out.deletedIds) {
            const QString what = !fromDisk                       ? QStringLiteral("removed from the archive")
                                 : mode == DiskDeletion::ToTrash ? QStringLiteral("moved to the trash")
                                                                 : QStringLiteral("deleted");
            print(ctx.out, QStringLiteral("%1: %2\n").arg(what, named.value(id)));
        }
        for (const QString &f : out.failures)
            print(ctx.err, QStringLiteral("kolvane-cli delete: %1\n").arg(f));
        // Unknown files and failed removals both count for the exit code. With five files named,
        // one not archived and one that cannot be removed, failures is 2 and the command ends with
        // 1.
        failures += int(out.failures.size());
        if (out.membershipsRemoved > 0)
            print(ctx.out, QStringLiteral("%1 removed\n")
                               .arg(countedNoun(out.membershipsRemoved, QLatin1StringView("collection line"),
                                                QLatin1StringView("collection lines"))));
        return failures > 0 ? 1 : 0;
    } catch (const DatabaseError &e) {
        return failWith(ctx, "delete", e.message(), 1);
    }
}

} // namespace

// Each of these records ties a command's name and summary to its option table, help text and
// handler. The handlers look options up by their spelling, so renaming one in a table means
// changing the handler as well.
const CliCommand collectionsCommand{"collections",
                                    "collections [--json]      the collections with their stored totals",
                                    kJsonOption,
                                    collectionsHelp,
                                    runCollections,
                                    0};
const CliCommand collectionCommand{
    "collection",
    "collection NAME --create [--description TEXT] [--sortable] | --add FILE... | --remove FILE...\n"
    "           | --list [--json] | --save-m3u OUT | --delete\n"
    "                            create a collection, change its members, list it or save it as a playlist",
    kCollectionOptions, collectionUsage, runCollection};
const CliCommand playlistCommand{"playlist",
                                 "playlist FILE.m3u [--json] the entries of a playlist with their archive rows",
                                 kJsonOption,
                                 playlistHelp,
                                 runPlaylist,
                                 1};
const CliCommand deleteCommand{
    "delete", "delete FILE... [--from-disk] remove files' rows from the archive (with --from-disk the files too)",
    kDeleteOptions, deleteHelp, runDelete};

} // namespace kolvane::cli
