#include "collectionplaylist.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "collections/collectionstore.h"
#include "playlists/m3uplaylist.h"

#include <cmath>

namespace kolvane {

CollectionPlaylistResult saveCollectionAsPlaylist(Connection &connection, qint32 collectionId, const RowLocator &locate,
                                                  const QString &file)
{
    CollectionPlaylistResult result;
    // One pass over the members joined with their rows, in list order.
    Statement s(connection,
                QStringLiteral("SELECT m.dPath, m.dDriveSerialNumber, m.dDriveLabel, m.dLength, m.dArtist, m.dTitle "
                               "FROM SubCollD c JOIN maindata m ON m.id = c.dDataId "
                               "WHERE c.dSubCollectionId = ? ORDER BY c.dPosition, c.id"));
    s.bind(1, collectionId);
    QList<PlaylistEntry> entries;
    while (s.next()) {
        const FileLocation where = locate(s.toText(1), s.toText(2), s.toText(0));
        if (!where.isAvailable()) {
            ++result.absent;
            continue;
        }
        entries.append({where.path, extInfLine(std::llround(s.toDouble(3)), s.toText(4), s.toText(5))});
    }
    result.ok = writeM3uFile(file, entries, &result.error);
    result.written = result.ok ? int(entries.size()) : 0;
    return result;
}

} // namespace kolvane
