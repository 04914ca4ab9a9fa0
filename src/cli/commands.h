/*
 * Declares the entry points of the commands, which main.cpp puts in its command table. main picks
 * the one whose name was typed, passes it the parsed context and returns its int as the exit
 * status.
 */
#pragma once

#include "clicommand.h"

namespace kolvane::cli {

int runVolumes(CliContext &ctx);
int runAdd(CliContext &ctx);
int runShow(CliContext &ctx);
int runSearch(CliContext &ctx);
int runInfo(CliContext &ctx);
int runTag(CliContext &ctx);
int runReread(CliContext &ctx);
int runRename(CliContext &ctx);
int runOrganize(CliContext &ctx);
int runUndo(CliContext &ctx);
int runCollections(CliContext &ctx);
int runCollection(CliContext &ctx);
int runPlaylist(CliContext &ctx);
int runDelete(CliContext &ctx);
int runCheck(CliContext &ctx);
int runDuplicates(CliContext &ctx);
int runSummary(CliContext &ctx);
int runExport(CliContext &ctx);
int runPack(CliContext &ctx);

} // namespace kolvane::cli
