/*
 * Lists the presets of an ExportPresetStore and lets the user load or delete one. fill() keeps the
 * store's entries in m_entries and adds one list row for each in the same order, so a row number
 * is also an index into m_entries; load() and remove() depend on that. A successful load() leaves
 * its result in m_preset and accepts the dialog, so preset() is to be read after an accepted
 * exec(). The store is held by reference and must outlive the dialog.
 */
#include "export/exportpresetsdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

ExportPresetsDialog::ExportPresetsDialog(const ExportPresetStore &store, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("ExportPresetsDialog"));
    setWindowTitle(QStringLiteral("Load preset"));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ExportPresets"));
    auto *label = new QLabel(QStringLiteral("&Saved export presets:"));
    label->setBuddy(m_list);

    auto *buttons = new QDialogButtonBox;
    m_load = buttons->addButton(QStringLiteral("&Load"), QDialogButtonBox::AcceptRole);
    m_load->setDefault(true);
    m_delete = buttons->addButton(QStringLiteral("&Delete"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box's accepted signal is not connected: Load goes through load(), which closes the
    // dialog only after a successful read.
    connect(m_load, &QPushButton::clicked, this, &ExportPresetsDialog::load);
    connect(m_delete, &QPushButton::clicked, this, &ExportPresetsDialog::remove);
    connect(m_list, &QListWidget::itemActivated, this, &ExportPresetsDialog::load);
    connect(m_list, &QListWidget::currentRowChanged, this, &ExportPresetsDialog::currentChanged);
    fill();
}

void ExportPresetsDialog::fill()
{
    m_entries = m_store.list();
    m_list->clear();
    for (const ExportPresetStore::Entry &e : std::as_const(m_entries))
        m_list->addItem(e.error.isEmpty() ? e.name : e.name + QStringLiteral(" (unreadable)"));
    if (!m_entries.isEmpty())
        m_list->setCurrentRow(0);
    // Called directly because an empty list selects no row and so sends no signal that would
    // disable the buttons.
    currentChanged();
}

void ExportPresetsDialog::currentChanged()
{
    const bool chosen = m_list->currentRow() >= 0;
    m_load->setEnabled(chosen);
    m_delete->setEnabled(chosen);
}

void ExportPresetsDialog::load()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    const ExportPresetStore::Entry &e = m_entries.at(row);
    QString error;
    if (!ExportPresetStore::load(e.filePath, &m_preset, &error)) {
        QMessageBox::warning(
            this, QStringLiteral("Load preset"),
            QStringLiteral("The export preset \"%1\" cannot be used: %2.\n\n%3").arg(e.name, error, e.filePath));
        return;
    }
    accept();
}

void ExportPresetsDialog::remove()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    const ExportPresetStore::Entry e = m_entries.at(row);
    if (QMessageBox::question(this, QStringLiteral("Load preset"),
                              QStringLiteral("Delete the export preset \"%1\"?").arg(e.name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString error;
    if (!m_store.remove(e, &error))
        QMessageBox::warning(this, QStringLiteral("Load preset"), error);
    // Also runs after a failed removal, so the list matches the store again. fill() selects row 0,
    // so the old position is restored afterwards: deleting row 2 of 3 leaves two rows and selects
    // row 1; an emptied list gives -1, no row.
    fill();
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

} // namespace kolvane::gui
