/*
 * Asks for a search text; the caller runs prepare before showing the dialog and reads the edit
 * field once it is accepted.
 */
#include "lists/findtextdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

FindTextDialog::FindTextDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindTextDialog"));
    setWindowTitle(QStringLiteral("Find text"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Text to find"), this));
    m_edit = new QLineEdit(this);
    layout->addWidget(m_edit);
    auto *row = new QHBoxLayout;
    auto *find = new QPushButton(QStringLiteral("&Find"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Lets Return in the edit field start the search.
    find->setDefault(true);
    row->addStretch();
    row->addWidget(find);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(find, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FindTextDialog::prepare(const QString &previous)
{
    // Setting the text clears any selection, so selectAll has to follow. Typing then replaces the
    // old text, while Return searches for it again.
    m_edit->setText(previous);
    m_edit->selectAll();
    m_edit->setFocus();
}

} // namespace kolvane::gui
