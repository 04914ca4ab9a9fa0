/*
 * Runs the command-line program and checks its exit status and output: 0 for the version and help
 * texts, 2 when the arguments are wrong.
 */
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace kolvane::test;

TEST(Cli, VersionAndHelp)
{
    const RunResult v = runProgram(cliPath(), {QStringLiteral("--version")});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(v.out.startsWith("kolvane-cli ")) << v.out.constData();

    const RunResult h = runProgram(cliPath(), {QStringLiteral("--help")});
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_TRUE(h.out.contains("--archive PATH"));
}

TEST(Cli, UnknownCommandAndMissingArgumentsFail)
{
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("no-such-command")}).exitCode, 2);
    EXPECT_EQ(runProgram(cliPath(), {}).exitCode, 2);
    // The option is present but its value is missing.
    EXPECT_EQ(runProgram(cliPath(), {QStringLiteral("--archive")}).exitCode, 2);
}
