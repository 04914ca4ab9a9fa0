/*
 * Paints the backdrop of the child windows' area, lays those windows out in rows or columns, and
 * keeps them from shrinking below what their content needs. The logo's place is worked out from
 * the viewport at each paint, and the name's place from the logo's, so neither is stored. Both
 * tiling commands share one function that splits the viewport among the visible windows. The
 * minimum size is kept by a helper object attached to a child window, which follows that window's
 * events.
 */
#include "mdiclientarea.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>

namespace kolvane::gui {

namespace {

constexpr int kLogoSize = 180;
constexpr int kNameWidth = 240;
constexpr int kNameHeight = 48;

void drawLogo(QPainter &p, const QRect &r, const QPalette &palette)
{
    // A record seen from above: dark disc, grooves, a coloured label.
    const QColor disc = palette.color(QPalette::Dark).darker(160);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    QColor groove = palette.color(QPalette::Mid);
    groove.setAlpha(90);
    p.setPen(QPen(groove, 1));
    // With the 180-pixel logo the insets run 10, 17, 24 and so on up to 52, which makes seven
    // grooves. The limit of 90 - 34 = 56 keeps them clear of the label, whose radius is 30.
    for (int inset = 10; inset < r.width() / 2 - 34; inset += 7)
        p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
    const QRect label = r.adjusted(r.width() / 2 - 30, r.height() / 2 - 30, -(r.width() / 2 - 30),
                                   -(r.height() / 2 - 30));
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Highlight));
    p.drawEllipse(label);
    p.setBrush(disc);
    p.drawEllipse(QRect(0, 0, 8, 8).translated(r.center() - QPoint(4, 4)));
}

// Keeps a child window at least as large as its content's minimum.
class ContentMinimum : public QObject
{
public:
    // The window is also the parent, so the helper is deleted together with it and needs no other
    // owner.
    explicit ContentMinimum(QMdiSubWindow *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Show:
            case QEvent::WindowStateChange:
                // After the window has handled it: its layout then knows the new minimum.
                QMetaObject::invokeMethod(this, &ContentMinimum::apply, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const bool normal = !m_window->isMinimized() && !m_window->isMaximized() && !m_window->isShaded();
        // A window that is not in its normal state gets no minimum, since a content-sized one
        // would keep a minimised or shaded window from shrinking to its title bar.
        const QSize minimum = normal ? m_window->minimumSizeHint() : QSize(0, 0);
        if (m_window->minimumSize() != minimum)
            m_window->setMinimumSize(minimum);
        if (!normal)
            return;
        // Only the side that is too short grows: 150 x 400 against a minimum of 200 x 120 becomes
        // 200 x 400.
        if (m_window->width() < minimum.width() || m_window->height() < minimum.height())
            m_window->resize(m_window->size().expandedTo(minimum));
    }

    QMdiSubWindow *m_window;
};

} // namespace

void MdiClientArea::keepContentShown(QMdiSubWindow *window)
{
    if (window)
        new ContentMinimum(window);
}

MdiClientArea::MdiClientArea(QWidget *parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("MdiClientArea"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackground(palette().color(QPalette::Mid));
}

QRect MdiClientArea::logoRect() const
{
    QRect r(0, 0, kLogoSize, kLogoSize);
    r.moveCenter(viewport()->rect().center());
    return r;
}

QRect MdiClientArea::nameRect() const
{
    const QRect logo = logoRect();
    QRect r(0, 0, kNameWidth, kNameHeight);
    r.moveCenter(QPoint(logo.center().x() - 20, 0));
    // bottom() is the last row inside the logo, so + 1 gives the first row below it and - 5 moves
    // the name up over the logo's last five rows.
    r.moveTop(logo.bottom() + 1 - 5);
    return r;
}

void MdiClientArea::paintEvent(QPaintEvent *event)
{
    QMdiArea::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    drawLogo(p, logoRect(), palette());
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 2.2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::Light));
    p.drawText(nameRect(), Qt::AlignCenter, QStringLiteral("Kolvane"));
}

void MdiClientArea::tileHorizontally()
{
    // The orientation is the direction in which the windows follow one another, hence vertical for
    // rows that span the width.
    tile(Qt::Vertical);
}

void MdiClientArea::tileVertically()
{
    tile(Qt::Horizontal);
}

void MdiClientArea::tile(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    if (windows.isEmpty())
        return;
    const QRect area = viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        if (orientation == Qt::Vertical) {
            // Multiplying before dividing spreads the remainder: 100 pixels over 3 windows give
            // the edges 0, 33, 66 and 100, so heights of 33, 33 and 34 without a gap.
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            w->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            w->setGeometry(left, 0, right - left, area.height());
        }
    }
}

} // namespace kolvane::gui
