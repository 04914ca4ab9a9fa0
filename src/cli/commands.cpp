/*
 * Holds the one table of commands, which serves both lookup by name and the text of the general
 * help. main calls findCommand for the word on the command line and programHelp when help is asked
 * for or no command is given.
 */
#include "commands.h"

namespace kolvane::cli {

namespace {

// A command declared in commands.h can be run and is listed only once its address is here. The
// order is the order of the help.
const CliCommand *const kCommands[] = {
    &volumesCommand,     &addCommand,        &showCommand,     &searchCommand,   &infoCommand,
    &tagCommand,         &rereadCommand,     &renameCommand,   &organizeCommand, &undoCommand,
    &collectionsCommand, &collectionCommand, &playlistCommand, &deleteCommand,   &checkCommand,
    &duplicatesCommand,  &summaryCommand,    &exportCommand,   &packCommand,
};

} // namespace

std::span<const CliCommand *const> allCommands()
{
    // The span refers to a static array, so callers may keep it for the whole run.
    return kCommands;
}

const CliCommand *findCommand(const QString &name)
{
    // The comparison is exact, case included: "Tag" finds nothing.
    for (const CliCommand *c : kCommands) {
        if (name == QLatin1String(c->name))
            return c;
    }
    return nullptr;
}

QString programHelp()
{
    QString text = QStringLiteral("Usage: kolvane-cli [--archive PATH] COMMAND [ARGS...]\n"
                                  "       kolvane-cli --help | --version\n"
                                  "       kolvane-cli COMMAND --help\n\n"
                                  "Global options:\n"
                                  "  --archive PATH  use the archive at PATH instead of the default one\n"
                                  "  --help          show this help\n"
                                  "  --version       show the version\n\n"
                                  "Commands:\n");
    // Only the first line of a synopsis is indented here; one that runs over several lines, as
    // that of tag does, brings its own indentation for the rest.
    for (const CliCommand *c : kCommands)
        text += QStringLiteral("  %1\n").arg(QString::fromUtf8(c->synopsis));
    return text;
}

} // namespace kolvane::cli
