#pragma once

#include "export/tableexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kolvane::gui {

class ResultList;

// The export dialog of a result list: the format (delimited text, HTML, XML, JSON, XLSX, PDF or
// the clipboard), the file, and the options of the format (column captions, title, footer,
// separator, line ends). "&Export" writes the lines and closes the dialog; a failure is told and
// the dialog stays, with any existing file of that name untouched.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    ExportDialog(ResultList &list, bool selectedOnly, QWidget *parent = nullptr);

    // The choices as the dialog shows them.
    bool toClipboard() const;
    ExportFormat format() const;
    QString filePath() const;
    ExportOptions options() const;
    void setFilePath(const QString &path);
    // Chooses an entry of the format box by its position: 0 text ... 5 PDF, 6 the clipboard.
    void setFormatIndex(int index);

    // Writes the export now; false (and the message shown) on failure or cancel.
    bool runExport();

    // Whether existing files are replaced without asking (for the tests).
    void setAskBeforeReplacing(bool ask) { m_askReplace = ask; }

private:
    void formatChanged();
    void browse();

    ResultList &m_list;
    bool m_selectedOnly;
    bool m_askReplace = true;
    QComboBox *m_format;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QCheckBox *m_header;
    QLineEdit *m_title;
    QLineEdit *m_footer;
    QComboBox *m_separator;
    QCheckBox *m_crlf;
    QLabel *m_rows;
};

// "&Window" / "&Selection": the export dialog on the list, modal.
void exportResultList(QWidget *parent, ResultList &list, bool selectedOnly);

} // namespace kolvane::gui
