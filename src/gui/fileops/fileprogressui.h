#pragma once

#include "common/backgroundtask.h"
#include "fileops/fileoperations.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

class FileRunTask;

// The progress window of a rename, organize or undo run: "From:" and "To:", a bar and "&Cancel".
// "&Cancel", Esc and the window's close button all ask for a cancel (cancelRequested()); the
// window stays until its run has stopped.
class FileProgressWindow : public QDialog
{
    Q_OBJECT
public:
    FileProgressWindow(QWidget *parent, const QString &caption);

    void showProgress(qsizetype done, qsizetype total, const QString &from, const QString &to);
    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

// What a run on a worker thread asks of the windows: the progress goes to the progress window
// (at most every 50 ms), the replace question is asked on the window thread, and a cancel of the
// task stops the run before its next file.
class FileProgressUi : public FileOperationUi
{
public:
    // Made on the window thread, used on the worker. run: where the reports go (may be null);
    // questionParent: the parent of the replace question.
    FileProgressUi(BackgroundTask &task, QPointer<FileRunTask> run, QPointer<QWidget> questionParent);

    bool step(qsizetype done, qsizetype total, const QString &from, const QString &to) override;
    ReplaceAnswer askReplace(const PlannedFile &file) override;

    // Called on the worker before each file with the number of files done; tests hold a run
    // there to act in the middle of it.
    static std::function<void(qsizetype done)> &stepHook();

private:
    BackgroundTask &m_task;
    QPointer<FileRunTask> m_run;
    QPointer<QWidget> m_questionParent;
    QElapsedTimer m_clock;
    qint64 m_lastReport = -1;
    bool m_stopped = false;
};

// One rename, organize or undo run on a thread of its own with its own archive connection, and
// its progress window. The progress window's "&Cancel" (and Esc, and its close button) asks the
// cancel question while the run waits; cancel() stops without asking (its window is closing).
// finished() comes on the window thread once the run has stopped.
class FileRunTask : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(Connection &connection, FileProgressUi &ui, BackgroundTask &task)>;

    // caption: "Moving files...", ...; cancelQuestion: "Cancel moving files?".
    FileRunTask(QWidget *parent, const QString &caption, const QString &cancelQuestion);
    ~FileRunTask() override;

    // Starts the work with a connection like `windowConnection`'s; false when it runs already.
    bool start(const Connection &windowConnection, Work work);
    bool isRunning() const { return m_task.isRunning(); }
    bool hasFinished() const { return m_task.hasFinished(); }
    // Stops the run at its next file without asking.
    void cancel();
    // The progress window's cancel: pauses the run, asks, then cancels or goes on.
    void askToCancel();
    // The run was cancelled by someone other than its own windows (quitting the program).
    bool cancelledFromOutside() const { return m_task.isCancelRequested() && !m_cancelledHere; }
    bool wasCancelled() const { return m_task.isCancelRequested(); }
    QString failureText() const { return m_task.failureText(); }

    FileProgressWindow *progressWindow() const { return m_window; }
    BackgroundTask &task() { return m_task; }
    // A report of the run, on the window thread.
    void report(qsizetype done, qsizetype total, const QString &from, const QString &to);

signals:
    // Each progress report, on the window thread.
    void progress(qsizetype done, qsizetype total);
    void finished();

private:
    void onFinished();

    QPointer<QWidget> m_parent;
    QString m_cancelQuestion;
    QPointer<FileProgressWindow> m_window;
    QPointer<QMessageBox> m_question;
    BackgroundTask m_task;
    bool m_cancelledHere = false;
};

} // namespace kolvane::gui
