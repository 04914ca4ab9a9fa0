#pragma once

class QWidget;

namespace kolvane::gui {

// Places a top-level window, at its current size, in the middle of the screen it is on (or the
// primary screen).
void centerOnScreen(QWidget *window);

// Paints the window's current contents now when it is on the screen (start-up steps run on the
// window thread between two passes of the event loop); lets no events run.
void paintNow(QWidget *window);

} // namespace kolvane::gui
