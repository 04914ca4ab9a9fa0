#pragma once

#include <QHash>
#include <QToolButton>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QScrollArea;

namespace kolvane::gui {

// A button of the window bar: at most WindowBar::kButtonWidth wide, narrower when the bar is
// crowded, its caption cut with "..." to the room it has (the full caption stays its text and
// hint).
class WindowButton : public QToolButton
{
    Q_OBJECT
public:
    explicit WindowButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The caption as drawn in the button's width now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textRoom() const;
};

// The bar of window buttons under the child windows: one button per child window, captioned
// (and hinted) with the window's caption. The buttons are 200 pixels wide while the bar has room
// and share its width when it has not, down to a small minimum; beyond that the bar scrolls, so
// it never makes the frame wider. Pressing a button activates its window; the button's context
// menu offers "&Restore", "Minimize", "Maximize" and "&Close" with only the ones that change the
// window's state enabled.
class WindowBar : public QWidget
{
    Q_OBJECT
public:
    explicit WindowBar(QMdiArea *area, QWidget *parent = nullptr);

    static constexpr int kButtonWidth = 200;
    static constexpr int kMinimumButtonWidth = 64;

    // Adds a button for a new child window and presses it. The button goes when the window does.
    void addWindowButton(QMdiSubWindow *window);
    // Sets every button's caption and hint to its window's current caption.
    void refreshWindowBarCaptions();

    QToolButton *buttonFor(QMdiSubWindow *window) const;
    int buttonCount() const { return int(m_buttons.size()); }
    // The context menu of a window's button, with its items enabled for the window's state.
    QMenu *contextMenuFor(QMdiSubWindow *window);
    // The area the buttons scroll in (for the tests).
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void removeButton(QMdiSubWindow *window);
    void windowActivated(QMdiSubWindow *window);
    // The bar's height: the buttons, and the scroll bar while they do not fit.
    void fitHeight();

    QMdiArea *m_area;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QHash<QMdiSubWindow *, QToolButton *> m_buttons;
    QMenu *m_menu = nullptr;
};

} // namespace kolvane::gui
