#pragma once

#include <QList>
#include <QString>

namespace kolvane {

// A medium present on this machine now, as the archive needs it to turn a stored row
// (path below the volume + disk identifier) into a path that can be opened.
//  - local volume: diskId "ABCD1234", sharePrefix empty, mountPoint "/media/usb";
//    a row (dPath "/Music/a.mp3", diskId "ABCD1234") is at "/media/usb/Music/a.mp3".
//  - network share: diskId "//SERVER", sharePrefix "//SERVER/share", mountPoint "/mnt/share";
//    a row (dPath "//SERVER/share/dir/a.mp3", diskId "//SERVER") is at "/mnt/share/dir/a.mp3".
struct MountedVolume {
    QString diskId;
    QString sharePrefix;
    QString mountPoint;
};

using MountedVolumes = QList<MountedVolume>;

} // namespace kolvane
