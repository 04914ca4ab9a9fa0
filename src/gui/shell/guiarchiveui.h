#pragma once

#include "archive/archiveui.h"

#include <functional>

class QWidget;

namespace kolvane::gui {

class SystemMessageWindow;

// The archive operations' user interface in the desktop program: the system message window,
// message boxes over the main window, the busy cursor, and the main window's file count and
// child windows.
class GuiArchiveUi : public ArchiveUi
{
public:
    struct Hooks {
        std::function<void(int)> setFileCount;
        std::function<bool()> closeArchiveWindows;
        std::function<void()> refreshArchiveWindows;
    };

    GuiArchiveUi(QWidget *parent, SystemMessageWindow *messageWindow, Hooks hooks);

    void showSystemMessage(const QString &text) override;
    void hideSystemMessage() override;
    bool askYesNo(const QString &question) override;
    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    void showMessage(const QString &text) override;
    void beginBusy() override;
    void endBusy() override;
    void setFileCount(int count) override;
    bool closeArchiveWindows() override;
    void refreshArchiveWindows() override;

private:
    void closeSystemMessage();

    QWidget *m_parent;
    SystemMessageWindow *m_messageWindow;
    Hooks m_hooks;
};

} // namespace kolvane::gui
