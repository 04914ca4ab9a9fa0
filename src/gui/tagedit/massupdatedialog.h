#pragma once

#include "archive/archiverow.h"
#include "tagedit/tageditservices.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace kolvane::gui {

class MessagesPanel;

// The dialog "Modify tags": sets one field to one value in the primary tag of many archived files
// and in their rows. The user picks the field and the value, may drop files from the list, chooses
// what happens to files whose tag cannot take the value, and presses "&Modify".
class MassUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MassUpdateDialog(TagEditServices services, QWidget *parent = nullptr);

    // Loads the rows with these ids from the archive (50 ids per statement) and lists them.
    void loadRows(const QList<int> &ids);
    const QList<ArchiveRow> &rows() const { return m_rows; }
    // Set once "&Modify" ran: the caller re-lists its rows.
    bool modified() const { return m_modified; }

    // The field chosen: an index into massUpdateFields(), -1 for "Select field to update".
    int fieldIndex() const;
    void setFieldIndex(int index);
    // "&Modify".
    void modify();
    // Drops the selected lines and their rows.
    void removeSelected();

    QTreeWidget *list() const { return m_list; }
    QLineEdit *valueEdit() const { return m_value; }
    QSpinBox *numberEdit() const { return m_number; }
    QRadioButton *syncButton() const { return m_sync; }
    MessagesPanel *messages() const { return m_messages; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildList();
    void fieldChanged(int comboIndex);
    void takeValueFromLine();

    TagEditServices m_services;
    QList<ArchiveRow> m_rows;
    bool m_modified = false;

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
