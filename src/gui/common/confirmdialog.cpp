/*
 * Builds one modal question box and reuses it for each question. The constructor lays out the
 * widgets and connects the buttons once. askConfirmation() then resets what the previous question
 * left behind, fills in the new text and help context, and blocks in exec() until the user
 * answers. The help connection reads m_helpContext at the moment of the click, so it follows the
 * question being shown.
 */
#include "confirmdialog.h"

#include "common/themeicons.h"
#include "helptopics.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kolvane::gui {

ConfirmDialog::ConfirmDialog(QWidget *parent)
    : QDialog(parent),
      m_message(new QLabel(this)),
      m_dontShow(new QCheckBox(QStringLiteral("Don't show this message anymore"), this)),
      m_ok(new QPushButton(QStringLiteral("&Ok"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      m_help(new QPushButton(QStringLiteral("&Help"), this))
{
    setObjectName(QStringLiteral("ConfirmDialog"));
    setWindowTitle(QStringLiteral("Confirm"));
    setModal(true);

    m_message->setWordWrap(true);
    m_message->setMinimumWidth(420);
    // Plain text keeps characters such as "<" or "&" in a message literal instead of having them
    // read as markup.
    m_message->setTextFormat(Qt::PlainText);
    auto *icon = new QLabel(this);
    icon->setPixmap(themeIcon(ThemeIcon::Question).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_message, 1);

    m_ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(m_dontShow);
    layout->addLayout(buttons);
    // The dialog takes the size its text needs: a long question wraps onto more lines instead of
    // being cut (the dialog is reused for texts of any length).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { showHelpTopic(this, m_helpContext); });
}

ConfirmationAnswer ConfirmDialog::askConfirmation(const QString &message, int helpContext)
{
    setResult(QDialog::Rejected);
    m_dontShow->setChecked(false);
    m_message->setText(message);
    m_helpContext = helpContext;
    setProperty("helpContext", helpContext);
    m_help->setEnabled(helpContext >= 0);
    // The dialog outlives each question and remembers its focus widget, so without this the
    // keyboard could start on the button or box used last time.
    m_ok->setFocus();
    adjustSize();
    const bool ok = exec() == QDialog::Accepted;
    // The box is reported for a refusal too: ticking it and pressing "&Cancel" gives {false,
    // true}, and the caller decides what that means.
    return {ok, m_dontShow->isChecked()};
}

} // namespace kolvane::gui
