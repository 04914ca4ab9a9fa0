#pragma once

#include "archive/archiverow.h"
#include "tagedit/tageditservices.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace kolvane {
struct MassUpdateResult;
}

namespace kolvane::gui {

class BackgroundTask;
class MessagesPanel;

// The dialog "Modify tags": sets one field to one value in the primary tag of many archived files
// and in their rows. The user picks the field and the value, may drop files from the list, chooses
// what happens to files whose tag cannot take the value, and presses "&Modify". The update runs
// on a thread of its own with its own archive connection; meanwhile Esc stops it after the file
// being written (the files done so far keep their rows in step), and closing the dialog stops it
// and closes once it has stopped.
class MassUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MassUpdateDialog(TagEditServices services, QWidget *parent = nullptr);
    ~MassUpdateDialog() override;

    // Loads the rows with these ids from the archive (50 ids per statement) and lists them.
    void loadRows(const QList<int> &ids);
    const QList<ArchiveRow> &rows() const { return m_rows; }
    // Set once "&Modify" ran: the caller re-lists its rows.
    bool modified() const { return m_modified; }

    // The field chosen: an index into massUpdateFields(), -1 for "Select field to update".
    int fieldIndex() const;
    void setFieldIndex(int index);
    // "&Modify": starts the update (runEnded() tells when it has ended).
    void modify();
    bool isRunning() const;
    // For the tests: called on the update's thread before each file, with its index.
    void setRowHook(std::function<void(int)> hook) { m_rowHook = std::move(hook); }
    // Drops the selected lines and their rows.
    void removeSelected();

    QTreeWidget *list() const { return m_list; }
    QLineEdit *valueEdit() const { return m_value; }
    QSpinBox *numberEdit() const { return m_number; }
    QRadioButton *syncButton() const { return m_sync; }
    MessagesPanel *messages() const { return m_messages; }

    // Esc: stops a running update (the dialog stays); otherwise closes.
    void reject() override;

signals:
    // An update ended (done, stopped or failed) and the list shows the stored values.
    void runEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildList();
    void finishRun();
    void setRunning(bool running);
    void closeWhenStopped();
    void fieldChanged(int comboIndex);
    void takeValueFromLine();

    TagEditServices m_services;
    QList<ArchiveRow> m_rows;
    bool m_modified = false;
    BackgroundTask *m_task = nullptr;
    bool m_cancelledHere = false;     // the user stopped the run (Esc)
    bool m_closeWhenFinished = false; // the dialog was closed while running
    std::function<void(int)> m_rowHook;
    std::shared_ptr<MassUpdateResult> m_result; // filled by the run, read when it has finished

    QComboBox *m_field = nullptr;
    QLineEdit *m_value = nullptr;
    QSpinBox *m_number = nullptr;
    QRadioButton *m_always = nullptr;
    QRadioButton *m_sync = nullptr;
    QTreeWidget *m_list = nullptr;
    MessagesPanel *m_messages = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_modify = nullptr;
};

} // namespace kolvane::gui
