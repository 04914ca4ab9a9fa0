/*
 * Passes the archive operations' reports on: running text to a shared message window, questions
 * and results to boxes over the parent, counts and child-window requests to optional callbacks.
 * Both widgets are held as plain pointers and must outlive their use here.
 */
#include "guiarchiveui.h"

#include "common/messageboxes.h"
#include "systemmessagewindow.h"

#include <QApplication>

namespace kolvane::gui {

GuiArchiveUi::GuiArchiveUi(QWidget *parent, SystemMessageWindow *messageWindow, Hooks hooks)
    : m_parent(parent), m_messageWindow(messageWindow), m_hooks(std::move(hooks))
{
}

void GuiArchiveUi::showSystemMessage(const QString &text)
{
    m_messageWindow->showText(text);
}

void GuiArchiveUi::hideSystemMessage()
{
    m_messageWindow->hide();
}

// The stay-on-top message window would cover a message box of the same run and its buttons.
void GuiArchiveUi::closeSystemMessage()
{
    if (m_messageWindow->isVisible())
        m_messageWindow->hide();
}

bool GuiArchiveUi::askYesNo(const QString &question)
{
    closeSystemMessage();
    // The qualifier picks the free function; the bare name would find this one-argument member.
    return gui::askYesNo(m_parent, question);
}

void GuiArchiveUi::showError(const QString &text)
{
    closeSystemMessage();
    showErrorBox(m_parent, text);
}

void GuiArchiveUi::showInformation(const QString &text)
{
    closeSystemMessage();
    showInformationBox(m_parent, text);
}

void GuiArchiveUi::showMessage(const QString &text)
{
    closeSystemMessage();
    showPlainBox(m_parent, text);
}

void GuiArchiveUi::beginBusy()
{
    // Override cursors stack, so each call needs its own endBusy().
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void GuiArchiveUi::endBusy()
{
    QApplication::restoreOverrideCursor();
}

void GuiArchiveUi::setFileCount(int count)
{
    if (m_hooks.setFileCount)
        m_hooks.setFileCount(count);
}

bool GuiArchiveUi::closeArchiveWindows()
{
    // With no hook set the answer is true, as if all had closed; otherwise the hook's answer is
    // returned.
    return !m_hooks.closeArchiveWindows || m_hooks.closeArchiveWindows();
}

void GuiArchiveUi::refreshArchiveWindows()
{
    if (m_hooks.refreshArchiveWindows)
        m_hooks.refreshArchiveWindows();
}

} // namespace kolvane::gui
