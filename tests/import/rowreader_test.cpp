/*
 * Submits lists of files to a RowReader and checks that take() hands the results back in the order
 * of submission, whatever the number of threads, with a failed file keeping its place among the
 * others. The fixture makes just two real files, a tagged MP3 and a WAV, and the tests repeat
 * their names to get long queues. Both tests submit first and take afterwards, and use pending()
 * to see how many results are still owed. The second one cancels in between and checks that
 * nothing of the old batch shows up in the new one.
 */
#include "import/rowreader.h"

#include "../media/mediatools.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class RowReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(makeMp3(tmp.filePath(QStringLiteral("a.mp3"))));
        ASSERT_TRUE(tagId3v2(tmp.filePath(QStringLiteral("a.mp3")), {QStringLiteral("TIT2=Song")}));
        ASSERT_TRUE(makeWav(tmp.filePath(QStringLiteral("b.wav"))));
        context.widths.title = context.widths.artist = context.widths.album = context.widths.comment = 100;
        context.widths.composer = 100;
        context.widths.driveLabel = 50;
    }

    FoundFile file(const QString &name) const
    {
        FoundFile f;
        f.fileName = tmp.filePath(name);
        // Unlike the name that is opened, this path does not exist on disk. A row whose path
        // matches it must have got it from storedPath and not from fileName.
        f.storedPath = QStringLiteral("/music/") + name;
        f.diskId = QStringLiteral("ABCD1234");
        return f;
    }

    QList<FoundFile> files(const QStringList &names) const
    {
        QList<FoundFile> list;
        for (const QString &n : names)
            list.append(file(n));
        return list;
    }

    QTemporaryDir tmp;
    MediaRowContext context;
};

} // namespace

TEST_F(RowReaderTest, RowsComeInTheOrderTheFilesWereSubmittedAcrossBatches)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        RowReader reader(context, threads);
        // More files than are read ahead, in two batches, a missing file among them.
        QStringList names;
        for (int i = 0; i < int(RowReader::kAhead) + 10; ++i)
            names.append(i % 2 ? QStringLiteral("b.wav") : QStringLiteral("a.mp3"));
        // Index 7 would have been b.wav. This name is never created, so its result must come
        // eighth with ok false and a reason, and the reading must go on behind it.
        names[7] = QStringLiteral("gone.mp3");
        reader.submit(files(names.mid(0, 20)));
        reader.submit(files(names.mid(20)));
        EXPECT_EQ(reader.pending(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const RowReader::Result r = reader.take();
            ASSERT_EQ(r.file.fileName, tmp.filePath(names.at(i))) << i;
            if (i == 7) {
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(r.reason.startsWith(QStringLiteral("cannot open the file: "))) << r.reason.toStdString();
                continue;
            }
            ASSERT_TRUE(r.ok) << i << r.reason.toStdString();
            EXPECT_EQ(r.row.path, QStringLiteral("/music/") + names.at(i));
            EXPECT_EQ(r.row.format, names.at(i).endsWith(QLatin1String(".mp3")) ? FormatMp3 : FormatWav);
            if (r.row.format == FormatMp3) {
                EXPECT_EQ(r.row.title, QStringLiteral("Song"));
            }
        }
        EXPECT_EQ(reader.pending(), 0);
    }
}

TEST_F(RowReaderTest, CancelDropsWhatWasNotTakenAndTheNextBatchStartsClean)
{
    RowReader reader(context);
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("a.mp3"));
    reader.submit(files(many));
    // One result is taken, so cancel() has 199 left to drop, in whatever stage of reading they
    // are.
    ASSERT_TRUE(reader.take().ok);
    reader.cancel();
    EXPECT_EQ(reader.pending(), 0);
    EXPECT_FALSE(reader.nextReady());

    reader.submit(files({QStringLiteral("b.wav")}));
    // The new batch uses the other file on purpose: a result left over from the cancelled one
    // would carry a.mp3 here.
    const RowReader::Result r = reader.take();
    EXPECT_EQ(r.file.fileName, tmp.filePath(QStringLiteral("b.wav")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(reader.pending(), 0);
}
