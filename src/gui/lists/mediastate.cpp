#include "lists/mediastate.h"

namespace kolvane::gui {

namespace {
QString withoutLeadingSlashes(const QString &name)
{
    return name.startsWith(QLatin1String("//")) ? name.mid(2) : name;
}

QString joinPath(const QString &mountPoint, const QString &below)
{
    if (mountPoint.endsWith(QLatin1Char('/')))
        return mountPoint + below.mid(below.startsWith(QLatin1Char('/')) ? 1 : 0);
    return mountPoint + below;
}
} // namespace

void MediaState::setReachableComputers(QStringList names)
{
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
    if (!path.startsWith(QLatin1String("//")))
        return {};
    const qsizetype end = path.indexOf(QLatin1Char('/'), 2);
    return end < 0 ? path.mid(2) : path.mid(2, end - 2);
}

QString MediaState::fullPath(const QString &path, const QString &diskId) const
{
    if (isNetworkId(diskId)) {
        // The longest mounted share that holds the path.
        const MountedVolume *best = nullptr;
        for (const MountedVolume &v : m_volumes) {
            if (v.sharePrefix.isEmpty() || !path.startsWith(v.sharePrefix, Qt::CaseInsensitive))
                continue;
            const qsizetype n = v.sharePrefix.size();
            if (path.size() != n && path.at(n) != QLatin1Char('/'))
                continue;
            if (!best || v.sharePrefix.size() > best->sharePrefix.size())
                best = &v;
        }
        return best ? joinPath(best->mountPoint, path.mid(best->sharePrefix.size())) : QString();
    }
    const MountedVolume *v = findVolume(diskId);
    return v ? joinPath(v->mountPoint, path) : QString();
}

bool MediaState::isAvailable(const QString &path, const QString &diskId) const
{
    if (isNetworkId(diskId))
        return findComputer(computerOfPath(path)) >= 0 && !fullPath(path, diskId).isEmpty();
    return findVolume(diskId) != nullptr;
}

QString MediaState::driveText(const QString &path, const QString &diskId) const
{
    if (path.startsWith(QLatin1String("//")) || isNetworkId(diskId))
        return QStringLiteral("-");
    const MountedVolume *v = findVolume(diskId);
    return v ? v->mountPoint : QStringLiteral("?");
}

} // namespace kolvane::gui
