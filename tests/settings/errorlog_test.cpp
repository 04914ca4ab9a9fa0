/*
 * Checks that writeErrorLog appends entries to one file in the given folder, creating the folder
 * if needed, and that a failure comes back as false with one message through the reporter
 * callback.
 */
#include "settings/errorlog.h"
#include "testsupport.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

TEST(ErrorLog, LinesAreAppendedWithDateTimeAndText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("archive")); // made on first use
    QStringList reported;
    const ErrorReporter reporter = [&](const QString &m) { reported << m; };

    // Fixed times keep the clock out of the result; the first has a one-digit month and day to
    // check the padding to 20240307.
    const QDateTime first(QDate(2024, 3, 7), QTime(9, 5, 1));
    const QDateTime second(QDate(2025, 12, 31), QTime(23, 59, 58));
    ASSERT_TRUE(writeErrorLog(folder, QStringLiteral("Tag of a.mp3 unreadable"), reporter, first));
    ASSERT_TRUE(writeErrorLog(folder, QStringLiteral("Ünïcødé"), reporter, second));

    // The time is written in the system locale's long format, so the expected text is built with
    // the same locale. No separator stands between time and message.
    const QLocale locale = QLocale::system();
    const QString expected = QStringLiteral("20240307 ") + locale.toString(first.time(), QLocale::LongFormat)
                             + QStringLiteral("Tag of a.mp3 unreadable\n20251231 ")
                             + locale.toString(second.time(), QLocale::LongFormat) + QStringLiteral("Ünïcødé\n");
    EXPECT_EQ(QString::fromUtf8(test::readFile(errorLogPath(folder))), expected);
    EXPECT_EQ(errorLogPath(folder), folder + QStringLiteral("/errorlog.txt"));
    EXPECT_TRUE(reported.isEmpty());
}

TEST(ErrorLog, FailureIsReportedNotThrown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // errorlog.txt is a folder: it cannot be opened for appending, whoever runs this.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("errorlog.txt")));
    QStringList reported;
    EXPECT_FALSE(writeErrorLog(dir.path(), QStringLiteral("Disk gone"), [&](const QString &m) { reported << m; }));
    ASSERT_EQ(reported.size(), 1);
    // The original message leads the report, so it still reaches the user. The reason in the
    // middle varies by system, so only the two ends are compared.
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Disk gone. Cannot update \"errorlog.txt\". ")))
        << reported[0].toStdString();
    EXPECT_TRUE(reported[0].endsWith(QStringLiteral(" (OpenError)"))) << reported[0].toStdString();
}

} // namespace
