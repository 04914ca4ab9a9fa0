#pragma once

#include "archive/archiverow.h"
#include "fileops/fileoperations.h"
#include "volumes/presentvolumes.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kolvane {
class Connection;
class SettingsStore;
struct GeneralSettings;
} // namespace kolvane

namespace kolvane::gui {

class FileRunTask;

// "Rename files": renames the handed-over archived files after a file-name format, showing each
// file's current and new name while the format is typed, and keeps their rows in step. The file
// stays in its folder and keeps its extension; its row keeps its id.
class RenameDialog : public QDialog
{
    Q_OBJECT
public:
    struct Services {
        Connection *connection = nullptr;
        SettingsStore *settings = nullptr;
        GeneralSettings *general = nullptr;
        std::function<PresentVolumes()> drives;
        std::function<bool(int count)> confirm; // the CONFIRM_RENAME_FILES question
    };
    RenameDialog(Services services, QWidget *parent = nullptr);

    // Hands over the rows to rename, in the caller's order (replaces the previous set).
    void setRows(const QList<ArchiveRow> &rows);
    // Set when a renaming run started since the window was shown.
    bool changed() const { return m_changed; }

    QLineEdit *formatEdit() const { return m_format; }
    QTreeWidget *list() const { return m_list; }
    QString messages() const;
    // The "&Rename" button's work: the renaming runs on a thread of its own; runFinished() comes
    // when it has stopped.
    void renameFiles();
    bool isRunning() const;
    // The current (or last) run, null before the first.
    FileRunTask *run() const { return m_run; }

    // Closing while a run is under way cancels it; the window closes once it has stopped.
    void reject() override;

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runEnded(const QSet<QString> &silent, const FileRunResult &result);
    void setRunning(bool running);
    void fillList();
    // Each column the user has not sized gets the width of its caption and content.
    void sizeColumns();
    void updatePreview();
    void removeSelected();

    Services m_services;
    QList<ArchiveRow> m_rows;
    bool m_changed = false;
    QLineEdit *m_format;
    QLabel *m_explanation;
    QTreeWidget *m_list;
    QProgressBar *m_progress;
    QPlainTextEdit *m_messages;
    QPushButton *m_rename;
    QPushButton *m_predefined;
    QPointer<FileRunTask> m_run;
    bool m_closeWhenFinished = false;
    QSet<int> m_userSized; // the columns whose width the user chose
    bool m_sizing = false;
};

} // namespace kolvane::gui
