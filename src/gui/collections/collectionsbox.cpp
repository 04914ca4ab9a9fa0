#include "collections/collectionsbox.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace kolvane::gui {

CollectionsBox::CollectionsBox(QWidget *parent) : QComboBox(parent)
{
    setCurrentIndex(-1);
    // The closed box activates its entries on every arrow key, wheel turn and typed letter too:
    // those only choose.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_listClosed)
            return;
        m_listClosed = false;
        open(index);
    });
}

void CollectionsBox::showPopup()
{
    m_listClosed = false;
    QComboBox::showPopup();
}

void CollectionsBox::hidePopup()
{
    // An entry taken from the list is activated right after the list closes.
    m_listClosed = true;
    QComboBox::hidePopup();
}

void CollectionsBox::keyPressEvent(QKeyEvent *event)
{
    m_listClosed = false;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        if (currentIndex() >= 0)
            open(currentIndex());
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CollectionsBox::wheelEvent(QWheelEvent *event)
{
    m_listClosed = false;
    QComboBox::wheelEvent(event);
}

void CollectionsBox::open(int index)
{
    setCurrentIndex(-1);
    QMetaObject::invokeMethod(
        this, [this, index] { emit collectionChosen(index); }, Qt::QueuedConnection);
}

} // namespace kolvane::gui
