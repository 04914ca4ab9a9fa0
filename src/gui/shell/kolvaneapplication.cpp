#include "kolvaneapplication.h"

#include "common/messageboxes.h"
#include "common/themeicons.h"

#include <exception>

namespace kolvane::gui {

KolvaneApplication::KolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kolvane"));
    setApplicationDisplayName(QStringLiteral("Kolvane"));
    setOrganizationName(QStringLiteral("Kolvane"));
    // The desktop file's name: the desktop finds the program's icon and entry by it.
    setDesktopFileName(QStringLiteral("org.kolvane.Kolvane"));
    setWindowIcon(themeIcon(ThemeIcon::Kolvane));
}

bool KolvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showErrorBox(activeWindow(), QString::fromUtf8(e.what()));
    }
    // Reached only after a caught exception; the event then counts as unhandled.
    return false;
}

} // namespace kolvane::gui
