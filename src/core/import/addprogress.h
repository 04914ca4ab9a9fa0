#pragma once

#include <QString>

#include <atomic>

namespace kolvane {

// The four counters of an adding run.
struct AddCounts {
    qint64 found = 0;
    qint64 added = 0;
    qint64 invalid = 0;
    qint64 existing = 0;
};

// The medium being scanned, as the progress window shows it.
struct AddMediumText {
    QString typeText;   // "Fixed", "Remote", ...
    QString mountPoint; // empty for a network folder
    QString label;
    QString diskId;
};

// The progress of adding files, implemented by the progress window (desktop) and the terminal
// progress bar (kolvane-cli). The operations report through it and look at isRunning() between
// files; Cancel goes through cancel(), which asks before stopping.
class AddProgress
{
public:
    enum class State { Running, Asking, Cancelled };

    virtual ~AddProgress() = default;

    // The question Cancel asks.
    static QString cancelQuestion();

    State state() const { return m_state.load(); }
    // Looked at between files. A progress that relays an operation running on another thread
    // than its window's answers from the operation's own cancel state (and may hold it there
    // while the window asks whether to cancel).
    virtual bool isRunning() const { return m_state.load() == State::Running; }

    // Cancel pressed: asks the question; "Yes" cancels, "No" goes on where it was.
    void cancel();
    // Cancel without a question (the terminal's interrupt key).
    void cancelNow() { m_state.store(State::Cancelled); }

    // Reports.
    virtual void setTask(const QString &text) { (void)text; }
    // The bar's end; 0 while the number of steps is unknown (a walk that has not ended yet).
    virtual void setMaximum(qint64 maximum) { (void)maximum; }
    virtual void setPosition(qint64 position) { (void)position; }
    virtual void showMedium(const AddMediumText &medium) { (void)medium; }
    // Counters changed.
    virtual void showCounts(const AddCounts &counts) { (void)counts; }
    // One line for the messages panel ("Invalid File ...").
    virtual void addMessage(const QString &text) { (void)text; }

protected:
    // Asks a question with "Yes" and "No"; true for "Yes".
    virtual bool askYesNo(const QString &question)
    {
        (void)question;
        return true;
    }

private:
    std::atomic<State> m_state{State::Running};
};

// The message after an engine error rolled back the open transaction of an adding run: how many
// rows were lost and that adding again adds them.
QString rowsNotKeptText(qint64 rows);

// Updates the progress display with the counters and, when given, the medium's values.
void showAddProgress(AddProgress &progress, const AddCounts &counts, const AddMediumText *medium = nullptr);

} // namespace kolvane
