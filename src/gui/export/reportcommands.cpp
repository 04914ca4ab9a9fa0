/*
 * Provides the actions for the summary window and for exporting the active result list. Which list
 * is active comes from the function given to the constructor, asked afresh each time. Window
 * activation refreshes the enabled state of the two export actions, and exportActiveList() repeats
 * the same conditions before it opens the export dialog.
 */
#include "export/reportcommands.h"

#include "export/exportdialog.h"
#include "lists/resultwindow.h"
#include "maintenance/summarywindow.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAction>
#include <QMdiSubWindow>

namespace kolvane::gui {

ReportCommands::ReportCommands(MainWindow &main, std::function<ResultWindow *()> activeList)
    : QObject(&main), m_main(main), m_activeList(std::move(activeList))
{
    setObjectName(QStringLiteral("ReportCommands"));
    m_summary = new QAction(QStringLiteral("&Summary"), this);
    m_summary->setObjectName(QStringLiteral("SummaryAction"));
    connect(m_summary, &QAction::triggered, this, &ReportCommands::openSummaryWindow);
    m_exportWindow = new QAction(QStringLiteral("&Window"), this);
    m_exportWindow->setObjectName(QStringLiteral("ExportWindowAction"));
    m_exportWindow->setStatusTip(QStringLiteral("Export data"));
    connect(m_exportWindow, &QAction::triggered, this, [this] { exportActiveList(ExportedLines::All); });
    m_exportSelection = new QAction(QStringLiteral("&Selection"), this);
    m_exportSelection->setObjectName(QStringLiteral("ExportSelectionAction"));
    m_exportSelection->setStatusTip(QStringLiteral("Export data"));
    connect(m_exportSelection, &QAction::triggered, this, [this] { exportActiveList(ExportedLines::Selected); });
    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, &ReportCommands::updateActions);
    // Sets the first state without waiting for an activation. It calls m_activeList at once, so
    // the function passed in must already work while this object is being constructed.
    updateActions();
}

void ReportCommands::updateActions()
{
    // Export needs a result list (window tag 100 and above).
    ResultWindow *active = m_activeList();
    // The tag alone is not enough: the window must also have a list, since exportActiveList()
    // dereferences it.
    const bool list = active && active->windowTag() >= 100 && active->resultList();
    m_exportWindow->setEnabled(list);
    m_exportSelection->setEnabled(list);
}

// Keeps to one summary window by looking through the open child windows first, and returns the
// existing one or the new one.
SummaryWindow *ReportCommands::openSummaryWindow()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *existing = qobject_cast<SummaryWindow *>(sub->widget())) {
            // Activating alone is not relied on to bring back a minimized window, so it is
            // restored first.
            if (sub->isMinimized())
                sub->showNormal();
            m_main.mdiArea()->setActiveSubWindow(sub);
            return existing;
        }
    }
    auto *summary = new SummaryWindow(m_main.connection());
    m_main.addChildWindow(summary);
    return summary;
}

void ReportCommands::exportActiveList(ExportedLines lines)
{
    ResultWindow *active = m_activeList();
    // The state may have changed since the last activation, and a direct call does not pass
    // through the actions' enabled state, so the conditions are tested again.
    if (!active || active->windowTag() < 100 || !active->resultList())
        return;
    exportResultList(&m_main, *active->resultList(), lines);
}

} // namespace kolvane::gui
