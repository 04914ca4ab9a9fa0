// The desktop program's entry: the application, the main window, the message loop.
#include "shell/kolvaneapplication.h"
#include "shell/mainwindow.h"
#include "version.h"

int main(int argc, char **argv)
{
    kolvane::gui::KolvaneApplication app(argc, argv);
    kolvane::gui::KolvaneApplication::setApplicationVersion(kolvane::versionString());

    kolvane::gui::MainWindow mainWindow;
    mainWindow.show();
    return app.exec();
}
