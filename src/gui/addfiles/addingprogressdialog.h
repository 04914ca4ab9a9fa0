#pragma once

#include "import/addprogress.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kolvane::gui {

// AddingProgressDialog, "Adding files to the archive": the medium being scanned, the four counters, the
// task, a progress bar and Cancel (which asks before stopping). It is the progress interface of
// an adding run; each report lets pending window events run, at most every few milliseconds, so
// the window and the rest of the program stay responsive.
class AddingProgressDialog : public QDialog, public AddProgress
{
    Q_OBJECT
public:
    explicit AddingProgressDialog(QWidget *parent = nullptr);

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

protected:
    bool askYesNo(const QString &questionText) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void pump(bool force);

    QList<QPair<QLabel *, QLabel *>> m_values;
    QLabel *m_task;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QElapsedTimer m_sincePump;
};

// The eight caption/value labels of the medium and the counters, as both progress windows show them.
QStringList addProgressCaptions();

} // namespace kolvane::gui
