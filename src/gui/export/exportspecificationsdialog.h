#pragma once

#include "export/exportspecification.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kolvane::gui {

// "Load specification": the saved export specifications by name. "&Load" reads the chosen one
// (a file that cannot be read is told and the list stays); "&Delete" deletes it after asking.
class ExportSpecificationsDialog : public QDialog
{
    Q_OBJECT
public:
    ExportSpecificationsDialog(const ExportSpecificationStore &store, QWidget *parent = nullptr);

    // The specification read by "&Load".
    const ExportSpecification &specification() const { return m_specification; }

    QListWidget *list() const { return m_list; }

private:
    void fill();
    void load();
    void remove();
    void currentChanged();

    const ExportSpecificationStore &m_store;
    QList<ExportSpecificationStore::Entry> m_entries;
    ExportSpecification m_specification;
    QListWidget *m_list;
    QPushButton *m_load;
    QPushButton *m_delete;
};

} // namespace kolvane::gui
