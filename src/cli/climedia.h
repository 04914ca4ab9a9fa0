#pragma once

#include "collections/rowdeletion.h"
#include "volumes/presentvolumes.h"
#include "volumes/volumeconflicts.h"

#include <QStringList>

namespace kolvane {
class Connection;
}

namespace kolvane::cli {

// The media present now as the maintenance commands see them: every mounted volume, the ones
// whose identity is in doubt, and where each archived file is.
struct CliMedia {
    PresentVolumes drives;
    VolumeConflicts conflicts;
    MountedVolumes mounted;

    explicit CliMedia(Connection &connection);
    QStringList presentDiskIds() const;
    RowLocator locator() const;
};

} // namespace kolvane::cli
