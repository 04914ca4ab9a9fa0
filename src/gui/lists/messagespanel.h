#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace kolvane::gui {

// The messages panel of a list window: a box (white text on black) under a navy bar
// "       Messages" with a close button, hidden until a message arrives.
class MessagesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MessagesPanel(QWidget *parent = nullptr);
    // Appends a line and shows the panel.
    void addMessage(const QString &text);
    void clear();
    QString text() const;

private:
    QPlainTextEdit *m_box;
};

} // namespace kolvane::gui
