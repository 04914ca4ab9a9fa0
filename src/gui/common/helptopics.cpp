#include "helptopics.h"

#include "help/helppages.h"
#include "help/helpwindow.h"

#include <QApplication>
#include <QKeyEvent>

namespace kolvane::gui {

namespace {

// F1 anywhere in the program: the topic of the window that has the focus.
class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        // The key goes to the widget that has the focus: its window is the one asked about.
        auto *from = static_cast<QWidget *>(watched);
        // F1 inside the help window itself shows the contents.
        if (HelpWindow *help = HelpWindow::instance(); help && from->window() == help) {
            help->showContents();
            return true;
        }
        showHelpTopic(from, helpContextOf(from));
        return true;
    }
};

} // namespace

void showHelpTopic(QWidget *parent, int helpContext)
{
    HelpWindow::showPage(parent, helpPageOf(helpContext));
}

void showHelpContents(QWidget *parent)
{
    showHelpTopic(parent, helpcontext::kContents);
}

void installHelpKey()
{
    static HelpKeyFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new HelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace kolvane::gui
