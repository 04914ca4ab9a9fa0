#pragma once

#include "settings/confirmation.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kolvane::gui {

// The confirmation dialog "Confirm": a word-wrapped message, the box "Don't show this message
// anymore", and "&Ok" (default), "&Cancel", "&Help". Created once and reused.
class ConfirmDialog : public QDialog, public ConfirmationAsker
{
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget *parent = nullptr);

    // Clears the result and the box, shows the message, enables "&Help" only for a help
    // context of 0 or more, and runs modally. "&Ok" gives ok; "&Cancel" and closing do not.
    // "&Help" opens the help topic and leaves the dialog open.
    ConfirmationAnswer askConfirmation(const QString &message, int helpContext) override;

    QCheckBox *dontShowBox() const { return m_dontShow; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *helpButton() const { return m_help; }

private:
    QLabel *m_message;
    QCheckBox *m_dontShow;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_help;
    int m_helpContext = -1;
};

} // namespace kolvane::gui
