#pragma once

#include "lists/mediastate.h"
#include "volumes/presentvolumes.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kolvane {
class MountWatcher;
}

namespace kolvane::gui {

class MainWindow;

// The media that come and go: watches the kernel's mount table, learns the present volumes
// (clones and reformatted media get a message each) and pings the network computers the archive
// names. Holds the media state every list reads, and re-colours the open lists when it changes.
class MediaMonitor : public QObject
{
    Q_OBJECT
public:
    MediaMonitor(MainWindow &main, QObject *parent);
    ~MediaMonitor() override;

    MediaState &media() { return m_media; }
    const MediaState &media() const { return m_media; }

    // listPresentVolumes after a mount-table change, then recolourLists; volumesChanged at the end.
    void mediaChanged();
    // Compares the present volumes with those the archive knows: records when known volumes were
    // seen, finds clones and reformatted media (a message for each new one; their files are not
    // shown as present), and gives the lists the volumes they may resolve rows with.
    void learnVolumes(const PresentVolumes &drives);
    // Every open result list re-evaluates which of its rows are present.
    void recolourLists();

    // pingArchivedComputers: checks which network computers of the archive answer, in the
    // background; when the check ends the media state learns them, every list re-colours and
    // computersPinged is emitted. A check asked for while one runs is left out.
    void pingArchivedComputers(int timeoutMs);
    // True from the start of a check until its answers are in the media state.
    bool pingRunning() const { return m_pingPending; }
    // The check itself (tests give their own).
    std::function<QStringList(const QStringList &networkIds, int timeoutMs)> pingComputers;

signals:
    // The present volumes were learned again after a mount-table change.
    void volumesChanged();
    void computersPinged(const QStringList &reachable);

private:
    MainWindow &m_main;
    MediaState m_media;
    MountWatcher *m_watcher = nullptr;
    QFutureWatcher<QStringList> m_ping;
    bool m_pingPending = false;
    QStringList m_conflictsShown; // conflict messages already shown in this run
};

} // namespace kolvane::gui
