#pragma once

#include "archive/archiveui.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kolvane::test {

// An ArchiveUi that records what it was asked to show and answers questions from a list
// (then with a default answer).
class RecordingUi : public ArchiveUi
{
public:
    QStringList events;  // "message:...", "hide", "ask:...", "error:...", "info:...", "plain:..."
    QList<bool> answers; // answers to the next questions, in order
    bool defaultAnswer = false;
    int busyDepth = 0;
    int maxBusyDepth = 0;
    int fileCount = -1;
    int windowsClosed = 0;
    bool windowsClose = true; // what closeArchiveWindows answers
    int refreshed = 0;

    void showSystemMessage(const QString &text) override { events << QStringLiteral("message:") + text; }
    void hideSystemMessage() override { events << QStringLiteral("hide"); }
    bool askYesNo(const QString &question) override
    {
        events << QStringLiteral("ask:") + question;
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void showError(const QString &text) override { events << QStringLiteral("error:") + text; }
    void showInformation(const QString &text) override { events << QStringLiteral("info:") + text; }
    void showMessage(const QString &text) override { events << QStringLiteral("plain:") + text; }
    void beginBusy() override { maxBusyDepth = std::max(maxBusyDepth, ++busyDepth); }
    void endBusy() override { --busyDepth; }
    void setFileCount(int count) override { fileCount = count; }
    bool closeArchiveWindows() override
    {
        ++windowsClosed;
        return windowsClose;
    }
    void refreshArchiveWindows() override { ++refreshed; }

    QStringList eventsStartingWith(const QString &prefix) const
    {
        QStringList r;
        for (const QString &e : events)
            if (e.startsWith(prefix))
                r << e;
        return r;
    }
};

} // namespace kolvane::test
