/*
 * A small modal prompt that shows a field's name and lets the user pick a width within the limits
 * of ColumnWidths. One instance can serve many fields, since run refills both inputs before
 * showing them, and the caller fetches the number afterwards.
 */
#include "preferences/fieldsizedialog.h"

#include "archive/columnwidths.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kolvane::gui {

FieldSizeDialog::FieldSizeDialog(QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit(this)), m_width(new QSpinBox(this))
{
    setObjectName(QStringLiteral("FieldSizeDialog"));
    setWindowTitle(QStringLiteral("Set new fieldsize"));
    m_field->setReadOnly(true);
    m_field->setObjectName(QStringLiteral("FieldEdit"));
    // The spin box takes nothing outside the range: 0 and 201 cannot be entered.
    m_width->setRange(ColumnWidths::kMinimum, ColumnWidths::kMaximum);
    m_width->setObjectName(QStringLiteral("WidthEdit"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Field"), m_field);
    form->addRow(QStringLiteral("Characters (max 200)"), m_width);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool FieldSizeDialog::run(const QString &caption, int width)
{
    m_field->setText(caption);
    // QSpinBox clamps to its range, so a width of 0 would appear as 1.
    m_width->setValue(width);
    // With the number selected and focused, typing replaces it at once, wherever the focus was
    // left last time.
    m_width->selectAll();
    m_width->setFocus();
    return exec() == QDialog::Accepted;
}

// The value survives a cancel too, so it counts as the user's choice only after run returned true.
int FieldSizeDialog::width() const
{
    return m_width->value();
}

} // namespace kolvane::gui
