/*
 * Turns the KOLVANE_VERSION macro, a string literal, into a QString.
 */
#include "version.h"

namespace kolvane {

QString versionString()
{
    return QStringLiteral(KOLVANE_VERSION);
}

} // namespace kolvane
