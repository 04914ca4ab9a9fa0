#include "collectionplaylist.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "collections/collectionstore.h"
#include "playlists/m3uplaylist.h"

#include <QHash>
#include <QSaveFile>

#include <cmath>

namespace kolvane {

CollectionPlaylistResult saveCollectionAsPlaylist(Connection &connection, qint32 collectionId, const RowLocator &locate,
                                                  const QString &fileName)
{
    CollectionPlaylistResult result;
    // The rows are read in the archive's order (one pass over the table's pages, however the
    // members are ordered), each turned into its two playlist lines at once; the lines are then
    // written in the members' order. An empty text marks a row whose medium is absent.
    const QList<CollectionMember> members = collectionMembers(connection, collectionId);
    QHash<qint32, QByteArray> lines;
    lines.reserve(members.size());
    Statement s(connection,
                QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, dLength, dArtist, dTitle "
                               "FROM maindata WHERE id IN "
                               "(SELECT dDataId FROM SubCollD WHERE dSubCollectionId = ?)"));
    s.bind(1, collectionId);
    while (s.next()) {
        const FileLocation where = locate(s.toText(2), s.toText(3), s.toText(1));
        QByteArray text;
        if (where.isAvailable()) {
            text = extInfLine(std::llround(s.toDouble(4)), s.toText(5), s.toText(6)).toUtf8();
            text += '\n';
            text += m3uPathLine(where.path).toUtf8();
            text += '\n';
        }
        lines.insert(s.toInt(0), text);
    }

    QByteArray playlist = formatM3u({});
    for (const CollectionMember &m : members) {
        const auto it = lines.constFind(m.rowId);
        if (it == lines.cend())
            continue; // a membership whose row is gone
        if (it->isEmpty()) {
            ++result.absent;
            continue;
        }
        playlist += *it;
        ++result.written;
    }
    QSaveFile file(fileName);
    result.ok = file.open(QIODevice::WriteOnly) && file.write(playlist) == playlist.size() && file.commit();
    if (!result.ok) {
        result.error = file.errorString();
        result.written = 0;
    }
    return result;
}

} // namespace kolvane
