// The desktop program's entry: the application, the main window, the message loop.
#include "shell/kolvaneapplication.h"
#include "shell/tfmain.h"
#include "version.h"

int main(int argc, char **argv)
{
    kolvane::gui::KolvaneApplication app(argc, argv);
    kolvane::gui::KolvaneApplication::setApplicationVersion(kolvane::versionString());

    kolvane::gui::TFMain mainWindow;
    mainWindow.show();
    return app.exec();
}
