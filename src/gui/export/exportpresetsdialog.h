#pragma once

#include "export/exportpreset.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kolvane::gui {

// "Load preset": the saved export presets by name. "&Load" reads the chosen one
// (a file that cannot be read is told and the list stays); "&Delete" deletes it after asking.
class ExportPresetsDialog : public QDialog
{
    Q_OBJECT
public:
    ExportPresetsDialog(const ExportPresetStore &store, QWidget *parent = nullptr);

    // The preset read by "&Load".
    const ExportPreset &preset() const { return m_preset; }

    QListWidget *list() const { return m_list; }

private:
    void fill();
    void load();
    void remove();
    void currentChanged();

    const ExportPresetStore &m_store;
    QList<ExportPresetStore::Entry> m_entries;
    ExportPreset m_preset;
    QListWidget *m_list;
    QPushButton *m_load;
    QPushButton *m_delete;
};

} // namespace kolvane::gui
