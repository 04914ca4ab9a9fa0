#include "maintenance/maintenancecommands.h"

#include "lists/mediastate.h"
#include "maintenance/checkarchivedialog.h"
#include "maintenance/duplicateswindow.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QMdiSubWindow>

namespace kolvane::gui {

bool runCheckArchiveCommand(MainWindow &main, const MediaState &media, const std::function<void()> &refreshViews)
{
    // What the check's thread gets is a copy of the media as they are when it starts.
    auto mediaNow = [&media] {
        CheckMedia m;
        for (const MountedVolume &v : media.volumes())
            m.presentDiskIds << v.diskId;
        // A volume in doubt is still a drive that exists: its rows are not rows of a lost drive.
        for (const VolumeConflict &c : media.conflicts())
            m.presentDiskIds << c.diskId;
        m.reachableComputers = media.reachableComputers();
        m.locate = [snapshot = media](const QString &diskId, const QString &label, const QString &path) {
            return snapshot.locate(path, diskId, label);
        };
        return m;
    };
    CheckArchiveDialog dialog(main.connection(), main.settingsStore(), mediaNow, &main);
    // "Files in archive" follows the rows a run removed at once, as after deleting rows.
    QObject::connect(&dialog, &CheckArchiveDialog::archiveChanged, &main, &MainWindow::updateFileCount);
    const bool changed = dialog.run();
    if (changed && refreshViews)
        refreshViews();
    return changed;
}

DuplicatesWindow *openDuplicatesWindow(MainWindow &main, const ViewContext &context)
{
    for (QMdiSubWindow *sub : main.mdiArea()->subWindowList()) {
        if (auto *existing = qobject_cast<DuplicatesWindow *>(sub->widget())) {
            if (sub->isMinimized())
                sub->showNormal();
            main.mdiArea()->setActiveSubWindow(sub);
            return existing;
        }
    }
    auto *window = new DuplicatesWindow(context, main.connection());
    main.addChildWindow(window);
    return window;
}

} // namespace kolvane::gui
