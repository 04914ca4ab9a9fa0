#pragma once

#include "lists/mediastate.h"
#include "volumes/presentvolumes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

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

    // pingArchivedComputers: finds which network computers of the archive are reachable, in the
    // background: those whose share is mounted and readable without a ping, the others by
    // pingComputers. The answers merge into the media state's computers (the list only grows:
    // computers learned meanwhile, or found by an earlier check, stay), every list re-colours and
    // computersPinged gives the merged list. A ping asked for while one runs is left out.
    void pingArchivedComputers(int timeoutMs);
    // True from the start of a check until its answers are in the media state.
    bool pingRunning() const { return m_checksRunning > 0; }
    // Runs `then` once the reachable computers are known: now when no check runs, else when the
    // last running one has ended (with the start-up ping started first when it never ran). Left
    // out when `context` is gone by then.
    void whenComputersKnown(QObject *context, std::function<void()> then);
    // The ping itself (tests give their own); called off the window thread.
    std::function<QStringList(const QStringList &networkIds, int timeoutMs)> pingComputers;

signals:
    // The present volumes were learned again after a mount-table change.
    void volumesChanged();
    // A check ended: the reachable computers now.
    void computersPinged(const QStringList &reachable);

private:
    MainWindow &m_main;
    MediaState m_media;
    MountWatcher *m_watcher = nullptr;
    // A check in the background: of the computers of `networkIds` (pinged when `ping` is set) and
    // of the mounted shares now.
    enum class Ping { No, Yes };
    void startCheck(const QStringList &networkIds, Ping ping);

    int m_checksRunning = 0;
    bool m_pingRunning = false;
    bool m_pingAsked = false;
    int m_pingTimeoutMs = 1000;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
    QStringList m_conflictsShown; // conflict messages already shown in this run
};

} // namespace kolvane::gui
