#pragma once

#include <QApplication>

namespace kolvane::gui {

// The application object of the desktop program: any error that escapes a command reaches the
// default error display, a message box with the error's text, and the program goes on.
class KolvaneApplication : public QApplication
{
    Q_OBJECT
public:
    KolvaneApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kolvane::gui
