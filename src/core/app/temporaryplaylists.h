#pragma once

#include <QString>

namespace kolvane {

// Playlists handed to a player are written as "~kolvane<number>.m3u" in the temporary folder;
// every such file is deleted when the program ends.
inline constexpr char kTemporaryPlaylistPattern[] = "~kolvane*.m3u";

// Deletes every file in `folder` whose name matches "~kolvane*.m3u" (case-sensitive; folders
// and other names are left), giving the owner write permission first where that is missing.
// Returns how many files were deleted; files that cannot be deleted are left.
int deleteTemporaryPlaylists(const QString &folder);

} // namespace kolvane
