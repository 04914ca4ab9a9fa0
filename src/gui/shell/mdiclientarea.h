#pragma once

#include <QMdiArea>

namespace kolvane::gui {

// The client area of the main frame: the child windows over the program's logo, which stays
// centred whenever the frame is resized, with the program's name centred under it, 20 pixels
// left of the centre line and overlapping the logo's bottom edge by 5 pixels.
class MdiClientArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit MdiClientArea(QWidget *parent = nullptr);

    // Arrange the child windows: one above another, each as wide as the area (horizontally),
    // or side by side, each as high as the area (vertically). Minimised windows stay as they are.
    void tileHorizontally();
    void tileVertically();

    // A child window never becomes smaller than its content needs (its layout's minimum): resizing
    // and tiling stop there, and the window grows when its content needs more (another form, a
    // panel shown). Minimised and maximised windows are left to the area. Called once per window.
    void keepContentShown(QMdiSubWindow *window);

    // Where the logo and the name are drawn in the current size (for the tests).
    QRect logoRect() const;
    QRect nameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tile(Qt::Orientation orientation);
};

} // namespace kolvane::gui
