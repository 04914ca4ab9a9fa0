/*
 * Shows a line of text in a raised panel, in a non-modal window that stays up until its user hides
 * it.
 */
#include "systemmessagewindow.h"

#include "centerwindow.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kolvane::gui {

SystemMessageWindow::SystemMessageWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_text(new QLabel)
{
    setObjectName(QStringLiteral("SystemMessageWindow"));
    setWindowTitle(QStringLiteral("System message"));
    setModal(false);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 18, 24, 18);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(320);
    panelLayout->addWidget(m_text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

// The window is resized and centred on each call, since a new text can change its width. The text
// is set first because adjustSize measures it, and centring comes last because it depends on the
// final size.
void SystemMessageWindow::showText(const QString &text)
{
    m_text->setText(text);
    show();
    adjustSize();
    centerOnScreen(this);
    raise();
    paintNow(this);
}

QString SystemMessageWindow::text() const
{
    return m_text->text();
}

} // namespace kolvane::gui
