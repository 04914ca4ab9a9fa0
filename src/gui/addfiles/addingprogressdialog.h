#pragma once

#include "import/addprogress.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

class BackgroundTask;

// AddingProgressDialog, "Adding files to the archive": the medium being scanned, the four counters, the
// task, a progress bar and Cancel (which asks before stopping). It is the window-thread progress of
// an adding run that works on a task's thread: the task's reports arrive here as calls, and while
// Cancel asks its question the task is held; "Yes" cancels it. Esc and the window's close button are
// Cancel.
class AddingProgressDialog : public QDialog, public AddProgress
{
    Q_OBJECT
public:
    explicit AddingProgressDialog(QWidget *parent = nullptr);

    // The run whose progress this is: Cancel pauses it while asking, "Yes" cancels it.
    void attachTask(BackgroundTask *task);
    // Stops the run without a question (its window is being closed, the program quits).
    void stopRun();
    // Whether the question is on the screen now.
    bool isAsking() const { return m_questionOpen; }

    // AddProgress
    void setTask(const QString &text) override;
    void setMaximum(qint64 maximum) override;
    void setPosition(qint64 position) override;
    void showMedium(const AddMediumText &medium) override;
    void showCounts(const AddCounts &counts) override;
    void addMessage(const QString &text) override;

    // Every report is also handed here (the search window mirrors them in its own panel).
    std::function<void(const AddMediumText &)> mediumShown;
    std::function<void(const AddCounts &)> countsShown;
    std::function<void(const QString &)> messageAdded;
    // The Cancel question (replaceable by the tests).
    std::function<bool(const QString &)> question;

    QString labelText(const QString &caption) const;
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_bar; }

signals:
    // The Cancel question has been answered.
    void questionAnswered();

protected:
    bool askYesNo(const QString &questionText) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void cancelPressed();

    QList<QPair<QLabel *, QLabel *>> m_values;
    QLabel *m_task;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QPointer<BackgroundTask> m_run;
    bool m_questionOpen = false;
};

// The eight caption/value labels of the medium and the counters, as both progress windows show them.
QStringList addProgressCaptions();

} // namespace kolvane::gui
