#pragma once

#include <QDialog>

class QLabel;

namespace kolvane::gui {

// The system message window "System message": dialog-styled, stays on top, centred on
// the screen, one panel with a single line of text. Shown while a long database operation runs
// (structure changes, packing) and hidden when it ends.
class SystemMessageWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SystemMessageWindow(QWidget *parent = nullptr);

    // Shows the window with the text, painted at once.
    void showText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};

} // namespace kolvane::gui
