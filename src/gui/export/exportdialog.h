#pragma once

#include "export/exportpreset.h"
#include "export/listexport.h"
#include "export/tableexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kolvane::gui {

class ResultList;

// The export dialog of a result list: the format (delimited text, HTML, XML, JSON, XLSX, PDF or
// the clipboard), the file, and the options of the format (column captions, title, footer,
// separator, line ends), and the columns to write (checked, in the order shown; dragged to
// reorder). "&Export" writes the lines and closes the dialog; a failure is told and the dialog
// stays, with any existing file of that name untouched. These choices can be saved under a name
// and loaded again in any export dialog.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    ExportDialog(ResultList &list, ExportedLines lines, QWidget *parent = nullptr);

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

    // Writes the export now; false (and the message shown) on failure or cancel.
    bool runExport();

private:
    void formatChanged();
    void browse();
    void askSavePreset();
    void askLoadPreset();
    ExportPresetStore presetStore() const;

    ResultList &m_list;
    ExportedLines m_lines;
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
    ListTable m_table;            // every visible column of the list
    ExportOptions m_otherOptions; // the loaded options that the dialog does not show
    QString m_presetName;         // the one loaded or saved last
    QString m_presetFolder;
    QString m_caption; // of the list's window: the default title
};

// "&Window" / "&Selection": the export dialog on the list, modal.
void exportResultList(QWidget *parent, ResultList &list, ExportedLines lines);

} // namespace kolvane::gui
