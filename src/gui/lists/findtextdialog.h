#pragma once

#include <QDialog>

class QLineEdit;

namespace kolvane::gui {

// FindTextDialog, "Find text".
class FindTextDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindTextDialog(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // The text is kept from the previous use and selected when the dialog opens.
    void prepare(const QString &previous);

private:
    QLineEdit *m_edit;
};

} // namespace kolvane::gui
