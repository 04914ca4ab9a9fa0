// kolvane-cli reread with paths: a path that holds no archived file is an error.
#include "../media/mediatools.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

// One archive with a single row serves all the cases. They differ in whether the named path is
// archived, merely exists, or does not exist at all.
TEST(CliReread, APathWithoutArchivedFilesFails)
{
    if (!haveMediaTools())
        GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
    QTemporaryDir tmp;
    // Symbolic links in the temporary path are resolved here, so the paths given to the program
    // and those expected in its messages are already in their final form.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    // Set before the first run, so the programs started below inherit them and keep settings and
    // data inside the temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    const QString lib = root + QStringLiteral("/lib");
    const QString other = root + QStringLiteral("/other");
    QDir().mkpath(lib);
    QDir().mkpath(other);
    const QString archived = lib + QStringLiteral("/a.wav");
    ASSERT_TRUE(makeWav(archived, 1.0));
    // This file exists on disk but is not added, which separates "not archived" from "not there".
    const QString outside = other + QStringLiteral("/b.wav");
    ASSERT_TRUE(makeWav(outside, 1.0));
    const QString archive = root + QStringLiteral("/kolvane.db");
    const auto cli = [&](const QStringList &args) {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args);
    };
    ASSERT_EQ(cli({QStringLiteral("add"), lib}).exitCode, 0);

    // A null summary means that nothing was re-read, and then the output may not contain a "Rows:"
    // line at all.
    const struct {
        QStringList paths;
        int exitCode;
        QStringList named; // the paths the error names
        const char *summary;
    } cases[] = {
        {{archived}, 0, {}, "Rows: 1,"},
        {{lib}, 0, {}, "Rows: 1,"},
        {{other}, 1, {other}, nullptr},
        {{outside}, 1, {outside}, nullptr},
        {{root + QStringLiteral("/gone.wav")}, 1, {root + QStringLiteral("/gone.wav")}, nullptr},
        // Another named path is still re-read.
        {{outside, archived}, 1, {outside}, "Rows: 1,"},
    };
    // The exit code and the summary are independent: with one bad and one good path the code is 1,
    // yet "Rows: 1," is still printed for the good one.
    for (const auto &c : cases) {
        const RunResult r = cli(QStringList{QStringLiteral("reread")} + c.paths);
        const std::string what = c.paths.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.constData();
        // Only the paths without an archived file are listed in `named`, and each must appear in
        // the message exactly as it was given.
        for (const QString &p : c.named)
            EXPECT_TRUE(r.err.contains(QStringLiteral("no archived file in %1").arg(p).toUtf8())) << r.err.constData();
        if (c.named.isEmpty())
            EXPECT_FALSE(r.err.contains("no archived file")) << r.err.constData();
        if (c.summary)
            EXPECT_TRUE(r.out.contains(c.summary)) << what << "\n" << r.out.constData();
        else
            EXPECT_FALSE(r.out.contains("Rows:")) << what << "\n" << r.out.constData();
    }
}
