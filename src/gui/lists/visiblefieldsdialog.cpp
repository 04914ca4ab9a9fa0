/*
 * Builds one check box per choosable column and hands the ticks back as pairs of section index and
 * visibility. The constructor fills two parallel lists that choices() later reads. The columns
 * themselves are not changed here, so the caller has to apply the result once the dialog has
 * closed.
 */
#include "lists/visiblefieldsdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

VisibleFieldsDialog::VisibleFieldsDialog(const QList<ListColumn> &columns, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VisibleFieldsDialog"));
    setWindowTitle(QStringLiteral("Set visible fields"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(2);
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].choosable)
            continue;
        auto *box = new QCheckBox(columns[i].caption, this);
        box->setChecked(columns[i].visible);
        box->setMinimumWidth(250);
        layout->addWidget(box);
        m_boxes.append(box);
        // Keeps the column's index in the full list, because skipped columns make it differ from
        // the box's own position: with column 1 of three not choosable, boxes 0 and 1 stand for
        // sections 0 and 2.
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QList<QPair<int, bool>> VisibleFieldsDialog::choices() const
{
    QList<QPair<int, bool>> out;
    for (int i = 0; i < m_boxes.size(); ++i)
        out.append({m_sections[i], m_boxes[i]->isChecked()});
    return out;
}

bool VisibleFieldsDialog::useAsDefault() const
{
    return m_default->isChecked();
}

} // namespace kolvane::gui
