#include "centerwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kolvane::gui {

void centerOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes title bar and borders, and move() takes the frame's top left corner, so
    // the whole window is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void paintNow(QWidget *window)
{
    // Painted at once when the window is on the screen already; a window just shown is painted
    // when the window system has mapped it and the event loop next runs. No events run here: a
    // timer or a queued call run from inside a start-up step would find it half done.
    window->repaint();
}

} // namespace kolvane::gui
