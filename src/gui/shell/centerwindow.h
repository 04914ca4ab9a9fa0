#pragma once

class QWidget;

namespace kolvane::gui {

// Places a top-level window, at its current size, in the middle of the screen it is on (or the
// primary screen).
void centerOnScreen(QWidget *window);

// Shows the window's current contents at once, without taking the user's input yet (start-up
// and long database steps run on the main thread).
void paintNow(QWidget *window);

} // namespace kolvane::gui
