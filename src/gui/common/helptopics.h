#pragma once

class QWidget;

namespace kolvane::gui {

// Opens the manual's page of a help context number (1 is the main window's page) in the
// program's help window; a number without a page of its own opens the contents.
void showHelpTopic(QWidget *parent, int helpContext);

// Opens the manual's contents (Help > Contents).
void showHelpContents(QWidget *parent);

// Makes F1 open the page of the window that has the focus, in every window of the program
// (see helpContextOf). Installed once by the main window's commands; later calls do nothing.
void installHelpKey();

} // namespace kolvane::gui
