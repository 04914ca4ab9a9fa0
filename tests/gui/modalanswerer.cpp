#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>

namespace kolvane::test {

namespace {

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

ModalAnswerer::ModalAnswerer(QList<Step> steps) : m_steps(std::move(steps))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(10);
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_steps.isEmpty())
        return;
    // Modal while packing or emptying runs, but it asks nothing.
    if (modal->objectName() == QLatin1String("SystemMessageWindow"))
        return;
    const Step step = m_steps.takeFirst();
    captions << modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        texts << box->text();
    } else {
        QStringList labels;
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels << label->text();
        texts << labels.join(QLatin1Char('\n'));
    }
    if (!step.checkBox.isEmpty()) {
        for (QCheckBox *box : modal->findChildren<QCheckBox *>())
            if (plain(box->text()) == plain(step.checkBox))
                box->setChecked(true);
    }
    for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
        if (!qobject_cast<QCheckBox *>(button) && plain(button->text()) == plain(step.button)) {
            // Pressed from the event loop, after this poll has returned.
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    }
    // No such button: fail loudly rather than hang on the modal window.
    texts << QStringLiteral("<no button ") + step.button + QLatin1Char('>');
    modal->close();
}

} // namespace kolvane::test
