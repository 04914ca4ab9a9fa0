/*
 * Turns the words of a command line into a CliContext and gives commands a common way to report
 * usage errors and print JSON. parseArguments walks the words once and looks each option up in the
 * command's own table, then in the global one. Options and plain words go to ctx.given in order,
 * plain words also to ctx.args, and commands read them back through has() and value(). The
 * --archive option goes to ctx.archivePath alone, so has() does not find it.
 */
#include "clicommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace kolvane::cli {

namespace {

constexpr CliOption kGlobalOptions[] = {
    {"--archive", "a path"},
};

// Names must match in full, so "--form" does not find "--formats". The pointer returned points
// into the table behind the span.
const CliOption *findOption(std::span<const CliOption> options, const QString &name)
{
    for (const CliOption &o : options) {
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

} // namespace

// Plain words are stored with an empty option, so a "--json" given after "--" does not count as
// the switch.
bool CliContext::has(const char *option) const
{
    for (const CliArgument &a : given) {
        if (a.option == QLatin1String(option))
            return true;
    }
    return false;
}

// Searches from the end, so the last of several wins. Several words are joined with blanks, which
// loses their borders; a command that needs them apart reads given.
QString CliContext::value(const char *option) const
{
    for (qsizetype i = given.size() - 1; i >= 0; --i) {
        if (given.at(i).option == QLatin1String(option))
            return given.at(i).values.join(u' ');
    }
    return QString();
}

std::span<const CliOption> globalOptions()
{
    return kGlobalOptions;
}

ParseOutcome parseArguments(const CliCommand &command, const QStringList &args, CliContext &ctx)
{
    // Set before anything can be refused, because usageError takes the command's name and usage
    // lines from it.
    ctx.command = &command;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A single dash does not make an option: "-x" is a plain word, and only "-h" is special,
        // until "--" has been seen.
        if (optionsEnd || !a.startsWith(QLatin1String("--"))) {
            if (a == QLatin1String("-h") && !optionsEnd)
                return ParseOutcome::Help;
            ctx.given.append({QString(), {a}});
            ctx.args.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (a == QLatin1String("--help"))
            return ParseOutcome::Help;
        // Split at the first "=", so "--formats=a=b" has the value "a=b".
        const qsizetype equals = a.indexOf(u'=');
        const QString name = equals < 0 ? a : a.left(equals);
        const CliOption *option = findOption(command.options, name);
        if (!option)
            option = findOption(globalOptions(), name);
        // With a plain word before it, "--live" is kept whole as an argument; as the first word it
        // is refused below.
        if (!option && command.optionLikeWords == OptionLikeWords::TakenAfterAnArgument && !ctx.args.isEmpty()) {
            ctx.given.append({QString(), {a}});
            ctx.args.append(a);
            continue;
        }
        if (!option) {
            usageError(ctx, QStringLiteral("unknown option \"%1\"").arg(a));
            return ParseOutcome::Refused;
        }
        CliArgument given{name, {}};
        if (!option->needs) {
            if (equals >= 0) {
                usageError(ctx, QStringLiteral("%1 takes no value").arg(name));
                return ParseOutcome::Refused;
            }
        } else if (equals >= 0 && option->words == 1) {
            // An option of several words cannot use the "=" form: it gets no values here and is
            // refused below. Separate words are taken unseen, even ones starting with "--", if
            // enough are left: at i = 0 with 3 words in args, an option needing 2 takes words 1
            // and 2, one needing 3 takes none.
            given.values.append(a.mid(equals + 1));
        } else if (equals < 0 && i + option->words < args.size()) {
            given.values = args.mid(i + 1, option->words);
            i += option->words;
        }
        // The count is compared first, so first() is not reached when the value is missing. Only
        // the first word is tested for being empty.
        if (option->needs
            && (given.values.size() != option->words
                || (option->empty == EmptyValue::Refused && given.values.first().isEmpty()))) {
            usageError(ctx, QStringLiteral("%1 needs %2").arg(name, QLatin1String(option->needs)));
            return ParseOutcome::Refused;
        }
        if (name == QLatin1String("--archive")) {
            ctx.archivePath = given.values.first();
            continue;
        }
        ctx.given.append(given);
    }
    // Checked after the loop, so a --help further on still wins over a surplus word. With a limit
    // of 0, the first plain word is the one named.
    if (command.maxArguments >= 0 && ctx.args.size() > command.maxArguments) {
        usageError(ctx, QStringLiteral("unexpected argument \"%1\"").arg(ctx.args.at(command.maxArguments)));
        return ParseOutcome::Refused;
    }
    return ParseOutcome::Run;
}

int usageError(CliContext &ctx, const QString &message)
{
    QString usage;
    QString name = QStringLiteral("kolvane-cli");
    if (ctx.command) {
        name += u' ' + QLatin1String(ctx.command->name);
        const QString help = ctx.command->help();
        // The usage lines end at the first blank line; blank + 1 keeps the line break that closes
        // the last of them. Help without a blank line is printed whole.
        const qsizetype blank = help.indexOf(QLatin1String("\n\n"));
        usage = blank < 0 ? help : help.left(blank + 1);
    }
    print(ctx.err, QStringLiteral("%1: %2\n").arg(name, message) + usage);
    return 2;
}

void printJson(CliContext &ctx, const QJsonValue &value)
{
    // The value must be an array or an object: toObject() turns any other kind into an empty
    // object.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    print(ctx.out, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

} // namespace kolvane::cli
