#pragma once

#include "clicommand.h"

namespace kolvane::cli {

int runVolumes(CliContext &ctx);
int runShow(CliContext &ctx);

} // namespace kolvane::cli
