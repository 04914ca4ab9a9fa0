#pragma once

#include "clicommand.h"

namespace kolvane::cli {

int runVolumes(CliContext &ctx);

} // namespace kolvane::cli
