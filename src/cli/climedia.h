#pragma once

#include "collections/rowdeletion.h"
#include "volumes/presentvolumeview.h"

#include <QStringList>

namespace kolvane {
class Connection;
}

namespace kolvane::cli {

// The media present now as the commands see them (the desktop's own view of them): every
// mounted volume, the ones whose identity is in doubt, and where each archived file is.
struct CliMedia {
    PresentVolumeView view;

    // `connection` may be null (no archive: no volume is in doubt but clones); with
    // SeenVolumes::Record an archive open for writing records the known volumes met.
    CliMedia(Connection *connection, SeenVolumes seen);
    QStringList presentDiskIds() const;
    FileLocation locate(const QString &diskId, const QString &label, const QString &storedPath) const
    {
        return view.locate(diskId, label, storedPath);
    }
    RowLocator locator() const;
    // The archive row of a file on disk, or 0.
    int rowOfFile(Connection &connection, const QString &path) const;
};

} // namespace kolvane::cli
