#pragma once

#include "columns/listcolumns.h"

#include <QDialog>

class QCheckBox;

namespace kolvane::gui {

// VisibleFieldsDialog, "Set visible fields": one check box per choosable column, "Use as default".
class VisibleFieldsDialog : public QDialog
{
    Q_OBJECT
public:
    VisibleFieldsDialog(const QList<ListColumn> &columns, QWidget *parent = nullptr);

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

} // namespace kolvane::gui
