/*
 * Returns one fixed text saying that a change of the field size must wait.
 */
#include "archiveruns.h"

namespace kolvane::gui {

QString archiveRunActiveText()
{
    return QStringLiteral("Files are being added, re-read or organized. The field size can be changed when that has "
                          "finished.");
}

} // namespace kolvane::gui
