/*
 * Wraps Qt's event delivery so that a std::exception thrown by a handler ends in an error box
 * instead of unwinding through the event loop.
 */
#include "kolvaneapplication.h"

#include "common/messageboxes.h"

#include <exception>

namespace kolvane::gui {

KolvaneApplication::KolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kolvane"));
    setApplicationDisplayName(QStringLiteral("Kolvane"));
    setOrganizationName(QStringLiteral("Kolvane"));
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
