/*
 * Keeps a row of buttons, one for each child window added, and ties each to its window in both
 * directions. A click restores and activates the window through the area, whose activation signal
 * comes back to windowActivated and checks the matching button. The map from window to button is
 * the shared state: adding fills it, and a window's destruction removes its entry. The bar's
 * height is recomputed whenever the buttons or the width change, because a scroll bar may come or
 * go.
 */
#include "windowbar.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

namespace kolvane::gui {

WindowButton::WindowButton(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The preferred width ignores the caption, so a long title is elided instead of widening its
// button.
QSize WindowButton::sizeHint() const
{
    return QSize(WindowBar::kButtonWidth, QToolButton::sizeHint().height());
}

QSize WindowButton::minimumSizeHint() const
{
    return QSize(WindowBar::kMinimumButtonWidth, QToolButton::sizeHint().height());
}

// Measuring empty contents leaves just the style's frame. With a width of 150, a frame of 10 and a
// 16-pixel icon, 150 - 10 - 20 = 120 pixels remain. The result can be negative on a very narrow
// button, which shownText clamps to 0.
int WindowButton::textRoom() const
{
    // What the style puts around the icon and the text, as QToolButton::sizeHint counts it.
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const int frame = style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(0, 0), this).width();
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + 4;
    return width() - frame - iconRoom;
}

QString WindowButton::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, textRoom()));
}

// Only the painted option gets the shortened caption; text() keeps the full title, so widening the
// button brings it back.
void WindowButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.text = shownText();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
}

WindowBar::WindowBar(QMdiArea *area, QWidget *parent)
    : QWidget(parent),
      m_area(area),
      m_scroll(new QScrollArea(this)),
      m_strip(new QWidget),
      m_layout(new QHBoxLayout(m_strip)),
      m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("WindowBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    // The stretch stays the last item and takes the spare width, which keeps the buttons to the
    // left.
    m_layout->addStretch(1);
    // Makes the strip's minimum width follow its buttons; without it the scroll area could squeeze
    // the strip instead of scrolling.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The buttons share the bar's width down to their minimum; past it the strip scrolls.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_strip);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_group->setExclusive(true);
    fitHeight();
    connect(m_area, &QMdiArea::subWindowActivated, this, &WindowBar::windowActivated);
}

QSize WindowBar::sizeHint() const
{
    // Whatever room the frame gives: the bar asks for one button's width only.
    return QSize(kButtonWidth, m_scroll->minimumHeight());
}

QSize WindowBar::minimumSizeHint() const
{
    return QSize(kMinimumButtonWidth, m_scroll->minimumHeight());
}

void WindowBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void WindowBar::fitHeight()
{
    // Brings the layout up to date first, so the size hints below count a button just added or
    // hidden.
    m_layout->activate();
    const int buttons = qMax(28, m_strip->sizeHint().height());
    const bool scrolls = m_strip->minimumSizeHint().width() > width();
    // With buttons 30 high and a scroll bar of 14, the bar is 30 high while they fit and 44 once
    // they scroll.
    const int height = buttons + (scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
    // Fixing the height can cause another resize event, which leads back here; an unchanged height
    // ends that round.
    if (m_scroll->minimumHeight() != height) {
        m_scroll->setFixedHeight(height);
        setFixedHeight(height);
        updateGeometry();
    }
}

void WindowBar::addWindowButton(QMdiSubWindow *window)
{
    if (!window || m_buttons.contains(window))
        return;
    auto *button = new WindowButton(m_strip);
    button->setIcon(window->windowIcon());
    button->setText(window->windowTitle());
    button->setToolTip(window->windowTitle());
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    m_group->addButton(button);
    // The index is the stretch's own place: with two buttons and the stretch the count is 3, so
    // the new button goes in at 2, after the others.
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_buttons.insert(window, button);

    // The click and menu handlers may run when the window is already gone; this pointer is then
    // null and they do nothing.
    QPointer<QMdiSubWindow> target(window);
    connect(button, &QToolButton::clicked, this, [this, target] {
        if (!target)
            return;
        if (target->isMinimized())
            target->showNormal();
        m_area->setActiveSubWindow(target);
    });
    connect(button, &QWidget::customContextMenuRequested, this, [this, target, button](QPoint pos) {
        if (target)
            contextMenuFor(target)->popup(button->mapToGlobal(pos));
    });
    connect(window, &QWidget::windowTitleChanged, button, [button](const QString &title) {
        button->setText(title);
        button->setToolTip(title);
    });
    // The plain pointer serves only as the map's key and is not dereferenced. A QPointer would
    // already be null when destroyed is emitted.
    connect(window, &QObject::destroyed, this, [this, window] { removeButton(window); });
    button->setChecked(true);
    button->show();
    fitHeight();
    // The new button is scrolled to once the strip has its new width.
    QTimer::singleShot(0, this, [this, target] {
        if (target)
            windowActivated(target);
    });
    fitHeight();
    // The new button is laid out once the strip has its new width.
    QTimer::singleShot(0, this, [this, target] {
        if (target)
            windowActivated(target);
    });
}

void WindowBar::removeButton(QMdiSubWindow *window)
{
    // take yields null for a window without a button, so a repeated call is harmless.
    if (QToolButton *button = m_buttons.take(window)) {
        m_group->removeButton(button);
        // Hidden first because deleteLater leaves the button in place until the event loop runs,
        // and the layout would still count it in fitHeight.
        button->hide();
        button->deleteLater();
        fitHeight();
    }
}

void WindowBar::refreshWindowBarCaptions()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        it.value()->setText(it.key()->windowTitle());
        it.value()->setToolTip(it.key()->windowTitle());
    }
    update();
}

QToolButton *WindowBar::buttonFor(QMdiSubWindow *window) const
{
    return m_buttons.value(window, nullptr);
}

// The window must not be null, as its state is read below. One menu is reused and refilled for
// each request, so the returned pointer stays the bar's and its actions last only until the next
// call.
QMenu *WindowBar::contextMenuFor(QMdiSubWindow *window)
{
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    QPointer<QMdiSubWindow> target(window);
    QAction *restore = m_menu->addAction(QStringLiteral("&Restore"), this, [target] {
        if (target)
            target->showNormal();
    });
    QAction *minimize = m_menu->addAction(QStringLiteral("Minimize"), this, [target] {
        if (target)
            target->showMinimized();
    });
    QAction *maximize = m_menu->addAction(QStringLiteral("Maximize"), this, [target] {
        if (target)
            target->showMaximized();
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("&Close"), this, [target] {
        if (target)
            target->close();
    });
    // A window in its normal state gets "Restore" disabled and the other two enabled; a minimised
    // one can be restored or maximised.
    const bool minimized = window->isMinimized();
    const bool maximized = window->isMaximized();
    restore->setEnabled(minimized || maximized);
    minimize->setEnabled(!minimized);
    maximize->setEnabled(!maximized);
    return m_menu;
}

void WindowBar::windowActivated(QMdiSubWindow *window)
{
    // The area also signals a null window when none is active; no button is found for it, so the
    // last one stays checked.
    if (QToolButton *button = buttonFor(window)) {
        button->setChecked(true);
        m_scroll->ensureWidgetVisible(button, 0, 0);
    }
}

} // namespace kolvane::gui
