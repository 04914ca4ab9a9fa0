/*
 * Keeps a row of checkable buttons in step with the child windows of an MDI area. The map from
 * window to button is the shared state: adding a button fills it, the window's destroyed signal
 * takes the entry out, and the lookups go through it. Control runs both ways: a click activates
 * the window in the area, and the area's activation signal checks the matching button. The button
 * group is exclusive, so checking one button releases the one before.
 */
#include "windowbar.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace kolvane::gui {

WindowBar::WindowBar(QMdiArea *area, QWidget *parent)
    : QWidget(parent), m_area(area), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("WindowBar"));
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    m_group->setExclusive(true);
    setMinimumHeight(28);
    connect(m_area, &QMdiArea::subWindowActivated, this, &WindowBar::windowActivated);
}

void WindowBar::addWindowButton(QMdiSubWindow *window)
{
    if (!window || m_buttons.contains(window))
        return;
    auto *button = new QToolButton(this);
    button->setCheckable(true);
    button->setFixedWidth(kButtonWidth);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(window->windowIcon());
    button->setText(window->windowTitle());
    button->setToolTip(window->windowTitle());
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    m_group->addButton(button);
    // The layout ends in a stretch that keeps the buttons to the left, so a new one goes in just
    // before it: with two buttons the count is 3 and the new button gets index 2.
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_buttons.insert(window, button);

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
    // When destroyed is emitted the window is no longer a whole QMdiSubWindow, so the captured
    // pointer serves only as a hash key and must not be dereferenced.
    connect(window, &QObject::destroyed, this, [this, window] { removeButton(window); });
    button->setChecked(true);
}

void WindowBar::removeButton(QMdiSubWindow *window)
{
    if (QToolButton *button = m_buttons.take(window)) {
        m_group->removeButton(button);
        button->deleteLater();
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

// One menu is made on first use and refilled on each call, so the items of an earlier call don't
// outlive the next one. The window must not be null, as its state is read directly.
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
    const bool minimized = window->isMinimized();
    const bool maximized = window->isMaximized();
    restore->setEnabled(minimized || maximized);
    minimize->setEnabled(!minimized);
    maximize->setEnabled(!maximized);
    return m_menu;
}

void WindowBar::windowActivated(QMdiSubWindow *window)
{
    // The area reports null when no window is active; the lookup then finds nothing and the last
    // button stays checked.
    if (QToolButton *button = buttonFor(window))
        button->setChecked(true);
}

} // namespace kolvane::gui
