#pragma once

#include "lists/listrow.h"

#include <QFrame>
#include <QList>
#include <QPair>

#include <optional>

class QLabel;

namespace kolvane::gui {

// Caption/value pairs of the technical panel for a row, in the order shown; empty for a
// format that has no panel.
QList<QPair<QString, QString>> techPanelValues(const ListRow &row);

// Seconds rounded to the nearest whole number, a half to the even neighbour.
qint64 roundedSeconds(double seconds);

// The technical panel: the stream details of the selected file below a list, one sub-panel per format.
class TechPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TechPanel(QWidget *parent = nullptr);

    // showTechnicalPanel: fills and shows the sub-panel of the row's format, or hides the
    // container (no row, a group node, toggle up, a format without a sub-panel).
    void showTechnicalPanel(const std::optional<ListRow> &row, bool toggleDown);

    // The visible sub-panel's format (2, 5, 11, 13) or 0 when none.
    int visibleFormat() const { return m_visibleFormat; }
    // The value shown beside a caption in the visible sub-panel.
    QString valueOf(const QString &caption) const;

signals:
    void hideRequested();

private:
    struct SubPanel {
        int format = 0;
        int height = 0;
        QFrame *frame = nullptr;
        QList<QPair<QLabel *, QLabel *>> labels;
    };
    SubPanel makeSubPanel(int format, int height, const QStringList &captions);

    QList<SubPanel> m_panels;
    int m_visibleFormat = 0;
};

} // namespace kolvane::gui
