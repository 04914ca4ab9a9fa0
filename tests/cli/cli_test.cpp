/*
 * Runs the built kolvane-cli with real command lines and judges it by its exit status and by what
 * it writes to standard output and standard error. A fixed set of calls covers the program's own
 * options and its usage errors, while a loop over the linked-in command table puts each command
 * through the same help and refusal checks. Status 2 stands for a refused command line and also
 * for an archive that cannot be opened.
 */
#include "commands.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::test;

TEST(Cli, VersionAndHelp)
{
    // Just the prefix is compared, so a new version number does not break the test.
    const RunResult v = runProgram(cliPath(), {QStringLiteral("--version")});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(v.out.startsWith("kolvane-cli ")) << v.out.constData();

    const RunResult h = runProgram(cliPath(), {QStringLiteral("--help")});
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_TRUE(h.out.contains("--archive PATH"));
}

TEST(Cli, UnknownCommandAndMissingArgumentsFail)
{
    // An unknown command, no command at all and a global option without its value share one
    // status.
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("no-such-command")}).exitCode, 2);
    EXPECT_EQ(runProgram(cliPath(), {}).exitCode, 2);
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("--archive")}).exitCode, 2);
}

// Every command answers --help (and -h) on its standard output with status 0, and refuses an
// unknown option, or an option's empty value, with one wording and status 2, before it opens
// any archive.
TEST(Cli, EveryCommandAnswersHelpAndRefusesBadArgumentsAlike)
{
    // The table comes from the program's own code, so a newly registered command is tested with no
    // change here.
    for (const kolvane::cli::CliCommand *c : kolvane::cli::allCommands()) {
        const QString name = QLatin1String(c->name);
        SCOPED_TRACE(name.toStdString());
        for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const RunResult r = runProgram(cliPath(), {name, help});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.out.startsWith("Usage: kolvane-cli ")) << r.out.constData();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        }
        // An empty --archive is refused before and after the command name, and both refusals must
        // still carry that name.
        QList<QStringList> refused{{name, QStringLiteral("--no-such-option")},
                                   {QStringLiteral("--archive="), name},
                                   {name, QStringLiteral("--archive=")}};
        for (const kolvane::cli::CliOption &o : c->options) {
            // An option with EmptyValue::Allowed would accept "NAME=", so it must stay out of the
            // refused list.
            if (o.needs && o.empty == kolvane::cli::EmptyValue::Refused && o.words == 1)
                refused.append({name, QLatin1String(o.name) + u'='});
        }
        for (const QStringList &args : refused) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const RunResult r = runProgram(cliPath(), args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("kolvane-cli %1: ").arg(name).toUtf8())) << r.err.constData();
            EXPECT_TRUE(r.err.contains("\nUsage: kolvane-cli ")) << r.err.constData();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        }
    }
}

// An archive the engine cannot open (its name is too long for the file system) is told in one
// line that names it once.
TEST(Cli, AnArchiveThatCannotBeOpenedIsNamedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 300 characters plus ".db" make 303, above the 255 bytes that common Linux file systems allow
    // for one name.
    const QString archive = dir.filePath(QString(300, u'x') + QStringLiteral(".db"));
    for (const QStringList &command : {QStringList{QStringLiteral("info")}, QStringList{QStringLiteral("reread")},
                                       QStringList{QStringLiteral("collections")}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const RunResult r = runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + command);
        EXPECT_EQ(r.exitCode, 2);
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.startsWith(QStringLiteral("kolvane-cli: Cannot open the archive \""))) << r.err.constData();
        EXPECT_EQ(err.count(archive), 1) << r.err.constData();
        EXPECT_EQ(err.count(u'\n'), 1) << r.err.constData();
    }
}
