#pragma once

#include "archive/archiveui.h"

#include <cstdio>

namespace kolvane::cli {

// The archive's user interface on a terminal. kolvane-cli never waits for an answer: every
// question gets its safe answer, "No", and the question is printed with a hint, so a script
// that runs the command is never blocked and nothing is changed that the user did not ask for.
// Messages go to the error stream; stdout stays for the command's own output.
class TerminalUi : public ArchiveUi
{
public:
    explicit TerminalUi(FILE *messages = stderr) : m_messages(messages) {}

    void showSystemMessage(const QString &text) override;
    void hideSystemMessage() override {}
    bool askYesNo(const QString &question) override;
    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    void showMessage(const QString &text) override;
    void beginBusy() override {}
    void endBusy() override {}

private:
    FILE *m_messages;
};

} // namespace kolvane::cli
