#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kolvane::test {

// Acts on modal windows as they come up, one step per window: each step gets the window and
// does what a user would (fill a field, press a button). Steps run from the event loop.
class ScriptedModals
{
public:
    using Step = std::function<void(QWidget *modal)>;
    explicit ScriptedModals(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // The system message window is modal while packing or emptying runs: it says what
            // goes on and asks nothing.
            if (modal && modal->objectName() == QLatin1String("SystemMessageWindow"))
                return;
            if (!modal || !modal->isVisible()) {
                m_last = nullptr;
                return;
            }
            if (modal == m_last || m_steps.isEmpty())
                return;
            m_last = modal;
            titles << modal->windowTitle();
            const Step step = m_steps.takeFirst();
            step(modal);
        });
        m_timer.start(10);
    }
    // A step that presses the button with that text ("&" ignored), also recording a message
    // box's text.
    static Step press(const QString &button, QStringList *texts = nullptr)
    {
        return [button, texts](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal); box && texts)
                *texts << box->text();
            for (QAbstractButton *b : modal->findChildren<QAbstractButton *>()) {
                if (b->text().remove(QLatin1Char('&')) == QString(button).remove(QLatin1Char('&'))) {
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                    return;
                }
            }
            modal->close();
        };
    }
    int remaining() const { return int(m_steps.size()); }
    QStringList titles;

private:
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

} // namespace kolvane::test
