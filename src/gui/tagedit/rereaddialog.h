#pragma once

#include "tagedit/tageditservices.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

class MessagesPanel;

// The dialog "Re-read tags": reads the tags and stream values of the archived files again and
// stores them in their rows. It waits for "&Re-Read"; while it runs "&Cancel" (with a question)
// takes the place of "&Close" and the dialog cannot be closed. After a run without failures it
// closes itself; with failures it stays open showing them. One run at a time in the program,
// also against adding files.
class RereadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RereadDialog(TagEditServices services, QWidget *parent = nullptr);

    // Opened by start-up after the file-date upgrade; changes nothing in the behaviour.
    void setStartupMode(bool startup) { m_startupMode = startup; }
    bool startupMode() const { return m_startupMode; }

    // "&Re-Read". False when it did not run (a run is under way in the program).
    bool runReread();
    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    // "&Cancel" while running: asks "Cancel rereading tags?".
    void askCancel();

    QCheckBox *changedOnlyBox() const { return m_changedOnly; }
    MessagesPanel *messages() const { return m_messages; }
    QProgressBar *progressBar() const { return m_progress; }

    // The text of the message shown when another run holds the archive.
    static QString busyText();

    // Escape and "&Close": refused while a run is under way.
    void reject() override;

signals:
    // A run ended: the rows it re-read are stored (the main window refreshes its views).
    void rowsChanged();
    // For the tests: one step of a run (after the row's step was counted).
    void stepped(qint64 position);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Progress;

    TagEditServices m_services;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_startupMode = false;

    QLabel *m_label = nullptr;
    QCheckBox *m_changedOnly = nullptr;
    QProgressBar *m_progress = nullptr;
    MessagesPanel *m_messages = nullptr;
    QPushButton *m_reread = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace kolvane::gui
