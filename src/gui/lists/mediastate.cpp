/*
 * Answers which archived files can be reached now, from the mounted volumes and a list of computer
 * names. Rows fall into two kinds by their disk identifier: one beginning with "//" is judged by
 * its computer and its share, any other by looking for its volume. The answers are only as current
 * as the lists set last.
 */
#include "lists/mediastate.h"

#include "app/countednoun.h"
#include "archive/recordaccess.h"
#include "columns/columncells.h"
#include "volumes/presentvolumes.h"

namespace kolvane::gui {

namespace {
// Stored and searched names both pass through here, so that "//SERVER" and "server" meet as the
// same computer in findComputer().
QString withoutLeadingSlashes(const QString &name)
{
    return name.startsWith(QLatin1String("//")) ? name.mid(2) : name;
}

} // namespace

void MediaState::setReachableComputers(QStringList names)
{
    // The names go through addComputer() one by one, so those differing only in case or leading
    // slashes are kept once, in the spelling that came first.
    m_computers.clear();
    for (const QString &n : names)
        addComputer(n);
}

void MediaState::addComputer(const QString &computer)
{
    if (findComputer(computer) < 0)
        m_computers.append(withoutLeadingSlashes(computer));
}

int MediaState::findComputer(const QString &computer) const
{
    const QString name = withoutLeadingSlashes(computer);
    for (int i = 0; i < m_computers.size(); ++i) {
        if (m_computers[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The pointer leads into m_volumes and holds only until the next setVolumes(). Volumes with a
// share prefix are passed over.
const MountedVolume *MediaState::findVolume(const QString &diskId) const
{
    for (const MountedVolume &v : m_volumes) {
        if (v.sharePrefix.isEmpty() && v.diskId.compare(diskId, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

bool MediaState::isNetworkId(const QString &diskId)
{
    return diskId.startsWith(QLatin1String("//"));
}

QString MediaState::computerOfPath(const QString &path)
{
    return kolvane::computerOfPath(path, ComputerName::Strip);
}

QString MediaState::fullPath(const QString &path, const QString &diskId) const
{
    return kolvane::fullPath(path, diskId, m_volumes);
}

bool MediaState::isAvailable(const QString &path, const QString &diskId) const
{
    if (isNetworkId(diskId))
        return findComputer(computerOfPath(path)) >= 0 && !fullPath(path, diskId).isEmpty();
    return findVolume(diskId) != nullptr;
}

QString MediaState::driveText(const QString &path, const QString &diskId) const
{
    return driveLetterText(m_volumes, path, diskId);
}

QString absentLeftOutText(qint64 count, QLatin1StringView one, QLatin1StringView many)
{
    return countedNoun(count, one, many) + QStringLiteral(" on media that are not present ")
           + (count == 1 ? QStringLiteral("was left out") : QStringLiteral("were left out"));
}

} // namespace kolvane::gui
