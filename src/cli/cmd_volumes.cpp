// kolvane-cli volumes [--json]: the present volumes as the program sees them.
// kolvane-cli volumes --all [--json]: every volume the archive knows, present or absent, with the
// number and size of its archived files.
#include "cliarchive.h"
#include "clitable.h"
#include "commands.h"

#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "volumes/knownvolumelist.h"
#include "volumes/presentvolumeview.h"

#include <QLocale>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace kolvane::cli {

namespace {

// Prints volumes as a table or as a JSON array, from one of two sources. runVolumes handles the
// volumes mounted now and needs no archive; with --all it hands over to listKnownVolumes, which
// opens the archive, records what is mounted and then reads back every known volume. In both, the
// JSON branch returns before any table or note is printed, so the output stays one array. Times go
// through timeText in the JSON, while the table has its own shorter form.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

// Every known volume: present (mounted now and not in doubt) or absent.
int listKnownVolumes(CliContext &ctx, bool json)
{
    CliArchive archive;
    // Has to be set before openCliArchive, which receives the wanted access in this struct.
    archive.access = ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    // Met volumes are recorded first, as the desktop does when it starts, so the list shows them
    // as seen now.
    const PresentVolumeView view = learnPresentVolumes(&archive.connection, listPresentVolumes(), SeenVolumes::Record);
    KnownVolumeList known;
    try {
        // Reads the archive only after learnPresentVolumes has run, so volumes recorded a moment
        // ago are in the result. The mounted drives and the conflicts are then matched against it
        // to give each entry its presence.
        known = knownVolumeList(knownvolumes::readAll(archive.connection), view.drives, view.conflicts);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli volumes: %1\n").arg(e.message()));
        return 2;
    }

    if (json) {
        QJsonArray list;
        for (const KnownVolumeEntry &e : known) {
            const KnownVolume &v = e.volume;
            QJsonObject o;
            o.insert(QStringLiteral("identifier"), v.diskId);
            o.insert(QStringLiteral("label"), v.label);
            // False for a volume in doubt as well as for an absent one; the table tells the two
            // apart by its STATE column.
            o.insert(QStringLiteral("present"), e.presence == VolumePresence::Present);
            o.insert(QStringLiteral("mountPoint"), e.mountPoint);
            o.insert(QStringLiteral("files"), v.fileCount);
            o.insert(QStringLiteral("bytes"), v.totalBytes);
            o.insert(QStringLiteral("filesystem"), v.fileSystem);
            o.insert(QStringLiteral("capacity"), v.capacity);
            o.insert(QStringLiteral("lastMountPoint"), v.lastMountPoint);
            // A volume without a valid time gets JSON null, so the key is there for every volume
            // and a reader need not tell an empty text from a date.
            o.insert(QStringLiteral("lastSeen"),
                     v.lastSeen.isValid() ? QJsonValue(timeText(v.lastSeen)) : QJsonValue());
            o.insert(QStringLiteral("lastScanned"),
                     v.lastScanned.isValid() ? QJsonValue(timeText(v.lastScanned)) : QJsonValue());
            o.insert(QStringLiteral("note"), v.note);
            // Unlike the other keys this one is left out when there is nothing to say, so a reader
            // must test for it.
            if (!e.conflict.isEmpty())
                o.insert(QStringLiteral("conflict"), e.conflict);
            list.append(o);
        }
        printJson(ctx, list);
        return 0;
    }

    // The eight headers and the eight cells appended per row below are matched by position alone;
    // a new column must go into both lists at the same place.
    const QStringList headers{QStringLiteral("IDENTIFIER"),  QStringLiteral("LABEL"), QStringLiteral("STATE"),
                              QStringLiteral("FILES"),       QStringLiteral("SIZE"),  QStringLiteral("LAST SEEN"),
                              QStringLiteral("MOUNT POINT"), QStringLiteral("NOTE")};
    QList<QStringList> rows;
    const QLocale locale = QLocale::system();
    for (const KnownVolumeEntry &e : known) {
        const KnownVolume &v = e.volume;
        const QString state = e.presence == VolumePresence::InDoubt  ? QStringLiteral("in doubt")
                              : e.presence == VolumePresence::Absent ? QStringLiteral("absent")
                                                                     : QStringLiteral("present");
        // The size is made readable here, for example 1536 bytes as "1.50 KiB" in an English
        // locale, while the JSON keeps the plain byte count. A volume with no current mount point
        // shows its last one in the same column, so only STATE says whether the path is in use;
        // the JSON gives the two under separate keys.
        rows.append({v.diskId, v.label, state, QString::number(v.fileCount), locale.formattedDataSize(v.totalBytes),
                     v.lastSeen.isValid() ? v.lastSeen.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString(),
                     e.mountPoint.isEmpty() ? v.lastMountPoint : e.mountPoint, v.note});
    }
    printTable(ctx.out, headers, rows);
    if (rows.isEmpty())
        print(ctx.out, QStringLiteral("(the archive knows no volumes yet)\n"));
    // The conflicts follow the table as whole messages, since the rows themselves say no more than
    // "in doubt".
    for (const VolumeConflict &c : view.conflicts)
        print(ctx.out, c.message + u'\n');
    return 0;
}

// The names must match the texts runVolumes passes to ctx.has.
constexpr CliOption kOptions[] = {{"--all"}, {"--json"}};

QString help()
{
    return QStringLiteral(
        "Usage: kolvane-cli volumes [--all] [--json]\n\n"
        "Lists the volumes mounted now: mount point, identifier, label, drive type and filesystem.\n\n"
        "--all   every volume the archive knows, present, absent or in doubt, with the number\n"
        "        and size of its archived files, when it was last seen and scanned, and its note\n"
        "--json  print an array of volume objects\n");
}

int runVolumes(CliContext &ctx)
{
    const bool json = ctx.has("--json");
    const bool all = ctx.has("--all");
    // --json is passed on, so the two options combine freely.
    if (all)
        return listKnownVolumes(ctx, json);

    const PresentVolumes drives = listPresentVolumes();
    if (json) {
        QJsonArray list;
        for (const PresentVolume &d : drives) {
            QJsonObject o;
            o.insert(QStringLiteral("mountPoint"), d.mountPoint);
            o.insert(QStringLiteral("identifier"), d.diskId);
            o.insert(QStringLiteral("label"), d.volume.label);
            // The type is given both as text for people and, in the next key, as the code it was
            // made from, so a script need not depend on the wording.
            o.insert(QStringLiteral("type"), driveTypeText(d.volume.typeCode));
            o.insert(QStringLiteral("typeCode"), d.volume.typeCode);
            o.insert(QStringLiteral("filesystem"), d.volume.fsType);
            o.insert(QStringLiteral("source"), d.volume.source);
            o.insert(QStringLiteral("root"), d.volume.root);
            o.insert(QStringLiteral("sharePrefix"), d.volume.sharePrefix);
            o.insert(QStringLiteral("identitySource"), d.volume.identitySource);
            list.append(o);
        }
        printJson(ctx, list);
        return 0;
    }

    const QStringList headers{QStringLiteral("MOUNT POINT"), QStringLiteral("IDENTIFIER"), QStringLiteral("LABEL"),
                              QStringLiteral("TYPE"), QStringLiteral("FILESYSTEM")};
    QList<QStringList> rows;
    // The cells must keep the order of the five headers above.
    for (const PresentVolume &d : drives)
        rows.append({d.mountPoint, d.diskId, d.volume.label, driveTypeText(d.volume.typeCode), d.volume.fsType});
    printTable(ctx.out, headers, rows);
    if (rows.isEmpty())
        print(ctx.out, QStringLiteral("(no volumes with an identifier)\n"));
    return 0;
}

} // namespace

const CliCommand volumesCommand{
    "volumes",  "volumes [--all] [--json]  list the present volumes, or (--all) every volume the archive knows",
    kOptions,   help,
    runVolumes, 0};

} // namespace kolvane::cli
