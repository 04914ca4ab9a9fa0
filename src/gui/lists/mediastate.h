#pragma once

#include "archive/mountedvolume.h"
#include "volumes/filelocation.h"

#include <QString>
#include <QStringList>

namespace kolvane::gui {

// What a list needs to know about the media present now: the mounted volumes and the
// computers found reachable. The main window owns one and updates it on mount-table changes.
class MediaState
{
public:
    void setVolumes(MountedVolumes volumes) { m_volumes = std::move(volumes); }
    const MountedVolumes &volumes() const { return m_volumes; }
    // The volumes whose identity is in doubt (clones, reformatted media): leave them out of
    // setVolumes; locate() gives their message.
    void setConflicts(VolumeConflicts conflicts) { m_conflicts = std::move(conflicts); }
    const VolumeConflicts &conflicts() const { return m_conflicts; }
    // The shared check before acting on an archived file: its path now, or the message naming
    // the medium to insert.
    FileLocation locate(const QString &path, const QString &diskId, const QString &label) const
    {
        return locateArchivedFile(m_volumes, m_conflicts, diskId, label, path);
    }

    // The computers that answered: names without the leading "//", compared without regard to case.
    const QStringList &reachableComputers() const { return m_computers; }
    void setReachableComputers(QStringList names);
    // Appends unless findComputer finds it.
    void addComputer(const QString &computer);
    // Index of the name (a leading "//" is ignored), or -1.
    int findComputer(const QString &computer) const;

    // The mounted local volume with this disk identifier, or nullptr.
    const MountedVolume *findVolume(const QString &diskId) const;

    // True for a row archived from a network computer (its identifier begins with "//").
    static bool isNetworkId(const QString &diskId);
    // The computer of a network path "//SERVER/share/a.mp3" -> "SERVER"; empty otherwise.
    static QString computerOfPath(const QString &path);

    // Whether a row's medium is present: a network row when its computer is reachable and its
    // share is mounted, a local row when its volume is mounted.
    bool isAvailable(const QString &path, const QString &diskId) const;
    // The "Drive letter" text: "-" for network rows, the mount point of the medium, or "?".
    QString driveText(const QString &path, const QString &diskId) const;
    // The path of the file now, or empty when its medium is absent.
    QString fullPath(const QString &path, const QString &diskId) const;

private:
    MountedVolumes m_volumes;
    VolumeConflicts m_conflicts;
    QStringList m_computers;
};

// The note on files left out because their media are absent: "1 file on media that are not
// present was left out", "3 files on media that are not present were left out".
QString absentLeftOutText(qint64 count, QLatin1StringView one, QLatin1StringView many);

} // namespace kolvane::gui
