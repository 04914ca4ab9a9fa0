#pragma once

#include <QHash>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;

namespace kolvane::gui {

// The bar of window buttons under the child windows: one button 200 pixels wide per child
// window, captioned (and hinted) with the window's caption. Pressing a button activates its
// window; the button's context menu offers "&Restore", "Minimize", "Maximize" and "&Close"
// with only the ones that change the window's state enabled.
class WindowBar : public QWidget
{
    Q_OBJECT
public:
    explicit WindowBar(QMdiArea *area, QWidget *parent = nullptr);

    static constexpr int kButtonWidth = 200;

    // Adds a button for a new child window and presses it. The button goes when the window does.
    void addWindowButton(QMdiSubWindow *window);
    // Sets every button's caption and hint to its window's current caption.
    void refreshWindowBarCaptions();

    QToolButton *buttonFor(QMdiSubWindow *window) const;
    int buttonCount() const { return int(m_buttons.size()); }
    // The context menu of a window's button, with its items enabled for the window's state.
    QMenu *contextMenuFor(QMdiSubWindow *window);

private:
    void removeButton(QMdiSubWindow *window);
    void windowActivated(QMdiSubWindow *window);

    QMdiArea *m_area;
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QHash<QMdiSubWindow *, QToolButton *> m_buttons;
    QMenu *m_menu = nullptr;
};

} // namespace kolvane::gui
