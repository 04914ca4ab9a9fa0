/*
 * Shows the start-up steps one at a time in a small non-modal window while a busy bar runs. Each
 * showStep replaces the text and repaints at once; finish puts the bar back to rest and hides the
 * window, which can then be shown again. The bar's range alone records whether the animation runs.
 */
#include "startupprogresswindow.h"

#include "centerwindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kolvane::gui {

StartupProgressWindow::StartupProgressWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_text(new QLabel(this)),
      m_animation(new QProgressBar(this))
{
    setObjectName(QStringLiteral("StartupProgressWindow"));
    setWindowTitle(QStringLiteral("Starting"));
    setModal(false);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(300);
    m_animation->setTextVisible(false);
    m_animation->setRange(0, 1);
    m_animation->setMaximumHeight(12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(m_text);
    layout->addWidget(m_animation);
}

void StartupProgressWindow::showStep(const QString &text)
{
    m_text->setText(text);
    m_animation->setRange(0, 0); // an endless busy animation
    // Sized and centred only when it comes up, so later steps leave it where the user has moved
    // it.
    if (!isVisible()) {
        show();
        adjustSize();
        centerOnScreen(this);
    }
    raise();
    paintNow(this);
    emit stepShown(text);
}

void StartupProgressWindow::finish()
{
    m_animation->setRange(0, 1);
    m_animation->setValue(0);
    hide();
}

QString StartupProgressWindow::stepText() const
{
    return m_text->text();
}

bool StartupProgressWindow::animationRunning() const
{
    return m_animation->maximum() == 0;
}

} // namespace kolvane::gui
