#include "collectionplaylist.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "collections/collectionstore.h"
#include "playlists/m3uplaylist.h"

#include <QHash>

#include <cmath>

namespace kolvane {

CollectionPlaylistResult saveCollectionAsPlaylist(Connection &connection, qint32 collectionId, const RowLocator &locate,
                                                  const QString &file)
{
    CollectionPlaylistResult result;
    // The rows are read in the archive's order (one pass over the table's pages, however the
    // members are ordered), then written in the members' order.
    struct Member {
        QString path, diskId, label, artist, title;
        double length = 0;
    };
    const QList<CollectionMember> members = collectionMembers(connection, collectionId);
    QHash<qint32, Member> rows;
    rows.reserve(members.size());
    Statement s(connection,
                QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, dLength, dArtist, dTitle "
                               "FROM maindata WHERE id IN "
                               "(SELECT dDataId FROM SubCollD WHERE dSubCollectionId = ?)"));
    s.bind(1, collectionId);
    while (s.next())
        rows.insert(s.toInt(0), {s.toText(1), s.toText(2), s.toText(3), s.toText(5), s.toText(6), s.toDouble(4)});

    QList<PlaylistEntry> entries;
    entries.reserve(members.size());
    for (const CollectionMember &m : members) {
        const auto it = rows.constFind(m.rowId);
        if (it == rows.cend())
            continue; // a membership whose row is gone
        const FileLocation where = locate(it->diskId, it->label, it->path);
        if (!where.isAvailable()) {
            ++result.absent;
            continue;
        }
        entries.append({where.path, extInfLine(std::llround(it->length), it->artist, it->title)});
    }
    result.ok = writeM3uFile(file, entries, &result.error);
    result.written = result.ok ? int(entries.size()) : 0;
    return result;
}

} // namespace kolvane
