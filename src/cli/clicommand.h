#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <span>

class QJsonValue;

namespace kolvane::cli {

// Whether an option's value may be empty ("--format ''"); refused, an empty value would silently
// stand for the default.
enum class EmptyValue { Refused, Allowed };

// One option of a command: a switch ("--json"), or an option with a value ("--formats mp3,ogg",
// "--formats=mp3,ogg") that may take several words ("--where FIELD CONDITION VALUE").
struct CliOption {
    const char *name;              // "--formats"
    const char *needs = nullptr;   // what its value is, for "--formats needs ..."; nullptr: a switch
    int words = 1;                 // how many words the value takes
    const char *choices = nullptr; // the values it takes, space-separated, for completion
    EmptyValue empty = EmptyValue::Refused;
};

// An option as given, or a plain argument (empty option, its text the only value).
struct CliArgument {
    QString option;
    QStringList values;
};

struct CliCommand;

// Whether a word that starts with "--" but is none of the command's options may be a plain
// argument: search takes "Comment Contains --live" as its three words.
enum class OptionLikeWords { Refused, TakenAfterAnArgument };

// What every command receives: the global options and its own arguments, parsed.
struct CliContext {
    QString archivePath; // --archive PATH, empty for the default archive
    const CliCommand *command = nullptr;
    QList<CliArgument> given; // options and plain arguments in the order given
    QStringList args;         // the plain arguments alone, in order
    FILE *out = stdout;
    FILE *err = stderr;

    bool has(const char *option) const;
    // The value of the option given last; empty when it was not given.
    QString value(const char *option) const;
};

// One command of kolvane-cli. `run` returns the process exit code.
struct CliCommand {
    const char *name;
    const char *synopsis; // its lines in kolvane-cli --help
    std::span<const CliOption> options;
    QString (*help)(); // COMMAND --help: the usage lines, a blank line, what it does and its options
    int (*run)(CliContext &ctx);
    int maxArguments = -1; // plain arguments it takes at most; -1: any number
    OptionLikeWords optionLikeWords = OptionLikeWords::Refused;
};

// The options every command takes besides its own.
std::span<const CliOption> globalOptions();

enum class ParseOutcome { Run, Help, Refused };

// Parses a command's arguments (global options included) into ctx; a refusal is printed on
// ctx.err in the words of usageError().
ParseOutcome parseArguments(const CliCommand &command, const QStringList &args, CliContext &ctx);

// Refuses the command's arguments: "kolvane-cli COMMAND: MESSAGE" and the command's usage lines on
// ctx.err. Returns the exit status of a usage error, 2.
int usageError(CliContext &ctx, const QString &message);

// Prints a text as UTF-8.
inline void print(FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
}

// Prints a JSON document (an object or an array), indented, on ctx.out.
void printJson(CliContext &ctx, const QJsonValue &value);

} // namespace kolvane::cli
