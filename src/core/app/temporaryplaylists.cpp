/*
 * Clears the playlists written for players out of a folder, matching them by name pattern.
 */
#include "temporaryplaylists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane {

int deleteTemporaryPlaylists(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QString::fromLatin1(kTemporaryPlaylistPattern)},
                                                  QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    int deleted = 0;
    for (const QFileInfo &info : files) {
        QFile file(info.absoluteFilePath());
        // Links are left out because changing permissions through a link would change its target;
        // remove deletes just the link.
        if (!info.isSymLink() && !(file.permissions() & QFileDevice::WriteOwner))
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        if (file.remove())
            ++deleted;
    }
    return deleted;
}

} // namespace kolvane
