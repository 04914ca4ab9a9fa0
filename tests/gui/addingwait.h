#pragma once

#include "lists/viewcontext.h"
#include "search/searchwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <optional>

namespace kolvane::test {

// Lets the window thread's events run until `condition` holds; false when it still does not after
// a generous deadline (a hung run, never a measure of speed).
inline bool waitUntil(const std::function<bool()> &condition, int deadlineMs = 120000)
{
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Starts an adding call of a context with an owner of its own and waits for what it ended with.
inline gui::AddOutcome
waitForOutcome(const std::function<gui::BackgroundTask *(QObject *owner, gui::AddFinished done)> &start)
{
    QObject owner;
    std::optional<gui::AddOutcome> outcome;
    start(&owner, [&](const gui::AddOutcome &o) { outcome = o; });
    waitUntil([&] { return outcome.has_value(); });
    return outcome.value_or(gui::AddOutcome{});
}

inline gui::AddOutcome addFolderAndWait(const gui::ViewContext &context, const QString &folder, Subfolders subfolders,
                                        const QStringList &masks, AddProgress *progress = nullptr)
{
    return waitForOutcome([&](QObject *owner, gui::AddFinished done) {
        return context.addFolder(owner, {folder}, subfolders, masks, progress, std::move(done));
    });
}

inline gui::AddOutcome addFilesAndWait(const gui::ViewContext &context, const QStringList &paths)
{
    return waitForOutcome(
        [&](QObject *owner, gui::AddFinished done) { return context.addFiles(owner, paths, std::move(done)); });
}

inline gui::AddOutcome addAllDrivesAndWait(const gui::ViewContext &context, const QStringList &masks,
                                           AddProgress *progress = nullptr)
{
    return waitForOutcome([&](QObject *owner, gui::AddFinished done) {
        return context.addAllDrives(owner, masks, progress, std::move(done));
    });
}

// Starts a window's adding mode and waits until its run has ended.
inline bool runAddingAndWait(gui::SearchWindow *window)
{
    window->runAdding();
    return waitUntil([window] { return !window->isRunning(); });
}

// Runs the search of the form shown and waits until it (and any that replaced it) has ended.
inline bool searchAndWait(gui::SearchWindow *window)
{
    window->runSearch();
    return waitUntil([window] { return !window->isSearching(); });
}

} // namespace kolvane::test
