#pragma once

#include <QComboBox>

namespace kolvane::gui {

// The main window's collections box: a drop-down list of the collections' names. An entry taken
// from the open list (a click or Return) or Return on the closed box with an entry chosen opens
// that collection; moving through the entries with the arrow keys, the wheel or typed letters
// only chooses. The box shows no choice again once a collection opens. The opening comes after
// the key that asked for it has been handled, so that the window it opens never receives that
// key (Return would play there).
class CollectionsBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CollectionsBox(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    // The collection of the entry at `index` is to be opened.
    void collectionChosen(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void open(int index);

    // The open list has just closed: an activation now is an entry taken from it.
    bool m_listClosed = false;
};

} // namespace kolvane::gui
