#include "helptopics.h"

#include "messageboxes.h"

namespace kolvane::gui {

void showHelpTopic(QWidget *parent, int helpContext)
{
    // Seam: the help window (HTML pages, one per context number) comes with the help issue.
    (void)helpContext;
    showInformationBox(parent, QStringLiteral("The help pages are not installed."));
}

} // namespace kolvane::gui
