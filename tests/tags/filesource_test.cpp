#include "tags/atomicwrite.h"
#include "tags/filesource.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

TEST(FileSource, ReadsNeverPassTheEnd)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("f.bin"));
    writeFile(p, QByteArray("0123456789"));
    FileSource src(p);
    ASSERT_TRUE(src.isOpen());
    EXPECT_EQ(src.size(), 10);
    EXPECT_EQ(src.readAt(8, 100), QByteArray("89"));
    EXPECT_TRUE(src.readAt(10, 1).isEmpty());
    EXPECT_TRUE(src.readAt(-1, 4).isEmpty());
    QByteArray out("keep");
    EXPECT_FALSE(src.readExact(7, 4, out));
    EXPECT_FALSE(src.readExact(1, std::numeric_limits<qint64>::max(), out));
    EXPECT_EQ(out, QByteArray("keep"));
    EXPECT_TRUE(src.readExact(6, 4, out));
    EXPECT_EQ(out, QByteArray("6789"));
}

TEST(AtomicWrite, ReplacesContentAndKeepsPermissions)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.mp3"));
    writeFile(p, QByteArray("old"));
    QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    ASSERT_TRUE(replaceFileAtomically(p, [](QFile &out) { return out.write("new content") == 11; }, &error))
        << error.toStdString();
    EXPECT_EQ(readFile(p), QByteArray("new content"));
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));
    const auto perms = QFile::permissions(p);
    EXPECT_TRUE(perms & QFile::ReadOther);
    EXPECT_TRUE(perms & QFile::WriteOwner);
    EXPECT_FALSE(perms & QFile::WriteOther);
}

TEST(AtomicWrite, FailureLeavesOriginalAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.mp3"));
    writeFile(p, QByteArray("original bytes"));
    QString error;
    EXPECT_FALSE(replaceFileAtomically(p, [](QFile &out) { out.write("partial"); return false; }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(p), QByteArray("original bytes"));
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));

    EXPECT_FALSE(replaceFileAtomically(dir.filePath(QStringLiteral("missing.mp3")),
                                       [](QFile &) { return true; }, &error));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).size() == 1);
}
