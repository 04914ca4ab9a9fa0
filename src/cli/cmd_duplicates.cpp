// kolvane-cli duplicates: rows that may be the same recording, in groups, by content or by tags.
#include "commands.h"

#include "cliarchive.h"
#include "climedia.h"

#include "archive/databaseerror.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "maintenance/duplicatefinder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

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

int fail(CliContext &ctx, const QString &message, int code)
{
    print(ctx.err, QStringLiteral("kolvane-cli duplicates: %1\n").arg(message));
    return code;
}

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
    return fields.any();
}

// The path of each row now: its full path, or its stored path when the medium is not here.
QHash<qint32, QString> pathsOf(Connection &connection, const CliMedia &media, const QList<qint32> &ids)
{
    const RowLocator locate = media.locator();
    QHash<qint32, QString> paths;
    for (qsizetype from = 0; from < ids.size(); from += 500) {
        const QList<qint32> batch = ids.mid(from, 500);
        Statement q(connection, QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel FROM maindata "
                                               "WHERE id IN (")
                                    + placeholderList(batch.size()) + QStringLiteral(")"));
        for (qsizetype i = 0; i < batch.size(); ++i)
            q.bind(int(i + 1), batch.at(i));
        while (q.next()) {
            const FileLocation where = locate(q.toText(2), q.toText(3), q.toText(1));
            paths.insert(q.toInt(0), where.isAvailable() ? where.path : q.toText(1));
        }
    }
    return paths;
}

} // namespace

int runDuplicates(CliContext &ctx)
{
    QString by;
    QString fieldList;
    bool json = false;
    QStringList args = ctx.args;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            print(ctx.out, usage());
            return 0;
        } else if ((a == QLatin1String("--by") || a == QLatin1String("--fields")) && !args.isEmpty()) {
            (a == QLatin1String("--by") ? by : fieldList) = args.takeFirst();
        } else if (a.startsWith(QLatin1String("--by="))) {
            by = a.mid(5);
        } else if (a.startsWith(QLatin1String("--fields="))) {
            fieldList = a.mid(9);
        } else {
            return fail(ctx, QStringLiteral("unknown argument \"%1\"\n").arg(a) + usage(), 2);
        }
    }
    DuplicateFields fields;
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
            return fail(ctx,
                        QStringLiteral("custom needs --fields with one or more of artist, title, album, "
                                       "track, size"),
                        2);
    } else {
        return fail(ctx, QStringLiteral("--by needs a method\n") + usage(), 2);
    }
    if (!fieldList.isEmpty() && by != QLatin1String("custom"))
        return fail(ctx, QStringLiteral("--fields goes with --by custom"), 2);

    CliArchive archive;
    archive.access = ArchiveAccess::Read;
    if (!openCliArchive(ctx, archive))
        return 2;
    try {
        const CliMedia media(archive.connection);
        MaintenanceProgress quiet;
        const DuplicateGroups found = content ? findDuplicatesByContent(archive.connection, media.locator(), quiet)
                                              : findDuplicatesByTags(archive.connection, fields);
        QList<qint32> ids;
        for (const QList<qint32> &g : found.groups)
            ids += g;
        const QHash<qint32, QString> paths = pathsOf(archive.connection, media, ids);
        if (json) {
            QJsonArray groups;
            for (const QList<qint32> &g : found.groups) {
                QJsonArray group;
                for (qint32 id : g)
                    group.append(paths.value(id));
                groups.append(group);
            }
            print(ctx.out, QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Indented)));
        } else {
            int number = 0;
            for (const QList<qint32> &g : found.groups) {
                if (number > 0)
                    print(ctx.out, QStringLiteral("\n"));
                print(ctx.out, QStringLiteral("Group %1\n").arg(++number));
                for (qint32 id : g)
                    print(ctx.out, QStringLiteral("  %1\n").arg(paths.value(id)));
            }
        }
        print(ctx.err, QStringLiteral("%1 group(s) of %2 file(s)\n").arg(found.groups.size()).arg(ids.size()));
        if (content && found.absentLeftOut > 0)
            print(ctx.err,
                  QStringLiteral("%1 file(s) on media that are not present left out\n").arg(found.absentLeftOut));
        if (content && found.unreadable > 0)
            print(ctx.err, QStringLiteral("%1 file(s) could not be read\n").arg(found.unreadable));
    } catch (const DatabaseError &e) {
        return fail(ctx, e.message(), 2);
    }
    return 0;
}

} // namespace kolvane::cli
