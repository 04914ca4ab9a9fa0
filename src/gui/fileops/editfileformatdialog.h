#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kolvane::gui {

// "Edit File Format": one file-name format of at most 200 characters, without ";" (a ";" typed
// or pasted is removed with a message, and "&Ok" stays disabled until the next change).
class EditFileFormatDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditFileFormatDialog(QWidget *parent = nullptr);

    void setFormat(const QString &format);
    QString format() const;
    bool accepted() const { return m_accepted; }

    QLineEdit *formatEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed();
    bool validate();

    QLineEdit *m_edit;
    QLabel *m_explanation;
    QPushButton *m_ok;
    bool m_accepted = false;
};

} // namespace kolvane::gui
