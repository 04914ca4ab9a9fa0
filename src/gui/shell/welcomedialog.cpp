/*
 * Builds a modal question with two buttons and turns the answer into a bool. The buttons are wired
 * straight to accept() and reject() of QDialog, and askSearch() compares the result code that
 * exec() returns, so the class keeps no state of its own. It starts no search: acting on the
 * answer is up to the caller.
 */
#include "welcomedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kolvane::gui {

WelcomeDialog::WelcomeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeDialog"));
    setWindowTitle(QStringLiteral("Welcome to Kolvane"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    auto *text = new QLabel(QStringLiteral("Would you like Kolvane to search for MP3 files on your local drives?"),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(300);

    auto *search = new QPushButton(QStringLiteral("Search"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    search->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(search);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(search, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Esc and closing the window end in reject() as well, so they count as a "no".
bool WelcomeDialog::askSearch()
{
    setResult(QDialog::Rejected);
    return exec() == QDialog::Accepted;
}

} // namespace kolvane::gui
