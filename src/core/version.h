#pragma once

#include <QString>

namespace kolvane {

// The program's version, as the build system states it.
QString versionString();

} // namespace kolvane
