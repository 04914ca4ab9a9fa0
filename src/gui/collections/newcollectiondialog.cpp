/*
 * Asks for a collection's name and whether it is sortable, in one modal dialog that serves both
 * new and existing collections. The two ask methods differ in caption and starting values and
 * share run(), which fills the widgets, blocks in exec() and copies the result back to the
 * caller's references. The widgets outlive each call, so the check box carries its state into the
 * next askNew().
 */
#include "collections/newcollectiondialog.h"

#include "common/helptopics.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

NewCollectionDialog::NewCollectionDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewCollectionDialog"));
    setWindowTitle(QStringLiteral("New collection"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Collection name"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("CollectionName"));
    m_name->setMaxLength(kCollectionNameLength);
    m_name->setMinimumWidth(320);
    label->setBuddy(m_name);
    m_sortable = new QCheckBox(QStringLiteral("Sortable columns (not very suitable if used as playlist)"), this);
    m_sortable->setObjectName(QStringLiteral("SortableBox"));
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    // A collection needs a name.
    connect(m_name, &QLineEdit::textChanged, m_ok,
            [this](const QString &text) { m_ok->setEnabled(collectionNameProblem(text).isEmpty()); });
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("HelpButton"));
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 20); });
    // accept() is virtual, so this connection reaches the override below and its name check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(m_name);
    layout->addWidget(m_sortable);
    layout->addWidget(buttons);
}

void NewCollectionDialog::accept()
{
    if (collectionNameProblem(m_name->text()).isEmpty())
        QDialog::accept();
}

// Both arguments are outputs: their incoming values are ignored, and they are overwritten even
// when the dialog is cancelled.
bool NewCollectionDialog::askNew(QString &name, CollectionKind &kind)
{
    name = QStringLiteral("My Collection");
    // The box keeps the state the dialog was last closed with.
    kind = m_sortable->isChecked() ? CollectionKind::Sortable : CollectionKind::Ordered;
    return run(QStringLiteral("New collection"), name, kind);
}

bool NewCollectionDialog::askProperties(QString &name, CollectionKind &kind)
{
    return run(QStringLiteral("Collection properties"), name, kind);
}

// On cancel, returns false and leaves `name` and `kind` as passed in.
bool NewCollectionDialog::run(const QString &caption, QString &name, CollectionKind &kind)
{
    setWindowTitle(caption);
    m_name->setText(name);
    // Set here as well because textChanged stays silent when setText() brings no change, such as
    // an empty name in a still empty field. Reads the field, not `name`, since the field cuts text
    // beyond its maximum length.
    m_ok->setEnabled(collectionNameProblem(m_name->text()).isEmpty());
    m_name->selectAll();
    m_name->setFocus();
    m_sortable->setChecked(kind == CollectionKind::Sortable);
    if (exec() != QDialog::Accepted)
        return false;
    name = m_name->text();
    kind = m_sortable->isChecked() ? CollectionKind::Sortable : CollectionKind::Ordered;
    return true;
}

} // namespace kolvane::gui
