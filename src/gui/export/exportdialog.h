#pragma once

#include "export/exportpreset.h"
#include "export/listexport.h"
#include "export/tableexport.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kolvane::gui {

class BackgroundTask;
class ResultList;

// The export dialog of a result list: the format (delimited text, HTML, XML, JSON, XLSX, PDF or
// the clipboard), the file, and the options of the format (column captions, title, footer,
// separator, line ends), and the columns to write (checked, in the order shown; dragged to
// reorder). "&Export" writes the lines on a thread of its own and closes the dialog; a failure is
// told and the dialog stays, with any existing file of that name untouched. The lines are taken
// from the list on the window thread a few hundred at a time. While the file is written a
// progress window shows; its "&Cancel", Esc or close button stops the export (nothing is written,
// an existing file stays as it was) and the dialog stays; closing the dialog stops it and closes
// once it has stopped. These choices can be saved under a name and loaded again in any export
// dialog.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    ExportDialog(ResultList &list, ExportedLines lines, QWidget *parent = nullptr);
    ~ExportDialog() override;

    // The choices as the dialog shows them.
    bool toClipboard() const;
    ExportFormat format() const;
    QString filePath() const;
    ExportOptions options() const;
    void setFilePath(const QString &path);
    // Chooses an entry of the format box by its position: 0 text ... 5 PDF, 6 the clipboard.
    void setFormatIndex(int index);

    // The chosen columns of the list, in the chosen order.
    ListTable chosenColumns() const;

    // The dialog's choices as a preset without a name.
    ExportPreset currentPreset() const;
    // Shows a preset's choices. Its columns that the list lacks are left out (and named
    // in the dialog); with none of its columns left, every column is chosen.
    void applyPreset(const ExportPreset &preset);
    // Saves the current choices under the name, asking before replacing one of that name;
    // false (with the message shown) on failure or refusal.
    bool savePreset(const QString &name);
    // Where presets are kept (the program's data folder unless set, for the tests).
    void setPresetFolder(const QString &folder) { m_presetFolder = folder; }

    // Starts the export; false (and the message shown) when it did not start. exportEnded()
    // tells how it ended.
    bool runExport();
    bool isRunning() const;
    // Stops a running export; the dialog stays.
    void cancelExport();
    // The progress window of a running export (shown once the export has run half a second).
    QDialog *progressWindow() const { return m_progressWindow; }
    // For the tests: called on the export's thread before each record, with its index.
    void setRecordHook(std::function<void(int)> hook) { m_recordHook = std::move(hook); }

    // Esc: stops a running export (the dialog stays); otherwise closes.
    void reject() override;

signals:
    // An export ended: written (file or clipboard), or stopped or failed (and told).
    void exportEnded(bool written);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Outcome;
    std::optional<QList<ExportRow>> nextRecords(int most);
    void finishRun();
    void formatChanged();
    void browse();
    void askSavePreset();
    void askLoadPreset();
    ExportPresetStore presetStore() const;

    ResultList &m_list;
    QPointer<ResultList> m_listAlive;
    ExportedLines m_lines;
    // The run under way: its lines and columns, the next line to hand over, and what it gave.
    BackgroundTask *m_task = nullptr;
    QDialog *m_progressWindow = nullptr;
    QList<QPersistentModelIndex> m_runLines;
    ListTable m_runColumns;
    qsizetype m_nextLine = 0;
    std::shared_ptr<Outcome> m_outcome;
    bool m_cancelledHere = false;
    bool m_closeWhenFinished = false;
    std::function<void(int)> m_recordHook;
    QComboBox *m_format;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QCheckBox *m_header;
    QLineEdit *m_title;
    QLineEdit *m_footer;
    QComboBox *m_separator;
    QCheckBox *m_crlf;
    QListWidget *m_columns;
    QLabel *m_rows;
    QLabel *m_presetNote;
    QPushButton *m_run = nullptr; // "&Export"
    ListTable m_table;            // every visible column of the list
    ExportOptions m_otherOptions; // the loaded options that the dialog does not show
    QString m_presetName;         // the one loaded or saved last
    QString m_presetFolder;
    QString m_caption; // of the list's window: the default title
};

// "&Window" / "&Selection": the export dialog on the list, modal.
void exportResultList(QWidget *parent, ResultList &list, ExportedLines lines);

} // namespace kolvane::gui
