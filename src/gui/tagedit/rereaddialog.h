#pragma once

#include "tagedit/tageditservices.h"

#include "app/runregistry.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

class BackgroundTask;
class MessagesPanel;

// The dialog "Re-read tags": reads the tags and stream values of the archived files again and
// stores them in their rows. It waits for "&Re-Read"; the run goes on a thread of its own with its
// own archive connection, and meanwhile "&Cancel" takes the place of "&Close". "&Cancel", Esc and
// the window's close button ask before stopping; closing stops the run and closes the dialog once
// it has stopped. After a run without failures it closes itself; with failures it stays open
// showing them. One run at a time in the program, also against adding files.
class RereadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RereadDialog(TagEditServices services, QWidget *parent = nullptr);
    ~RereadDialog() override;

    // Opened by start-up after the file-date upgrade; changes nothing in the behaviour.
    void setStartupMode(bool startup) { m_startupMode = startup; }
    bool startupMode() const { return m_startupMode; }

    // "&Re-Read": starts a run (runEnded() tells when it has ended). False when it did not start
    // (a run is under way in the program).
    bool runReread();
    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    // "&Cancel" while running: asks "Cancel rereading tags?"; the run waits meanwhile. True when
    // the run is to stop.
    bool askCancel();
    // For the tests: called on the run's thread at each step, with the position reached.
    void setStepHook(std::function<void(qint64)> hook) { m_stepHook = std::move(hook); }

    QCheckBox *changedOnlyBox() const { return m_changedOnly; }
    MessagesPanel *messages() const { return m_messages; }
    QProgressBar *progressBar() const { return m_progress; }

    // The text of the message shown when another run holds the archive.
    static QString busyText();

    // Escape and "&Close": while a run is under way, "&Cancel".
    void reject() override;

signals:
    // A run ended: the rows it re-read are stored (the main window refreshes its views).
    void rowsChanged();
    // A run ended and the dialog has shown its outcome (or closed).
    void runEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Progress;
    void finishRun();
    bool taskRunning() const;

    TagEditServices m_services;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_startupMode = false;
    bool m_closeWhenFinished = false;
    bool m_closeAsked = false;       // the question comes from closing the window
    bool m_asking = false;           // "Cancel rereading tags?" is open
    bool m_endedWhileAsking = false; // the run ended under the question
    BackgroundTask *m_task = nullptr;
    std::unique_ptr<RunRegistry::Claim> m_claim;
    std::function<void(qint64)> m_stepHook;

    QLabel *m_label = nullptr;
    QCheckBox *m_changedOnly = nullptr;
    QProgressBar *m_progress = nullptr;
    MessagesPanel *m_messages = nullptr;
    QPushButton *m_reread = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace kolvane::gui
