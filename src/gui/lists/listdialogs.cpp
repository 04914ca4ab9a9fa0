/*
 * Builds two small dialogs for result lists: one picks the visible columns, the other takes a text
 * to find. Neither changes a list itself; the caller reads choices and useAsDefault, or the edit
 * field, after the dialog closes.
 */
#include "lists/listdialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

TFViewFields::TFViewFields(const QList<TListViewColumn> &columns, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFViewFields"));
    setWindowTitle(QStringLiteral("Set visible fields"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(2);
    // Skipped columns make box numbers differ from section numbers, so m_sections records the
    // section of each box. With column 1 of 0 to 2 not choosable, it holds 0 and 2.
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].Choosable)
            continue;
        auto *box = new QCheckBox(columns[i].caption, this);
        box->setChecked(columns[i].visible);
        box->setMinimumWidth(250);
        layout->addWidget(box);
        m_boxes.append(box);
        m_sections.append(i);
    }
    layout->addSpacing(8);
    m_default = new QCheckBox(QStringLiteral("Use as default"), this);
    layout->addWidget(m_default);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Relies on m_boxes and m_sections having the same length and order. Columns that are not
// choosable are missing from the result.
QList<QPair<int, bool>> TFViewFields::choices() const
{
    QList<QPair<int, bool>> out;
    for (int i = 0; i < m_boxes.size(); ++i)
        out.append({m_sections[i], m_boxes[i]->isChecked()});
    return out;
}

bool TFViewFields::useAsDefault() const
{
    return m_default->isChecked();
}

TFFindText::TFFindText(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFFindText"));
    setWindowTitle(QStringLiteral("Find text"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Text to find"), this));
    m_edit = new QLineEdit(this);
    layout->addWidget(m_edit);
    auto *row = new QHBoxLayout;
    auto *find = new QPushButton(QStringLiteral("&Find"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    find->setDefault(true);
    row->addStretch();
    row->addWidget(find);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(find, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The text has to be set before it is selected, as setText clears the selection.
void TFFindText::prepare(const QString &previous)
{
    m_edit->setText(previous);
    m_edit->selectAll();
    m_edit->setFocus();
}

} // namespace kolvane::gui
