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

#include <QMdiSubWindow>
#include <QMessageBox>
#include <QtConcurrent/QtConcurrentRun>

namespace kolvane::gui {

MediaMonitor::MediaMonitor(MainWindow &main, QObject *parent) : QObject(parent), m_main(main)
{
    setObjectName(QStringLiteral("MediaMonitor"));
    learnVolumes(main.driveList());
    m_media.setReachableComputers(main.reachableComputers());
    pingComputers = [](const QStringList &ids, int timeoutMs) { return reachableComputersOf(ids, timeoutMs); };

    // Media come and go: the kernel's mount-table change.
    m_watcher = new MountWatcher(this);
    connect(m_watcher, &MountWatcher::mountsChanged, this, &MediaMonitor::mediaChanged);

    connect(&m_ping, &QFutureWatcher<QStringList>::finished, this, [this] {
        m_pingPending = false;
        const QStringList reachable = m_ping.result();
        m_media.setReachableComputers(reachable);
        recolourLists();
        emit computersPinged(reachable);
    });
}

MediaMonitor::~MediaMonitor() = default;

void MediaMonitor::mediaChanged()
{
    const PresentVolumes drives = listPresentVolumes();
    m_main.setDriveList(drives);
    learnVolumes(drives);
    recolourLists();
    emit volumesChanged();
}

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
    if (m_pingPending)
        return;
    const QStringList ids = ArchiveRowSource(m_main.connection())
                                .selectTexts({QStringLiteral("select distinct dDriveSerialNumber from maindata "
                                                             "where dDriveSerialNumber like '//%'")});
    if (ids.isEmpty())
        return;
    // The checks wait on the network: the window goes on meanwhile, the lists re-colour at the end.
    auto check = pingComputers;
    m_pingPending = true;
    m_ping.setFuture(QtConcurrent::run([ids, timeoutMs, check] {
        try {
            return check(ids, timeoutMs);
        } catch (const std::exception &) {
            return QStringList();
        }
    }));
}

} // namespace kolvane::gui
