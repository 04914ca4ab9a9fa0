/*
 * Shows short help texts in one reusable, non-modal window and records on closing whether their
 * kind should appear again. Callers normally go through showTipIfWanted(), which asks the settings
 * before showTip() stores the texts, kind and help context. The window may already be open at that
 * point, in which case its content is replaced in place. Closing ends in done(), which passes the
 * current kind and the state of the box to the settings store.
 */
#include "tipswindow.h"

#include "helptopics.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kolvane::gui {

TipsWindow::TipsWindow(SettingsStore &store, QWidget *parent)
    : QDialog(parent),
      m_store(store),
      m_title(new QLabel(this)),
      m_text(new QTextEdit(this)),
      m_dontShow(new QCheckBox(QStringLiteral("Got it, don't show this message again!"), this))
{
    setObjectName(QStringLiteral("TipsWindow"));
    setWindowTitle(QStringLiteral("Tips"));
    setModal(false);

    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // The title is scaled from the widget's own font, so it follows the desktop's setting: 10
    // points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    QPalette tipPalette = panel->palette();
    // Window and WindowText colour the panel and its heading, while Base and Text are the roles
    // the text edit paints with; both pairs are needed for one even surface.
    tipPalette.setColor(QPalette::Window, tipPalette.color(QPalette::ToolTipBase));
    tipPalette.setColor(QPalette::WindowText, tipPalette.color(QPalette::ToolTipText));
    tipPalette.setColor(QPalette::Base, tipPalette.color(QPalette::ToolTipBase));
    tipPalette.setColor(QPalette::Text, tipPalette.color(QPalette::ToolTipText));
    panel->setPalette(tipPalette);

    auto *heading = new QLabel(QStringLiteral("Brief help"), panel);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setPalette(tipPalette);
    m_text->setMinimumSize(360, 120);

    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(heading);
    panelLayout->addWidget(m_text, 1);

    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    auto *more = new QPushButton(QStringLiteral("&Tell me more"), this);
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShow);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(more);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    m_dontShow->setChecked(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The topic is looked up at the click, so after a tip has been replaced the button opens the
    // page of the new one. The window stays open.
    connect(more, &QPushButton::clicked, this, [this] { showHelpTopic(this, m_helpContext); });
}

void TipsWindow::showTip(const QString &title, const QString &text, TipKind kind, int helpContext)
{
    m_title->setText(title);
    m_text->setPlainText(text);
    m_kind = kind;
    m_helpContext = helpContext;
    setProperty("helpContext", helpContext);
    // An open window keeps the box as the user left it; only a fresh showing checks it again.
    // Since m_kind has already been replaced, closing records the choice for the latest tip and
    // not for the ones it replaced.
    if (!isVisible()) {
        m_dontShow->setChecked(true);
        show();
    }
}

QString TipsWindow::titleText() const
{
    return m_title->text();
}

QString TipsWindow::bodyText() const
{
    return m_text->toPlainText();
}

// The buttons, Esc and the window's close button all lead here through accept() or reject(), which
// makes this the one place to record the choice. An unchecked box is recorded as well, as
// ShowTipAgain::Yes.
void TipsWindow::done(int result)
{
    tipClosed(m_store, m_kind, m_dontShow->isChecked() ? ShowTipAgain::No : ShowTipAgain::Yes);
    QDialog::done(result);
}

void showTipIfWanted(TipsWindow &tips, const SettingsStore &store, const QString &title, const QString &text,
                     TipKind kind, int helpContext)
{
    if (shouldShowTip(store, kind))
        tips.showTip(title, text, kind, helpContext);
}

} // namespace kolvane::gui
