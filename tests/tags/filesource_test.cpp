/*
 * Tests reading and replacing files on real files in a temporary folder. The reading half compares
 * FileSource with bytes known in memory, with and without its read-ahead, and tries paths that are
 * not ordinary files. The writing half calls replaceFileAtomically() with a callback that fills
 * the temporary file. The callback's result decides whether the original is replaced, and the
 * tests then look at the content, the permissions and the files left in the folder.
 */
#include "tags/atomicwrite.h"
#include "tags/filesource.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // Clipped to the 2 bytes left from offset 8. A read that starts at the end or before the start
    // gives nothing.
    EXPECT_EQ(src.readAt(8, 100), QByteArray("89"));
    EXPECT_TRUE(src.readAt(10, 1).isEmpty());
    EXPECT_TRUE(src.readAt(-1, 4).isEmpty());
    QByteArray out("keep");
    // 7 + 4 is 11, one byte past the end, so the call fails, and a failed call must leave the
    // caller's buffer as it was.
    EXPECT_FALSE(src.readExact(7, 4, out));
    // 1 plus the largest qint64 overflows, so the range check has to work without adding offset
    // and length.
    EXPECT_FALSE(src.readExact(1, std::numeric_limits<qint64>::max(), out));
    EXPECT_EQ(out, QByteArray("keep"));
    EXPECT_TRUE(src.readExact(6, 4, out));
    EXPECT_EQ(out, QByteArray("6789"));
}

TEST(FileSource, ReadAheadGivesTheFileBytesWhereverAReadFalls)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("f.bin"));
    // Longer than the head and tail blocks together, so some reads fall between them.
    QByteArray bytes;
    // Running numbers make the content depend on the position, so bytes taken from a wrong offset
    // show up as a mismatch.
    for (int i = 0; bytes.size() < 40000; ++i)
        bytes += QByteArray::number(i) + ',';
    writeFile(p, bytes);
    const qint64 size = bytes.size();
    const qint64 head = FileSource::kHeadSize;
    const qint64 tail = size - FileSource::kTailSize;
    // Some reads lie inside one block, others cross an edge: 8 bytes from head - 4 cross the end
    // of the head, and 4 bytes from tail - 2 cross the start of the tail. The last two reach past
    // the end: the whole size from offset 5, and 1 byte from the end itself, where mid() gives
    // nothing either.
    const struct {
        qint64 offset, length;
    } reads[] = {{0, 10},           {10, 1400},      {head - 4, 8},
                 {head, 100},       {20000, 3000},   {tail - 2, 4},
                 {size - 128, 128}, {size - 32, 64}, {tail, FileSource::kTailSize},
                 {0, head},         {5, size},       {size, 1}};
    for (const auto prefetch : {FileSource::Prefetch::None, FileSource::Prefetch::HeadAndTail}) {
        FileSource src(p, prefetch);
        ASSERT_TRUE(src.isOpen());
        EXPECT_EQ(src.size(), size);
        for (const auto &r : reads)
            EXPECT_EQ(src.readAt(r.offset, r.length), bytes.mid(r.offset, r.length)) << r.offset << "+" << r.length;
    }
    // A file shorter than the head block is read once and served whole.
    writeFile(p, QByteArray("short file"));
    FileSource small(p, FileSource::Prefetch::HeadAndTail);
    EXPECT_EQ(small.readAt(6, 10), QByteArray("file"));
    EXPECT_EQ(small.readAt(0, 5), QByteArray("short"));
}

TEST(FileSource, FoldersAndMissingFilesDoNotOpenAndAFifoDoesNotWait)
{
    QTemporaryDir dir;
    FileSource src;
    EXPECT_FALSE(src.open(dir.path()));
    EXPECT_FALSE(src.errorString().isEmpty());
    EXPECT_FALSE(src.open(dir.filePath(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(src.errorString().isEmpty());
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(src.open(fifo, FileSource::Prefetch::HeadAndTail)); // no writer: must not block
    EXPECT_EQ(src.size(), 0);
    EXPECT_TRUE(src.readAt(0, 10).isEmpty());
}

TEST(AtomicWrite, ReplacesContentAndKeepsPermissions)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.mp3"));
    writeFile(p, QByteArray("old"));
    // The original is read-only even for its owner. Reading by others must carry over, while the
    // owner's write permission checked below is one the replacement gains.
    QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    ASSERT_TRUE(replaceFileAtomically(
        p, [](QFile &out) { return out.write("new content") == 11; }, &error))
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
    EXPECT_FALSE(replaceFileAtomically(
        p,
        [](QFile &out) {
            // Puts data in the temporary file before failing, so there is something to clean up.
            out.write("partial");
            return false;
        },
        &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(p), QByteArray("original bytes"));
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));

    // This callback would succeed, so the failure comes from the missing original. The folder must
    // still hold song.mp3 alone, with no missing.mp3 created.
    EXPECT_FALSE(replaceFileAtomically(
        dir.filePath(QStringLiteral("missing.mp3")), [](QFile &) { return true; }, &error));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).size() == 1);
}

// Backups of the user's under the temporary names ("song.mp3~" made by cp -b or an editor, and
// "song.mp3~1") are never overwritten or removed, whether the rebuild succeeds or fails.
TEST(AtomicWrite, ExistingFilesOfTheTemporaryNamesSurvive)
{
    const struct {
        int backups;
        bool succeeds;
    } cases[] = {{1, true}, {2, true}, {1, false}, {2, false}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("song.mp3"));
        writeFile(p, QByteArray("old"));
        QStringList backups;
        for (int n = 0; n < c.backups; ++n) {
            // temporaryName() gives the names in the order they are tried, so the backups occupy
            // the first one or two of them.
            backups.append(temporaryName(p, n));
            writeFile(backups.last(), QByteArray("backup ") + QByteArray::number(n));
        }
        QString written;
        const bool ok = replaceFileAtomically(p, [&](QFile &out) {
            // Listed inside the callback, because the temporary file is in the folder only while
            // the rebuild runs.
            written = QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' '));
            return out.write("new") == 3 && c.succeeds;
        });
        EXPECT_EQ(ok, c.succeeds);
        EXPECT_EQ(readFile(p), c.succeeds ? QByteArray("new") : QByteArray("old"));
        for (int n = 0; n < c.backups; ++n)
            EXPECT_EQ(readFile(backups[n]), QByteArray("backup ") + QByteArray::number(n)) << c.backups;
        // Nothing else is left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1 + c.backups);
        // While it was written the temporary file had the first free name.
        EXPECT_TRUE(written.split(QLatin1Char(' ')).contains(QFileInfo(temporaryName(p, c.backups)).fileName()))
            << written.toStdString();
    }
}
