#pragma once

#include <QString>

namespace kolvane::gui {

// The message shown when a change of the archive's structure has to wait for a run that adds,
// re-reads or organizes (RunRegistry::anyRunning()).
QString archiveRunActiveText();

} // namespace kolvane::gui
