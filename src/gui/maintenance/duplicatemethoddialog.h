#pragma once

#include "maintenance/duplicatefinder.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// "Find Duplicates": the method list; the last method chosen is remembered.
class DuplicateMethodDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DuplicateMethodDialog(SettingsStore &store, QWidget *parent = nullptr);

    // The methods in the order the list offers them.
    static DuplicateMethod methodAt(int index);
    QListWidget *methods() const { return m_list; }
    // "Search now": with no method an information box; otherwise stores the choice and accepts.
    void searchNow();
    DuplicateMethod chosen() const { return methodAt(m_chosen); }

private:
    SettingsStore &m_store;
    QListWidget *m_list;
    int m_chosen = 0;
};

// "Select which fields to evaluate": the fields of "Tag - Custom...".
class DuplicateFieldsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DuplicateFieldsDialog(QWidget *parent = nullptr);
    DuplicateFields fields() const;
    void setFields(const DuplicateFields &fields);
    QCheckBox *box(int index) const { return m_boxes[index]; }

private:
    QCheckBox *m_boxes[5];
};

} // namespace kolvane::gui
