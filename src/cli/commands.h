#pragma once

#include "clicommand.h"

#include <span>

namespace kolvane::cli {

// The commands, each defined beside its run function in its cmd_*.cpp.
extern const CliCommand volumesCommand;
extern const CliCommand addCommand;
extern const CliCommand showCommand;
extern const CliCommand searchCommand;
extern const CliCommand infoCommand;
extern const CliCommand tagCommand;
extern const CliCommand rereadCommand;
extern const CliCommand renameCommand;
extern const CliCommand organizeCommand;
extern const CliCommand undoCommand;
extern const CliCommand collectionsCommand;
extern const CliCommand collectionCommand;
extern const CliCommand playlistCommand;
extern const CliCommand deleteCommand;
extern const CliCommand checkCommand;
extern const CliCommand duplicatesCommand;
extern const CliCommand summaryCommand;
extern const CliCommand exportCommand;
extern const CliCommand packCommand;

// Every command, in the order kolvane-cli --help lists them.
std::span<const CliCommand *const> allCommands();
// The command of that name; nullptr when there is none.
const CliCommand *findCommand(const QString &name);
// kolvane-cli --help.
QString programHelp();

} // namespace kolvane::cli
