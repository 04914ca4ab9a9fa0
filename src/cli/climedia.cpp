/*
 * Answers where archived files are on the media present and which row belongs to a file. The view
 * is built once in the constructor, so a volume mounted later is not seen by this object.
 */
#include "climedia.h"

#include "archive/recordaccess.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kolvane::cli {

CliMedia::CliMedia(Connection *connection, SeenVolumes seen)
    : view(learnPresentVolumes(connection, listPresentVolumes(), seen))
{
}

QStringList CliMedia::presentDiskIds() const
{
    QStringList ids;
    for (const PresentVolume &v : view.drives)
        ids << v.diskId;
    return ids;
}

RowLocator CliMedia::locator() const
{
    // The function returned holds this pointer, so the CliMedia must outlive it.
    return [this](const QString &diskId, const QString &label, const QString &storedPath) {
        return view.locate(diskId, label, storedPath);
    };
}

int CliMedia::rowOfFile(Connection &connection, const QString &path) const
{
    const PathMedium medium = mediumOfPath(view.drives, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!medium.isValid())
        return 0;
    // A negative result of findRow becomes 0, the same answer as for a path on no known medium.
    return std::max(0, findRow(connection, medium.storedPath, medium.diskId));
}

} // namespace kolvane::cli
