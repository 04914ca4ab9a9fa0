#pragma once

#include "maintenance/archivecheck.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace kolvane {
class Connection;
class SettingsStore;
} // namespace kolvane

namespace kolvane::gui {

class BackgroundTask;
class CheckProgressWindow;

// "Check archive": three checks of increasing cost, a results box that keeps the lines of every
// run, and before any row goes the question with the number of rows of each volume. The checks
// run on a task of their own; the dialog waits meanwhile, and closing it (Esc, its close button,
// "&Close") cancels the run and closes once it has stopped.
class CheckArchiveDialog : public QDialog
{
    Q_OBJECT
public:
    // `media` is asked for the media present now when a run starts; what it returns is handed
    // to the run's thread, so it must not refer to window objects.
    CheckArchiveDialog(Connection &connection, SettingsStore &store, std::function<CheckMedia()> media,
                       QWidget *parent = nullptr);
    ~CheckArchiveDialog() override;

    // Shows the dialog modally (boxes from the settings, stored again on closing); returns
    // whether rows were deleted.
    bool run();
    // "&Check archive": starts the ticked checks.
    void runChecks();
    bool isChecking() const;
    BackgroundTask *checkTask() const { return m_task; }

    QCheckBox *fixedDrivesBox() const { return m_fixed; }
    QCheckBox *networkBox() const { return m_network; }
    QCheckBox *individualBox() const { return m_individual; }
    QPlainTextEdit *results() const { return m_results; }
    QPushButton *checkButton() const { return m_check; }
    CheckProgressWindow *progressWindow() const { return m_progress; }
    bool changed() const { return m_changed; }

    // The question before rows are deleted, with the rows per volume below it.
    bool askRemoval(const QString &question, const VolumeRowCounts &volumes);
    void addLine(const QString &line);

    void done(int result) override;

signals:
    // A run deleted rows (emitted when it has finished).
    void archiveChanged();
    // A run has finished.
    void checkFinished();

private:
    void storeBoxes();
    void checkEnded();

    Connection &m_connection;
    SettingsStore &m_store;
    std::function<CheckMedia()> m_media;
    QCheckBox *m_fixed;
    QCheckBox *m_network;
    QCheckBox *m_individual;
    QPlainTextEdit *m_results;
    QPushButton *m_check;
    CheckProgressWindow *m_progress;
    BackgroundTask *m_task = nullptr;
    std::shared_ptr<CheckOutcome> m_outcome;
    bool m_cancelledByProgress = false; // "&Cancel" of the progress window: the dialog stays
    int m_closeResult = -1;             // closing waits for the run: the result to close with
    bool m_changed = false;
};

} // namespace kolvane::gui
