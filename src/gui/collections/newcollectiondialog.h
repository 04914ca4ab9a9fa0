#pragma once

#include "collections/collectionstore.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kolvane::gui {

// "New collection" / "Collection properties": the collection's name and whether its columns
// sort. Created once and reused: the box keeps the state it was last closed with.
class NewCollectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewCollectionDialog(QWidget *parent = nullptr);

    // "New collection": the name "My Collection" preset, the box as last left. Returns whether
    // "&Ok" was pressed; the name is taken as typed ("&Ok" is disabled while it is empty or
    // blanks only; at most 100 characters can be typed).
    bool askNew(QString &name, CollectionKind &kind);
    // "Collection properties": the current name and kind preset.
    bool askProperties(QString &name, CollectionKind &kind);

    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *okButton() const { return m_ok; }

    // Closes with "&Ok" only while the name is one a collection may have.
    void accept() override;
    QCheckBox *sortableBox() const { return m_sortable; }

private:
    bool run(const QString &caption, QString &name, CollectionKind &kind);

    QLineEdit *m_name;
    QCheckBox *m_sortable;
    QPushButton *m_ok;
};

} // namespace kolvane::gui
