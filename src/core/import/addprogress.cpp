/*
 * Holds the parts of the progress report that are more than a stub: the Cancel dialogue as a small
 * state machine, and the shared texts.
 */
#include "addprogress.h"

namespace kolvane {

QString AddProgress::cancelQuestion()
{
    return QStringLiteral("Do you wish to cancel the operation and stop adding files?");
}

void AddProgress::cancel()
{
    // Only a running operation asks, so a second Cancel while the question is open returns here.
    State expected = State::Running;
    if (!m_state.compare_exchange_strong(expected, State::Asking))
        return;
    const bool yes = askYesNo(cancelQuestion());
    // If cancelNow() stored Cancelled while the question was open, this exchange fails and a "No"
    // cannot revive the run.
    expected = State::Asking;
    m_state.compare_exchange_strong(expected, yes ? State::Cancelled : State::Running);
}

void showAddProgress(AddProgress &progress, const AddCounts &counts, const AddMediumText *medium)
{
    if (medium)
        progress.showMedium(*medium);
    progress.showCounts(counts);
}

QString rowsNotKeptText(qint64 rows)
{
    return QStringLiteral("The %1 files added in the failed transaction were not kept in the archive; "
                          "the counts show only the files kept. Add again once the problem is solved: "
                          "the files kept are skipped and the rest are added.")
        .arg(rows);
}

} // namespace kolvane
