/*
 * Edits one file-name format, explains it while the user types and refuses semicolons. Each text
 * change runs changed(), which sets the explanation and then calls validate(); validate() may
 * change the text itself and so start the same path again. Callers set the format before exec()
 * and read format() only if accepted() is true.
 */
#include "fileops/editfileformatdialog.h"

#include "common/helptopics.h"

#include "fileops/filenameformat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

EditFileFormatDialog::EditFileFormatDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditFileFormatDialog"));
    setWindowTitle(QStringLiteral("Edit File Format"));
    auto *layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("FormatEdit"));
    m_edit->setMaxLength(200);
    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("FormatExplanation"));
    layout->addWidget(m_edit);
    layout->addWidget(m_explanation);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::ActionRole);
    m_ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 22); });
    layout->addWidget(buttons);
    // The button has ActionRole, so the box does not close the dialog by itself; the text is
    // checked once more first.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (validate()) {
            m_accepted = true;
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, &EditFileFormatDialog::changed);
}

void EditFileFormatDialog::setFormat(const QString &format)
{
    // Signals are blocked so that a stored format raises no message before the dialog is visible;
    // showEvent() validates it.
    const QSignalBlocker block(m_edit);
    m_edit->setText(format);
}

QString EditFileFormatDialog::format() const
{
    return m_edit->text();
}

void EditFileFormatDialog::showEvent(QShowEvent *event)
{
    m_accepted = false;
    m_explanation->clear();
    QDialog::showEvent(event);
    validate();
}

void EditFileFormatDialog::changed()
{
    m_explanation->setText(expandFileNameFormat(m_edit->text()).explanation);
    validate();
}

bool EditFileFormatDialog::validate()
{
    QString text = m_edit->text();
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon >= 0) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kolvane"),
                        QStringLiteral("; (semi-colon) cannot be used in a format."), QMessageBox::Ok, this);
        box.exec();
        text.remove(semicolon, 1);
        // Nested call: "a;b;c" becomes "ab;c", whose own check shows a second message and leaves
        // "abc". The line after must follow this one, since the inner check enables the button for
        // "abc" and the outer one turns it off again.
        m_edit->setText(text); // validated again, as any change
        m_ok->setEnabled(false);
        return false;
    }
    m_ok->setEnabled(!text.isEmpty());
    return true;
}

} // namespace kolvane::gui
