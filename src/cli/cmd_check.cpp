// kolvane-cli check: every archived file on the present media tested; the missing ones listed
// and, with --remove-missing, their rows removed.
#include "commands.h"

#include "cliarchive.h"
#include "climedia.h"

#include "app/countednoun.h"
#include "archive/databaseerror.h"
#include "collections/collectionstore.h"
#include "maintenance/archivecheck.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kolvane::cli {

namespace {

QString usage()
{
    return QStringLiteral(
        "Usage: kolvane-cli check [--remove-missing] [--json]\n"
        "\n"
        "Tests every archived file whose medium is present now and prints the full path of each one\n"
        "that no longer exists. Files on media that are not present (a removable disk, a share that\n"
        "is not mounted) are unavailable, not missing: they are counted per volume and never removed.\n"
        "A file whose path cannot be tested (no permission, a dead network mount, a link loop) is\n"
        "listed as not checked with the reason, and never removed.\n"
        "--remove-missing  remove the rows of the missing files (and their collection entries)\n"
        "--json            print an object: tested, missing (full paths), notChecked (path and\n"
        "                  reason), unavailable (per volume), removed, collectionReferencesRemoved\n");
}

// Hands the code back, so a caller can print the message and leave in one return statement.
int fail(CliContext &ctx, const QString &message, int code)
{
    print(ctx.err, QStringLiteral("kolvane-cli check: %1\n").arg(message));
    return code;
}

// Both are switches without a value, so parseArguments refuses "--json=1".
constexpr CliOption kOptions[] = {{"--remove-missing"}, {"--json"}};

// The result goes to ctx.out and the counts and notes to ctx.err, so the output of --json can be
// piped on as pure JSON. The exit status is 0 even when files are missing; 2 means that the
// archive could not be opened or a database error stopped the run.
int runCheck(CliContext &ctx)
{
    const bool remove = ctx.has("--remove-missing");
    const bool json = ctx.has("--json");
    CliArchive archive;
    // Only removal asks for writing, so a plain check also works on an archive that cannot be
    // written.
    archive.access = remove ? ArchiveAccess::Write : ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        // One object supplies both the disk ids and the locator, so the two agree on which volumes
        // are present. It has to stay alive as long as check is used, because the locator points
        // back to it.
        const CliMedia media(&archive.connection, SeenVolumes::Record);
        CheckMedia check;
        check.presentDiskIds = media.presentDiskIds();
        check.locate = media.locator();
        MaintenanceProgress quiet;
        const MissingFilesResult found = findMissingFiles(archive.connection, check, quiet);
        qint64 removed = 0;
        qint64 memberships = 0;
        // Only ids from found.missing are collected. Files on absent media and files that could
        // not be tested are in lists of their own and must stay out of this one, or their rows
        // would be lost.
        if (remove && !found.missing.isEmpty()) {
            QList<qint32> ids;
            for (const MissingFile &m : found.missing)
                ids << m.id;
            // The rows go first: a collection entry is an orphan only once its row is gone. A
            // DatabaseError in either call jumps past all the output below, so the missing paths
            // are not listed then.
            removed = deleteRowsById(archive.connection, ids);
            memberships = removeOrphanMemberships(archive.connection);
        }
        qint64 unavailable = 0;
        // Adds up the volumes for the note on ctx.err: 120 rows on one and 30 on another give 150.
        // The JSON carries the count of each volume instead.
        for (const VolumeRowCount &c : found.unavailable)
            unavailable += c.rows;
        if (json) {
            QJsonArray missing;
            for (const MissingFile &m : found.missing)
                missing.append(m.path);
            QJsonArray volumes;
            for (const VolumeRowCount &c : found.unavailable) {
                QJsonObject v;
                v.insert(QStringLiteral("diskId"), c.diskId);
                v.insert(QStringLiteral("label"), c.label);
                v.insert(QStringLiteral("files"), c.rows);
                volumes.append(v);
            }
            QJsonArray unchecked;
            for (const UncheckedFile &u : found.unchecked)
                unchecked.append(QJsonObject{{QStringLiteral("path"), u.path}, {QStringLiteral("reason"), u.reason}});
            // All six keys are present in every run, with empty arrays or 0 where there is nothing
            // to tell; without --remove-missing the last two are 0.
            QJsonObject o;
            o.insert(QStringLiteral("tested"), found.tested);
            o.insert(QStringLiteral("missing"), missing);
            o.insert(QStringLiteral("notChecked"), unchecked);
            o.insert(QStringLiteral("unavailable"), volumes);
            o.insert(QStringLiteral("removed"), removed);
            o.insert(QStringLiteral("collectionReferencesRemoved"), memberships);
            printJson(ctx, o);
        } else {
            for (const MissingFile &m : found.missing)
                print(ctx.out, m.path + QLatin1Char('\n'));
        }
        // Printed in both modes, as are the notes after it, which is why they go to ctx.err and
        // not into the JSON.
        print(ctx.err, QStringLiteral("%1 tested, %2 missing\n")
                           .arg(countedNoun(found.tested, QLatin1StringView("file"), QLatin1StringView("files")))
                           .arg(found.missing.size()));
        if (!found.unchecked.isEmpty())
            print(ctx.err, uncheckedFileLines(found.unchecked) + QLatin1Char('\n'));
        if (unavailable > 0)
            print(ctx.err, QStringLiteral("%1 on media that are not present (unavailable, not tested):\n%2\n")
                               .arg(countedNoun(unavailable, QLatin1StringView("file"), QLatin1StringView("files")))
                               .arg(volumeCountLines(found.unavailable)));
        // Depends on the option, not on the count, so a removal that found nothing missing still
        // reports 0. The line about collection references appears only above 0.
        if (remove)
            print(ctx.err, countedNoun(removed, QLatin1StringView("record"), QLatin1StringView("records"))
                               + QStringLiteral(" deleted\n"));
        if (memberships > 0)
            print(ctx.err, QStringLiteral("Removed invalid collection references: %1\n").arg(memberships));
    } catch (const DatabaseError &e) {
        return fail(ctx, e.message(), 2);
    }
    return 0;
}

} // namespace

// The closing 0 is maxArguments: parseArguments refuses any plain word, so a path given to check
// is an error and not silently ignored.
const CliCommand checkCommand{
    "check",  "check [--remove-missing] [--json]  list (or remove) archived files gone from present media",
    kOptions, usage,
    runCheck, 0};

} // namespace kolvane::cli
