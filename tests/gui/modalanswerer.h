#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace kolvane::test {

// Answers modal windows as they come up, one step per window: optionally checks a box, then
// presses the button with the given text (accelerator "&" ignored). Records each window's
// caption and text, so a test sees exactly which boxes appeared and in which order.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Step {
        QString button;
        QString checkBox; // empty: leave the boxes as they are
    };
    explicit ModalAnswerer(QList<Step> steps);

    QStringList captions;
    QStringList texts;
    int remaining() const { return int(m_steps.size()); }

private:
    void poll();

    QList<Step> m_steps;
    QTimer m_timer;
};

} // namespace kolvane::test
