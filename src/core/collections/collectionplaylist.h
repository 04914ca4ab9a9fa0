#pragma once

#include "collections/rowdeletion.h"

#include <QString>

namespace kolvane {

class Connection;

// What saving a collection as a playlist did.
struct CollectionPlaylistResult {
    bool ok = false;
    QString error;   // why the file could not be written
    int written = 0; // entries written
    int absent = 0;  // members left out: their medium is absent (or the volume is in doubt)
};

// Writes the members of a collection, in order, as an M3U playlist: for each member whose file
// can be reached now its "#EXTINF" line (length, artist - title) and its full path. Members on
// absent media are left out and counted. The file is replaced in one step.
CollectionPlaylistResult saveCollectionAsPlaylist(Connection &connection, qint32 collectionId, const RowLocator &locate,
                                                  const QString &file);

} // namespace kolvane
