#pragma once

#include <QString>

namespace kolvane {

// What the archive operations need from the user interface. The core never shows a window: the
// desktop program implements this with real windows, kolvane-cli on the terminal (questions get
// their safe answer), and tests with a recorder.
class ArchiveUi
{
public:
    virtual ~ArchiveUi() = default;

    // The stay-on-top system message window (caption kSystemMessageCaption, one line of text,
    // centred, repainted at once) shown while a long database operation runs, and its release.
    virtual void showSystemMessage(const QString &text) = 0;
    virtual void hideSystemMessage() = 0;

    // A question box with "Yes" and "No"; true for "Yes".
    virtual bool askYesNo(const QString &question) = 0;

    // Message boxes with an OK button.
    virtual void showError(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0;
    virtual void showMessage(const QString &text) = 0; // plain, no icon

    // The busy (hourglass) cursor. Calls nest: each beginBusy() is matched by one endBusy(),
    // which restores what was shown before.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // The archive's file count changed (the main window shows "Files in archive: n").
    virtual void setFileCount(int count) { (void)count; }
    // Close every window that shows archive rows (before packing); false when one stayed open.
    virtual bool closeArchiveWindows() { return true; }
    // Refresh the open search, browse and collection windows (after emptying).
    virtual void refreshArchiveWindows() {}
};

// Answers every question "No" and shows nothing: for running archive operations where nobody can
// be asked (benchmarks, test fixtures preparing archives).
class SilentArchiveUi : public ArchiveUi
{
public:
    void showSystemMessage(const QString &) override {}
    void hideSystemMessage() override {}
    bool askYesNo(const QString &) override { return false; }
    void showError(const QString &) override {}
    void showInformation(const QString &) override {}
    void showMessage(const QString &) override {}
    void beginBusy() override {}
    void endBusy() override {}
};

inline constexpr char kSystemMessageCaption[] = "System message";

// Shows the busy cursor for a scope.
class BusyScope
{
public:
    explicit BusyScope(ArchiveUi &ui) : m_ui(ui) { m_ui.beginBusy(); }
    ~BusyScope() { m_ui.endBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    ArchiveUi &m_ui;
};

// Shows the system message window for a scope; it is released whatever happens.
class SystemMessageScope
{
public:
    SystemMessageScope(ArchiveUi &ui, const QString &text) : m_ui(ui) { m_ui.showSystemMessage(text); }
    ~SystemMessageScope() { m_ui.hideSystemMessage(); }
    SystemMessageScope(const SystemMessageScope &) = delete;
    SystemMessageScope &operator=(const SystemMessageScope &) = delete;

private:
    ArchiveUi &m_ui;
};

} // namespace kolvane
