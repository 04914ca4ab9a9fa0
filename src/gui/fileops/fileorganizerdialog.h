#pragma once

#include "fileops/fileoperations.h"
#include "fileops/fileplan.h"
#include "volumes/presentvolumes.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTextBrowser;

namespace kolvane {
class Connection;
class SettingsStore;
struct GeneralSettings;
} // namespace kolvane

namespace kolvane::gui {

class BackgroundTask;
class FileProgressUi;
class FileRunTask;
class OrganizerPreviewDialog;

// "File Organizer": moves or copies archived files into a folder tree below a base folder, one
// level named after a tag field (or artist and album), optionally renaming them after a format,
// and keeps the archive in step. "&Preview" shows the plan; "&Organize now" runs it.
class FileOrganizerDialog : public QDialog
{
    Q_OBJECT
public:
    struct Services {
        Connection *connection = nullptr;
        SettingsStore *settings = nullptr;
        GeneralSettings *general = nullptr;
        std::function<PresentVolumes()> drives;
        std::function<bool(int count)> confirm; // the CONFIRM_ORGANIZE_FILES question
        std::function<void()> archiveChanged;   // refresh the views after a run
    };
    FileOrganizerDialog(Services services, QWidget *parent = nullptr);

    // The ids of the selected files of the window it was opened from (empty: no selection source).
    void setSelection(std::function<QList<int>()> selection) { m_selection = std::move(selection); }
    bool organized() const { return m_organized; }

    // The controls, for the tests.
    QLineEdit *baseEdit() const { return m_base; }
    QRadioButton *moveButton() const { return m_move; }
    QRadioButton *copyButton() const { return m_copy; }
    QCheckBox *removeEmptyBox() const { return m_removeEmpty; }
    QRadioButton *allFilesButton() const { return m_all; }
    QAbstractButton *folderButton(FolderChoice choice) const;
    QAbstractButton *nameButton(NameChoice choice) const;
    OrganizerPreviewDialog *previewDialog() const { return m_preview; }
    QString messages() const;

    void setBaseFolder(const QString &folder);
    void setCustomFormat(const QString &format);
    // "&Preview" and "&Organize now". Both run on a thread of their own (the preview computes
    // the plan there, a real run computes and performs it); runFinished() comes when the run has
    // stopped (after the preview window has closed, and the run it started, if any).
    void preview();
    void organizeNow();
    bool isRunning() const;
    // The current (or last) run, null before the first.
    FileRunTask *run() const { return m_run; }

    // Closing while a run is under way cancels it; the dialog closes once it has stopped.
    void reject() override;

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readSettings();
    void writeSettings();
    void updateEnabling();
    OrganizeOptions currentOptions() const;
    // What a run starts from: the base folder checked and made absolute, and the ids of the
    // range; false (with the message shown) when there is nothing to run.
    bool prepareRun(OrganizeOptions &options, QList<int> &ids, bool realRun);
    PlanContext planContext() const;
    // A new run task; false when one runs.
    bool startRun(const QString &caption, const QString &cancelQuestion,
                  std::function<void(Connection &, FileProgressUi &, BackgroundTask &)> work,
                  std::function<void(bool closing)> ended);
    void showPreview(const FilePlan &plan);
    void perform(const FilePlan &plan);
    void organize(const QList<int> &ids, const OrganizeOptions &options);
    void performed(const FileRunResult &result);
    void setRunning(bool running);
    // Whether the run that just ended closes the dialog (it was closed, or the program quits).
    bool closesOnEnd();
    void addMessage(const QString &text);

    Services m_services;
    std::function<QList<int>()> m_selection;
    bool m_organized = false;
    QString m_customFormat;
    QLineEdit *m_base;
    QRadioButton *m_move;
    QRadioButton *m_copy;
    QCheckBox *m_removeEmpty;
    QRadioButton *m_selected;
    QRadioButton *m_all;
    QButtonGroup *m_folders;
    QButtonGroup *m_names;
    QTextBrowser *m_messages;
    OrganizerPreviewDialog *m_preview = nullptr;
    QList<QWidget *> m_runControls; // disabled while a run is under way
    QPointer<FileRunTask> m_run;
    bool m_closeWhenFinished = false;
};

} // namespace kolvane::gui
