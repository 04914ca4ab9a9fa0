/*
 * Shows the program's modal message boxes through one helper, runBox, to which each public
 * function passes its own icon and buttons. The helper blocks until the box is closed and returns
 * the button chosen, which only askYesNo evaluates.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace kolvane::gui {

namespace {

// Shows the arrow cursor over a busy cursor for as long as a box is up.
class ArrowCursorScope
{
public:
    // Override cursors form a stack, so an arrow is pushed only when another cursor already covers
    // the program's own. The choice is remembered so that the destructor pops exactly what was
    // pushed here.
    ArrowCursorScope() : m_pushed(QApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursorScope()
    {
        if (m_pushed)
            QApplication::restoreOverrideCursor();
    }
    ArrowCursorScope(const ArrowCursorScope &) = delete;
    ArrowCursorScope &operator=(const ArrowCursorScope &) = delete;

private:
    bool m_pushed;
};

int runBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton, const QString &details = {})
{
    // Declared before the box and therefore destroyed after it: the busy cursor comes back only
    // when the box is gone.
    ArrowCursorScope arrow;
    QMessageBox box(icon, QStringLiteral("Kolvane"), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    if (!details.isEmpty())
        box.setDetailedText(details);
    return box.exec();
}

} // namespace

void showErrorBox(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showErrorBox(QWidget *parent, const QString &text, const QString &details)
{
    runBox(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

void showInformationBox(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showPlainBox(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(QWidget *parent, const QString &text)
{
    // Enter gives Yes as the default button; Esc or closing the box counts as No.
    return runBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

} // namespace kolvane::gui
