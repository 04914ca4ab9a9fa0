#pragma once

class QWidget;

namespace kolvane::gui {

// Opens the help page of a context number (1 is the main window's page). The help pages and
// their window are not installed with the program yet (they arrive with the help issue, which
// replaces the body of this function); until then the user is told so.
void showHelpTopic(QWidget *parent, int helpContext);

} // namespace kolvane::gui
