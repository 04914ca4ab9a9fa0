#include "maintenance/duplicatefinder.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "maintenance/audiopayload.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace kolvane {

DuplicateFields DuplicateFields::of(DuplicateMethod method)
{
    DuplicateFields f;
    switch (method) {
    case DuplicateMethod::Size:
        f.fileSize = true;
        break;
    case DuplicateMethod::ArtistTitleAlbum:
        f.album = true;
        [[fallthrough]];
    case DuplicateMethod::ArtistTitle:
        f.artist = true;
        f.title = true;
        break;
    case DuplicateMethod::Content:
    case DuplicateMethod::Custom:
        break;
    }
    return f;
}

DuplicateGroups findDuplicatesByTags(Connection &connection, const DuplicateFields &fields)
{
    DuplicateGroups result;
    if (!fields.any())
        return result;
    // The keys in the order the groups are listed: the first chosen of artist, title, album,
    // track, size leads.
    struct Key {
        bool chosen;
        const char *column;
        bool text;
    };
    const Key keys[] = {{fields.artist, "dArtist", true},
                        {fields.title, "dTitle", true},
                        {fields.album, "dAlbum", true},
                        {fields.track, "dTrack", false},
                        {fields.fileSize, "dFileSize", false}};
    QStringList groupBy, orderBy;
    for (const Key &k : keys) {
        if (!k.chosen)
            continue;
        const QString column = QLatin1String(k.column);
        // An absent value (NULL) is the empty text or 0, as the windows show it.
        const QString expr = k.text ? QStringLiteral("kolvane_upper(coalesce(%1, ''))").arg(column)
                                    : QStringLiteral("coalesce(%1, 0)").arg(column);
        groupBy << expr;
        orderBy << expr + (k.text ? QStringLiteral(" DESC") : QString());
    }
    Statement q(connection, QStringLiteral("SELECT group_concat(id) FROM maindata GROUP BY ")
                                + groupBy.join(QStringLiteral(", ")) + QStringLiteral(" HAVING count(*) > 1 ORDER BY ")
                                + orderBy.join(QStringLiteral(", ")));
    while (q.next()) {
        const QByteArray ids = q.toBytes(0);
        QList<qint32> group;
        qint32 value = 0;
        for (const char c : ids) {
            if (c == ',') {
                group << value;
                value = 0;
            } else {
                value = value * 10 + (c - '0');
            }
        }
        group << value;
        std::sort(group.begin(), group.end());
        result.groups << group;
    }
    return result;
}

DuplicateGroups groupByContent(const QList<ContentCandidate> &files, MaintenanceProgress &progress)
{
    DuplicateGroups result;
    struct Measured {
        qint32 id;
        qsizetype file; // index into `files`
        AudioPayload payload;
    };
    // Sizes first: the head and tail of each file.
    QList<Measured> measured;
    measured.reserve(files.size());
    progress.begin(MaintenanceProgress::Stage::CollectingData, files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (progress.isCancelled()) {
            result.cancelled = true;
            progress.end();
            return result;
        }
        const std::optional<AudioPayload> p = findAudioPayload(files.at(i).path);
        if (!p)
            ++result.unreadable;
        else if (p->size > 0)
            measured.append({files.at(i).id, i, *p});
        if ((i & 63) == 0 || i + 1 == files.size())
            progress.advance(i + 1, 0);
    }
    progress.end();

    // Only payload sizes that two or more files share are read.
    std::stable_sort(measured.begin(), measured.end(),
                     [](const Measured &a, const Measured &b) { return a.payload.size < b.payload.size; });
    QList<qsizetype> toRead;
    for (qsizetype i = 0; i < measured.size();) {
        qsizetype j = i + 1;
        while (j < measured.size() && measured.at(j).payload.size == measured.at(i).payload.size)
            ++j;
        if (j - i >= 2) {
            for (qsizetype k = i; k < j; ++k)
                toRead << k;
        }
        i = j;
    }
    qint64 totalBytes = 0;
    for (qsizetype k : toRead)
        totalBytes += measured.at(k).payload.size;

    struct Hashed {
        qint64 size;
        quint64 hash;
        qint32 id;
    };
    QList<Hashed> hashed;
    hashed.reserve(toRead.size());
    progress.begin(MaintenanceProgress::Stage::ComparingFiles, totalBytes);
    qint64 done = 0;
    for (qsizetype k : toRead) {
        if (progress.isCancelled()) {
            result.cancelled = true;
            break;
        }
        const Measured &m = measured.at(k);
        const std::optional<quint64> h = hashFileRange(files.at(m.file).path, m.payload.offset, m.payload.size,
                                                       &result.bytesRead);
        ++result.candidatesRead;
        done += m.payload.size;
        if (h)
            hashed.append({m.payload.size, *h, m.id});
        else
            ++result.unreadable;
        progress.advance(done, hashed.size());
    }
    progress.end();

    // Equal (size, hash): one group, its rows by id; groups in the order of their first row.
    std::sort(hashed.begin(), hashed.end(), [](const Hashed &a, const Hashed &b) {
        return std::tie(a.size, a.hash, a.id) < std::tie(b.size, b.hash, b.id);
    });
    for (qsizetype i = 0; i < hashed.size();) {
        qsizetype j = i + 1;
        while (j < hashed.size() && hashed.at(j).size == hashed.at(i).size && hashed.at(j).hash == hashed.at(i).hash)
            ++j;
        if (j - i >= 2) {
            QList<qint32> group;
            for (qsizetype k = i; k < j; ++k)
                group << hashed.at(k).id;
            result.groups << group;
        }
        i = j;
    }
    std::sort(result.groups.begin(), result.groups.end(),
              [](const QList<qint32> &a, const QList<qint32> &b) { return a.first() < b.first(); });
    return result;
}

DuplicateGroups findDuplicatesByContent(Connection &connection, const RowLocator &locate, MaintenanceProgress &progress)
{
    QList<ContentCandidate> files;
    qint64 absent = 0;
    {
        Statement q(connection,
                    QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel FROM maindata ORDER BY id"));
        while (q.next()) {
            const FileLocation where = locate(q.toText(2), q.toText(3), q.toText(1));
            if (where.isAvailable())
                files.append({q.toInt(0), where.path});
            else
                ++absent;
        }
    }
    DuplicateGroups result = groupByContent(files, progress);
    result.absentLeftOut = absent;
    return result;
}

} // namespace kolvane
