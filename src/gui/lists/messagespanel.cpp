/*
 * Builds a small read-only text box under a title bar, hidden until addMessage() is called. Each
 * message shows the panel again, even after the user has closed it, and earlier lines stay until
 * clear().
 */
#include "lists/messagespanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kolvane::gui {

MessagesPanel::MessagesPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MessagesPanel"));
    auto *bar = new QWidget(this);
    // A plain child widget does not paint its palette's background unless this is set, and the
    // navy would not show.
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0, 0, 128));
    barPalette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 0, 2, 0);
    barLayout->addWidget(new QLabel(QStringLiteral("       Messages"), bar), 1);
    auto *close = new QToolButton(bar);
    close->setText(QStringLiteral("x"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    barLayout->addWidget(close);
    m_box = new QPlainTextEdit(this);
    m_box->setReadOnly(true);
    m_box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
    // A few lines, scrolling: the list above keeps its room.
    const int line = m_box->fontMetrics().lineSpacing();
    // The borders and the document margin count on both sides. With a line of 16, a frame width of
    // 1 and a margin of 4 this is 10, so the box is between 2 * 16 + 10 = 42 and 5 * 16 + 10 = 90
    // high.
    const int frame = 2 * m_box->frameWidth() + int(2 * m_box->document()->documentMargin());
    m_box->setMinimumHeight(2 * line + frame);
    m_box->setMaximumHeight(5 * line + frame);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_box);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    hide();
}

void MessagesPanel::addMessage(const QString &text)
{
    m_box->appendPlainText(text);
    show();
}

void MessagesPanel::clear()
{
    // Only empties the box: a visible panel stays visible.
    m_box->clear();
}

QString MessagesPanel::text() const
{
    return m_box->toPlainText();
}

} // namespace kolvane::gui
