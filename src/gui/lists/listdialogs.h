#pragma once

#include "lists/listcolumns.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kolvane::gui {

// TFViewFields, "Set visible fields": one check box per choosable column, "Use as default".
class TFViewFields : public QDialog
{
    Q_OBJECT
public:
    TFViewFields(const QList<TListViewColumn> &columns, QWidget *parent = nullptr);

    // After "&Close": the visibility of every listed column (section index, visible).
    QList<QPair<int, bool>> choices() const;
    bool useAsDefault() const;
    QList<QCheckBox *> columnBoxes() const { return m_boxes; }
    QCheckBox *useAsDefaultBox() const { return m_default; }

private:
    QList<QCheckBox *> m_boxes;
    QList<int> m_sections;
    QCheckBox *m_default;
};

// TFFindText, "Find text".
class TFFindText : public QDialog
{
    Q_OBJECT
public:
    explicit TFFindText(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // The text is kept from the previous use and selected when the dialog opens.
    void prepare(const QString &previous);

private:
    QLineEdit *m_edit;
};

} // namespace kolvane::gui
