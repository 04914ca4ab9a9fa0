#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace kolvane::gui {

// "Set new fieldsize": the field's caption (read-only) and its new width, 1 to 200 characters.
class FieldSizeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FieldSizeDialog(QWidget *parent = nullptr);

    // Shows the dialog for a field with its current width; true when closed with "&Ok".
    bool run(const QString &caption, int width);
    int width() const;

    QSpinBox *widthEdit() const { return m_width; }

private:
    QLineEdit *m_field;
    QSpinBox *m_width;
};

} // namespace kolvane::gui
