/*
 * Lists the entries of an ExportSpecificationStore and lets the user load or delete one. The list
 * widget and m_entries are filled together by fill(), and the current row is the only link between
 * them, so a change that sorts or filters one must do the same to the other. Loading ends the
 * dialog only on success and hands the result over through specification(); deleting keeps the
 * dialog open and fills the list again. The store is a reference that must stay alive as long as
 * the dialog.
 */
#include "export/exportspecificationsdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

ExportSpecificationsDialog::ExportSpecificationsDialog(const ExportSpecificationStore &store, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("ExportSpecificationsDialog"));
    setWindowTitle(QStringLiteral("Load specification"));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ExportSpecifications"));
    auto *label = new QLabel(QStringLiteral("&Saved export specifications:"));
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
    connect(m_load, &QPushButton::clicked, this, &ExportSpecificationsDialog::load);
    connect(m_delete, &QPushButton::clicked, this, &ExportSpecificationsDialog::remove);
    connect(m_list, &QListWidget::itemActivated, this, &ExportSpecificationsDialog::load);
    connect(m_list, &QListWidget::currentRowChanged, this, &ExportSpecificationsDialog::currentChanged);
    // Comes last: fill() uses the list and ends in currentChanged(), which needs both buttons to
    // exist.
    fill();
}

void ExportSpecificationsDialog::fill()
{
    m_entries = m_store.list();
    m_list->clear();
    // Unreadable entries keep their row, so they can still be deleted and the row numbers still
    // match m_entries.
    for (const ExportSpecificationStore::Entry &e : std::as_const(m_entries))
        m_list->addItem(e.error.isEmpty() ? e.name : e.name + QStringLiteral(" (unreadable)"));
    if (!m_entries.isEmpty())
        m_list->setCurrentRow(0);
    currentChanged();
}

void ExportSpecificationsDialog::currentChanged()
{
    const bool chosen = m_list->currentRow() >= 0;
    m_load->setEnabled(chosen);
    m_delete->setEnabled(chosen);
}

void ExportSpecificationsDialog::load()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    const ExportSpecificationStore::Entry &e = m_entries.at(row);
    QString error;
    if (!ExportSpecificationStore::load(e.filePath, &m_specification, &error)) {
        // The three-argument arg() fills the markers in one pass, so a name that itself contains
        // %2 is shown unchanged.
        QMessageBox::warning(
            this, QStringLiteral("Load specification"),
            QStringLiteral("The export specification \"%1\" cannot be used: %2.\n\n%3").arg(e.name, error, e.filePath));
        return;
    }
    accept();
}

void ExportSpecificationsDialog::remove()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    // A copy, so the entry does not depend on m_entries while the question box runs its own event
    // loop.
    const ExportSpecificationStore::Entry e = m_entries.at(row);
    if (QMessageBox::question(this, QStringLiteral("Load specification"),
                              QStringLiteral("Delete the export specification \"%1\"?").arg(e.name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString error;
    if (!m_store.remove(e, &error))
        QMessageBox::warning(this, QStringLiteral("Load specification"), error);
    fill();
    // Stays near the deleted row: with row 0 deleted from a list of one, min(0, -1) selects no row
    // and both buttons go off.
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

} // namespace kolvane::gui
