// kolvane-cli: the archive from a terminal.
#include "clicommand.h"
#include "commands.h"
#include "version.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

using namespace kolvane::cli;

// Finds the command word, lets the parser fill the context for that command, creates the Qt
// application object and runs the command, whose result becomes the exit code. Help, version and
// usage errors all return before an application object exists.
int main(int argc, char **argv)
{
    // Before the command: the global options, --help and --version.
    CliContext ctx;
    QStringList rest;
    // The arguments are converted by hand because QCoreApplication::arguments() needs an
    // application object, which is created only further down.
    for (int i = 1; i < argc; ++i)
        rest.append(QString::fromLocal8Bit(argv[i]));
    const CliCommand *command = nullptr;
    QStringList before;
    while (!rest.isEmpty() && !command) {
        const QString a = rest.takeFirst();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            print(stdout, programHelp());
            return 0;
        }
        if (a == QLatin1String("--version")) {
            print(stdout, QStringLiteral("kolvane-cli %1\n").arg(kolvane::versionString()));
            return 0;
        }
        if (a == QLatin1String("--archive")) {
            if (rest.isEmpty())
                return usageError(ctx, QStringLiteral("--archive needs a path"));
            // The path is taken together with its option, so it can't be mistaken for the command:
            // "--archive /m/a.db tag x" leaves the command tag and the argument x.
            before << a << rest.takeFirst();
        } else if (a.startsWith(QLatin1String("--"))) {
            // Other options ahead of the command are kept for its own parser, so "--json volumes"
            // is parsed like "volumes --json".
            before << a;
        } else if (!(command = findCommand(a))) {
            print(stderr, QStringLiteral("kolvane-cli: unknown command \"%1\"; see kolvane-cli --help\n").arg(a));
            return 2;
        }
    }
    if (!command) {
        print(stderr, programHelp());
        return 2;
    }
    switch (parseArguments(*command, before + rest, ctx)) {
    case ParseOutcome::Help:
        print(ctx.out, command->help());
        return 0;
    case ParseOutcome::Refused:
        return 2;
    case ParseOutcome::Run:
        break;
    }

    // Declared out here so that the object outlives the branch and is still there while the
    // command runs.
    std::unique_ptr<QCoreApplication> application;
    if (command == &exportCommand) {
        // The PDF export draws text, which needs a QGuiApplication; a terminal program draws off
        // screen, whatever display there is.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt builds its per-application folders from these two names, so they have to be set before
    // the command runs.
    QCoreApplication::setApplicationName(QStringLiteral("Kolvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kolvane"));
    return command->run(ctx);
}
