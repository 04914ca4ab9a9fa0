// The command definitions of kolvane-cli: the parser every command goes through, and the manual
// page, the bash completion and each command's --help checked against the options defined.
#include "clicommand.h"
#include "commands.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kolvane::cli;

namespace {

// One option of each shape the parser must tell apart: a plain flag, a one-word value, a value
// that may be empty, and a value of three words. The second field is the wording a refusal uses,
// as in "--formats needs a list of formats".
constexpr CliOption kOptions[] = {
    {"--json"},
    {"--formats", "a list of formats"},
    {"--text", "a text", 1, nullptr, EmptyValue::Allowed},
    {"--where", "FIELD CONDITION VALUE", 3},
};

// A refusal repeats just the usage line of this text. "What it does." is there so that a parser
// printing the whole help would fail the exact comparison below.
QString fixtureHelp()
{
    return QStringLiteral("Usage: kolvane-cli fixture [--json] ARG\n\nWhat it does.\n");
}

// Fills the command's run slot; parse() stops after the arguments are read, so nothing here calls
// it.
int runNothing(CliContext &)
{
    return 0;
}

// The closing 2 is the number of plain arguments accepted: with "a b c" the parser refuses "c".
const CliCommand kFixture{"fixture", "fixture", kOptions, fixtureHelp, runNothing, 2};

// A parse with the error output captured.
struct Parsed {
    ParseOutcome outcome;
    CliContext ctx;
    QString err;
};

// Runs the parser alone, without starting the program, and hands back the outcome, the filled
// context and the text written to its error stream. The fixture command is the default; a test of
// a real command's rules passes that command instead.
Parsed parse(const QStringList &args, const CliCommand &command = kFixture)
{
    Parsed p;
    char *buffer = nullptr;
    size_t size = 0;
    // The memory stream allocates the buffer itself and sets buffer and size when it is flushed or
    // closed, so neither may be read before the fclose below.
    FILE *err = open_memstream(&buffer, &size);
    p.ctx.err = err;
    p.outcome = parseArguments(command, args, p.ctx);
    std::fclose(err);
    p.err = QString::fromUtf8(buffer, qsizetype(size));
    // The stream's buffer belongs to the caller. It is freed after fromUtf8 has copied the text
    // out.
    std::free(buffer);
    // The context is returned and outlives the stream, so it must not keep a pointer to the closed
    // FILE.
    p.ctx.err = stderr;
    return p;
}

// A file that cannot be opened gives an empty string, which the caller's ASSERT_FALSE(isEmpty())
// turns into a failure.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(CliParser, TakesOptionsValuesAndArguments)
{
    // Mixes both ways of giving a value, "--formats=mp3,ogg" in one word and "--where" with three
    // words after it, with plain arguments at both ends. After "--" options end, so "--b" is an
    // argument.
    const Parsed p = parse({QStringLiteral("a"), QStringLiteral("--formats=mp3,ogg"), QStringLiteral("--json"),
                            QStringLiteral("--where"), QStringLiteral("Artist"), QStringLiteral("Contains"),
                            QStringLiteral("--json"), QStringLiteral("--archive"), QStringLiteral("/x/k.db"),
                            QStringLiteral("--text"), QString(), QStringLiteral("--"), QStringLiteral("--b")});
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err.toStdString();
    EXPECT_TRUE(p.err.isEmpty());
    // The "--" itself is dropped and is not counted as an argument.
    EXPECT_EQ(p.ctx.args, (QStringList{QStringLiteral("a"), QStringLiteral("--b")}));
    EXPECT_EQ(p.ctx.archivePath, QStringLiteral("/x/k.db"));
    EXPECT_TRUE(p.ctx.has("--json"));
    EXPECT_EQ(p.ctx.value("--formats"), QStringLiteral("mp3,ogg"));
    // Its value is the empty string, so has() is what tells "given but empty" from "not given".
    EXPECT_TRUE(p.ctx.has("--text"));
    // The words of a value are taken as they are, even one that looks like an option.
    ASSERT_EQ(p.ctx.given.size(), 6);
    // The list keeps arguments and the command's options in the order they came: a, --formats,
    // --json, --where, --text, --b. That makes six entries with --where at index 3; --archive went
    // to archivePath instead.
    EXPECT_EQ(p.ctx.given.at(3).option, QStringLiteral("--where"));
    EXPECT_EQ(p.ctx.given.at(3).values,
              (QStringList{QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("--json")}));
    EXPECT_FALSE(p.ctx.has("--archive")); // a global option, not the command's
}

TEST(CliParser, RefusesBadArgumentsInOneWording)
{
    // Each row is one command line for the fixture. "--js" shows that a shortened option is not
    // completed to "--json", and "a -h" that help is answered after an argument too. A value that
    // is missing, empty after "=" or an empty word gets the same message.
    const struct {
        QStringList args;
        ParseOutcome outcome;
        const char *message; // the line before the usage lines
    } cases[] = {
        {{QStringLiteral("--help")}, ParseOutcome::Help, ""},
        {{QStringLiteral("a"), QStringLiteral("-h")}, ParseOutcome::Help, ""},
        {{QStringLiteral("--bogus")}, ParseOutcome::Refused, "unknown option \"--bogus\""},
        {{QStringLiteral("--js")}, ParseOutcome::Refused, "unknown option \"--js\""},
        {{QStringLiteral("--json=1")}, ParseOutcome::Refused, "--json takes no value"},
        {{QStringLiteral("--formats")}, ParseOutcome::Refused, "--formats needs a list of formats"},
        {{QStringLiteral("--formats=")}, ParseOutcome::Refused, "--formats needs a list of formats"},
        {{QStringLiteral("--formats"), QString()}, ParseOutcome::Refused, "--formats needs a list of formats"},
        {{QStringLiteral("--archive=")}, ParseOutcome::Refused, "--archive needs a path"},
        {{QStringLiteral("--archive")}, ParseOutcome::Refused, "--archive needs a path"},
        {{QStringLiteral("--where"), QStringLiteral("Artist"), QStringLiteral("Contains")},
         ParseOutcome::Refused,
         "--where needs FIELD CONDITION VALUE"},
        {{QStringLiteral("--where=Artist")}, ParseOutcome::Refused, "--where needs FIELD CONDITION VALUE"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         ParseOutcome::Refused,
         "unexpected argument \"c\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, c.outcome);
        // A refusal is compared as a whole, message and usage line, so extra output fails as well.
        // A request for help must leave the error stream empty, as it is no error.
        if (c.outcome == ParseOutcome::Refused)
            EXPECT_EQ(p.err, QStringLiteral("kolvane-cli fixture: %1\nUsage: kolvane-cli fixture [--json] ARG\n")
                                 .arg(QLatin1String(c.message)));
        else
            EXPECT_TRUE(p.err.isEmpty()) << p.err.toStdString();
    }
}

// A search value may start with "--" once the field is given; the search options stay options.
TEST(CliParser, ASearchValueMayLookLikeAnOption)
{
    // "--live" is no option of search and follows the field, so it becomes the third argument.
    // "--json" comes later still but is one the command defines, so it stays an option.
    Parsed p = parse({QStringLiteral("Comment"), QStringLiteral("Contains"), QStringLiteral("--live"),
                      QStringLiteral("--json")},
                     searchCommand);
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err.toStdString();
    EXPECT_EQ(p.ctx.args,
              (QStringList{QStringLiteral("Comment"), QStringLiteral("Contains"), QStringLiteral("--live")}));
    EXPECT_TRUE(p.ctx.has("--json"));
    // With "--live" first there is no field yet, and the same word is refused as an unknown
    // option.
    p = parse({QStringLiteral("--live"), QStringLiteral("Comment")}, searchCommand);
    EXPECT_EQ(p.outcome, ParseOutcome::Refused);
    EXPECT_TRUE(p.err.startsWith(QStringLiteral("kolvane-cli search: unknown option \"--live\"\n")))
        << p.err.toStdString();
    // Other commands refuse it wherever it stands.
    EXPECT_EQ(parse({QStringLiteral("a"), QStringLiteral("--live")}).outcome, ParseOutcome::Refused);
}

// Every option a command defines is in its --help, in its entry of the manual page and in its
// branch of the bash completion; every command has its entry and its help.
TEST(CliDefinitions, ManualPageCompletionAndHelpNameEveryOption)
{
    // KOLVANE_DATA_DIR must be defined by the build as a string literal, since it is joined here
    // with the file name next to it.
    const QString man = readText(QStringLiteral(KOLVANE_DATA_DIR "/kolvane-cli.1"));
    const QString completion = readText(QStringLiteral(KOLVANE_DATA_DIR "/kolvane-cli.bash-completion"));
    ASSERT_FALSE(man.isEmpty());
    ASSERT_FALSE(completion.isEmpty());

    // The manual page: each command's entries (".B name ..." after .TP or .TQ) and their text.
    const QStringList manLines = man.split(u'\n');
    // Collects the lines of one entry by walking the page with a flag. ".TP" or a section heading
    // ends the current entry, and a ".B" line straight after a tag starts one. ".TQ" does not end
    // it, so commands that share a description each get the whole text.
    auto manEntry = [&](const QString &name) {
        QString text;
        bool inside = false;
        for (qsizetype i = 0; i < manLines.size(); ++i) {
            const QString &line = manLines.at(i);
            if (line.startsWith(QLatin1String(".SH")) || line == QLatin1String(".TP"))
                inside = false;
            // The name must end the line or be followed by a space; otherwise "collection" would
            // also match the entry of "collections".
            if (i > 0 && (manLines.at(i - 1) == QLatin1String(".TP") || manLines.at(i - 1) == QLatin1String(".TQ"))
                && (line == QStringLiteral(".B ") + name || line.startsWith(QStringLiteral(".B ") + name + u' ')))
                inside = true;
            if (inside)
                text += line + u'\n';
        }
        return text;
    };
    // The completion: the words of the case branch that names the command.
    const QString commands = completion.section(QStringLiteral("case $command in"), 1);
    // Returns the body of the first case branch that lists the command, or an empty string, in
    // which no option can then be found.
    auto completionBranch = [&](const QString &name) {
        // Group 1 takes the names before ")", such as "a|b", and group 2 the body up to the
        // nearest ";;". The dot has to match line breaks because a body spans several lines.
        static const QRegularExpression branch(QStringLiteral("\\n\\s*([a-z| -]+)\\)\\n(.*?);;"),
                                               QRegularExpression::DotMatchesEverythingOption);
        for (auto it = branch.globalMatch(commands); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QStringList names = m.captured(1).split(u'|');
            for (const QString &n : names) {
                if (n.trimmed() == name)
                    return m.captured(2);
            }
        }
        return QString();
    };
    // Takes the text between the opening quote of the commands variable and the next quote, a list
    // of names separated by spaces.
    const QString topWords = completion.section(QStringLiteral("local commands=\""), 1).section(u'"', 0, 0);

    for (const CliCommand *c : allCommands()) {
        const QString name = QLatin1String(c->name);
        SCOPED_TRACE(name.toStdString());
        const QString help = c->help();
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: kolvane-cli ")));
        EXPECT_TRUE(help.section(u'\n', 0, 0).split(u' ').contains(name));
        const QString entry = manEntry(name);
        EXPECT_FALSE(entry.isEmpty()) << "no entry in the manual page";
        EXPECT_TRUE(topWords.split(u' ').contains(name)) << "not among the completion's commands";
        const QString branch = completionBranch(name);
        for (const CliOption &o : c->options) {
            const QString option = QLatin1String(o.name);
            SCOPED_TRACE(option.toStdString());
            EXPECT_TRUE(help.contains(option));
            QString escaped = option;
            // The manual page writes each hyphen as "\-", so "--json" is looked up as "\-\-json".
            escaped.replace(u'-', QLatin1String("\\-"));
            EXPECT_TRUE(entry.contains(escaped)) << entry.toStdString();
            // Splitting at blanks and quotes compares whole words, so a longer option that merely
            // begins with this name does not count.
            EXPECT_TRUE(branch.split(QRegularExpression(QStringLiteral("[\\s\"]+"))).contains(option))
                << branch.toStdString();
            // choices is a list separated by spaces, or null for an option with no fixed set of
            // values.
            if (o.choices) {
                for (const QString &choice : QString::fromLatin1(o.choices).split(u' '))
                    EXPECT_TRUE(branch.contains(choice)) << choice.toStdString();
            }
        }
    }
    // Global options belong to no single command, so they are looked for in the whole page and the
    // whole completion script.
    for (const CliOption &o : globalOptions()) {
        QString escaped = QLatin1String(o.name);
        escaped.replace(u'-', QLatin1String("\\-"));
        EXPECT_TRUE(man.contains(escaped));
        EXPECT_TRUE(completion.contains(QLatin1String(o.name)));
    }
}
