/*
 * Keeps the media state in step with mounted volumes and reachable network computers. A
 * mount-table change goes through mediaChanged, which learns the volumes, re-colours the lists and
 * checks new shares; a ping goes through pingArchivedComputers. Both lead to startCheck, which
 * waits on the network off the window thread and merges its answers back on it. A counter of
 * running checks holds back the callers of whenComputersKnown until the last check has ended.
 */
#include "commands/mediamonitor.h"

#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "lists/rowsource.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "volumes/mountwatcher.h"
#include "volumes/presentvolumeview.h"
#include "volumes/reachability.h"
#include "volumes/volumeconflicts.h"

#include <QFutureWatcher>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kolvane::gui {

MediaMonitor::MediaMonitor(MainWindow &main, QObject *parent) : QObject(parent), m_main(main)
{
    setObjectName(QStringLiteral("MediaMonitor"));
    learnVolumes(main.driveList());
    pingComputers = [](const QStringList &ids, int timeoutMs) { return reachableComputersOf(ids, timeoutMs); };

    // Media come and go: the kernel's mount-table change.
    m_watcher = new MountWatcher(this);
    connect(m_watcher, &MountWatcher::mountsChanged, this, &MediaMonitor::mediaChanged);
}

MediaMonitor::~MediaMonitor() = default;

void MediaMonitor::mediaChanged()
{
    const PresentVolumes drives = listPresentVolumes();
    m_main.setDriveList(drives);
    learnVolumes(drives);
    recolourLists();
    emit volumesChanged();
    // A share mounted now makes its computer reachable once its folder can be read.
    startCheck({}, Ping::No);
}

// While the window is hidden nothing is added to m_conflictsShown, so a conflict found then is
// still due at a later call. Only the volume list is moved out of `view`, because the loop below
// still reads the conflicts.
void MediaMonitor::learnVolumes(const PresentVolumes &drives)
{
    PresentVolumeView view = learnPresentVolumes(&m_main.connection(), drives, SeenVolumes::Record);
    m_media.setConflicts(view.conflicts);
    m_media.setVolumes(std::move(view.trusted));
    QStringList fresh;
    for (const VolumeConflict &c : std::as_const(view.conflicts)) {
        if (!m_conflictsShown.contains(c.message))
            fresh << c.message;
    }
    if (fresh.isEmpty() || !m_main.isVisible())
        return;
    m_conflictsShown += fresh;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kolvane"), fresh.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, &m_main);
    box->setObjectName(QStringLiteral("VolumeConflictMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MediaMonitor::recolourLists()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *w = dynamic_cast<ResultWindow *>(sub->widget()))
            w->resultList()->colourAllRows();
    }
}

void MediaMonitor::pingArchivedComputers(int timeoutMs)
{
    m_pingAsked = true;
    m_pingTimeoutMs = timeoutMs;
    if (m_pingRunning)
        return;
    const QStringList ids = ArchiveRowSource(m_main.connection())
                                .selectTexts({QStringLiteral("select distinct dDriveSerialNumber from maindata "
                                                             "where dDriveSerialNumber like '//%'")});
    startCheck(ids, Ping::Yes);
}

// Of the mounted shares, only those whose computer is not yet in the media state are checked; with
// neither shares nor ids no thread is started. Checks may overlap, which is why m_checksRunning is
// a count.
void MediaMonitor::startCheck(const QStringList &networkIds, Ping ping)
{
    MountedVolumes shares;
    for (const MountedVolume &v : m_media.volumes()) {
        if (!v.sharePrefix.isEmpty() && m_media.findComputer(computerOfNetworkId(v.sharePrefix)) < 0)
            shares.append(v);
    }
    if (networkIds.isEmpty() && shares.isEmpty())
        return;
    // The checks wait on the network: the window goes on meanwhile, the lists re-colour at the end.
    auto check = ping == Ping::Yes ? pingComputers : nullptr;
    const int timeoutMs = m_pingTimeoutMs;
    ++m_checksRunning;
    if (ping == Ping::Yes)
        m_pingRunning = true;
    // The signal is connected before setFuture, so that a check finishing at once is still
    // noticed.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, ping] {
        watcher->deleteLater();
        for (const QString &computer : watcher->result())
            m_media.addComputer(computer);
        if (ping == Ping::Yes)
            m_pingRunning = false;
        --m_checksRunning;
        recolourLists();
        emit computersPinged(m_media.reachableComputers());
        if (m_checksRunning > 0)
            return;
        // The list is emptied before the callbacks are queued, and the zero timers run them from
        // the event loop after this handler has returned. With two checks running, the first to
        // end leaves the count at 1 and the callbacks keep waiting.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &[context, then] : waiting) {
            if (context)
                QTimer::singleShot(0, context, then);
        }
    });
    watcher->setFuture(QtConcurrent::run([networkIds, shares, timeoutMs, check] {
        try {
            return findReachableComputers(networkIds, shares, timeoutMs, check);
        } catch (const std::exception &) {
            return QStringList();
        }
    }));
}

void MediaMonitor::whenComputersKnown(QObject *context, std::function<void()> then)
{
    // A ping that finds no network ids and no unchecked share starts nothing, so the count is
    // still 0 and `then` runs before this call returns.
    if (!m_pingAsked)
        pingArchivedComputers(m_pingTimeoutMs);
    if (m_checksRunning == 0) {
        then();
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(then)});
}

} // namespace kolvane::gui
