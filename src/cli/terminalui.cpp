/*
 * Prints what the archive code wants to tell or ask the user as lines on the stream chosen at
 * construction. Errors alone get a prefix.
 */
#include "terminalui.h"

#include "clicommand.h"

namespace kolvane::cli {

void TerminalUi::showSystemMessage(const QString &text)
{
    print(m_messages, text + QStringLiteral("\n"));
}

bool TerminalUi::askYesNo(const QString &question)
{
    print(m_messages, question
                          + QStringLiteral("\n  -> answered \"No\": kolvane-cli does not ask; use the desktop program "
                                           "to answer \"Yes\".\n"));
    // Callers treat this as a refusal: packArchive, for one, stops before any window is closed.
    return false;
}

void TerminalUi::showError(const QString &text)
{
    print(m_messages, QStringLiteral("Error: ") + text + QStringLiteral("\n"));
}

void TerminalUi::showInformation(const QString &text)
{
    print(m_messages, text + QStringLiteral("\n"));
}

void TerminalUi::showMessage(const QString &text)
{
    print(m_messages, text + QStringLiteral("\n"));
}

} // namespace kolvane::cli
