#pragma once

#include "lists/viewcontext.h"

#include <QObject>

#include <functional>

class QAction;

namespace kolvane::gui {

class MainWindow;
class ResultWindow;
class SummaryWindow;

// The main window's "&Summary" and its export commands "&Window" and "&Selection", which act on
// the active result list (browse, search, collection or duplicates window).
class ReportCommands : public QObject
{
    Q_OBJECT
public:
    ReportCommands(MainWindow &main, std::function<ResultWindow *()> activeList);

    QAction *summaryAction() const { return m_summary; }
    QAction *exportWindowAction() const { return m_exportWindow; }
    QAction *exportSelectionAction() const { return m_exportSelection; }

    // Brings the summary window to the front, or opens it; there is at most one.
    SummaryWindow *openSummaryWindow();
    // The export dialog on the active list; nothing without one.
    void exportActiveList(ExportedLines lines);

private:
    void updateActions();

    MainWindow &m_main;
    std::function<ResultWindow *()> m_activeList;
    QAction *m_summary;
    QAction *m_exportWindow;
    QAction *m_exportSelection;
};

} // namespace kolvane::gui
