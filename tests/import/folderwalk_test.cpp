#include "import/folderwalk.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;
using namespace std::chrono_literals;

namespace {

// Every report a walk makes, in order (the counters excepted: they are the taker's).
class ReportLog : public AddProgress
{
public:
    QStringList lines;
    void setTask(const QString &text) override { lines.append(QStringLiteral("task ") + text); }
    void setMaximum(qint64 maximum) override { lines.append(QStringLiteral("maximum %1").arg(maximum)); }
    void setPosition(qint64 position) override { lines.append(QStringLiteral("position %1").arg(position)); }
    void addMessage(const QString &text) override { lines.append(QStringLiteral("message ") + text); }
};

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, QByteArray(100, 'x'));
}

QStringList namesOf(const QString &root, const QList<FoundFile> &found)
{
    QStringList names;
    for (const FoundFile &f : found)
        names.append(QDir(root).relativeFilePath(f.fileName) + u' ' + f.storedPath + u' ' + f.diskId);
    return names;
}

QStringList linesOf(const QList<InvalidFile> &invalid)
{
    QStringList lines;
    for (const InvalidFile &f : invalid)
        lines.append(f.path + QStringLiteral(": ") + f.reason);
    return lines;
}

// Takes every step of a walk to its end, replaying each on `progress` into `run`.
QList<FoundFile> takeAll(FolderWalk &walk, AddProgress &progress, ScanResult &run)
{
    QList<FoundFile> found;
    std::vector<FolderWalk::Step> steps;
    while (walk.take(steps, 10ms)) {
        for (FolderWalk::Step &step : steps) {
            FolderWalk::replay(step, progress, run);
            found += step.found;
        }
        steps.clear();
    }
    walk.finish(run);
    return found;
}

} // namespace

class FolderWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QFileInfo(tmp.path()).canonicalFilePath();
        for (const char *name : {"b.mp3", "A.MP3", "c.ogg", ".hidden.mp3", "one/d.wav", "one/deeper/e.ape", "two/f.mp3",
                                 "three/g.mac", "three/h.txt"})
            makeFile(root + u'/' + QString::fromLatin1(name));
        QFile::link(root, root + QStringLiteral("/one/back"));                               // a loop
        QFile::link(root + QStringLiteral("/nowhere.mp3"), root + QStringLiteral("/x.mp3")); // dangling
        const QByteArray badName = QFile::encodeName(root) + "/two/caf\xe9.mp3";
        ASSERT_EQ(::close(::open(badName.constData(), O_CREAT | O_WRONLY, 0644)), 0);
        drives = listPresentVolumes();
        options.masks = masksOfFormats(int(AddFormat::All));
    }

    // Qt cannot name the file that is not UTF-8, so the temporary folder could not remove it:
    // it goes by its bytes first.
    void TearDown() override
    {
        const QByteArray badName = QFile::encodeName(root) + QByteArray("/two/caf\xe9.mp3");
        ::unlink(badName.constData());
    }

    QTemporaryDir tmp;
    QString root;
    PresentVolumes drives;
    ScanOptions options;
};

// The walk on its own thread gives the taker exactly what scanning on the taker's thread gives:
// the candidates in the same order, the same invalid files and reports, the same counters.
TEST_F(FolderWalkTest, HandsOverWhatTheScanFindsInItsOrder)
{
    ReportLog direct;
    ScanResult expected;
    scanFolder(root, options, 0, drives, direct, expected);
    ASSERT_EQ(expected.found.size(), 7);
    ASSERT_EQ(expected.invalid.size(), 2); // the dangling link and the name that is not UTF-8

    ReportLog replayed;
    ScanResult run;
    FolderWalk walk(root, options, drives, {});
    const QList<FoundFile> found = takeAll(walk, replayed, run);
    EXPECT_EQ(namesOf(root, found), namesOf(root, expected.found));
    EXPECT_EQ(run.counts.found, expected.counts.found);
    EXPECT_EQ(run.counts.invalid, expected.counts.invalid);
    EXPECT_EQ(linesOf(run.invalid), linesOf(expected.invalid));
    EXPECT_EQ(replayed.lines, direct.lines);
    EXPECT_EQ(run.foldersEntered, expected.foldersEntered);
    EXPECT_EQ(run.skippedHidden, expected.skippedHidden);
    EXPECT_EQ(run.skippedLoops, expected.skippedLoops);
    EXPECT_EQ(run.volumeDevice, expected.volumeDevice);
    EXPECT_EQ(run.enteredFolders, expected.enteredFolders);

    // The folders a run entered before are not entered again (the same folder given twice).
    ReportLog again;
    FolderWalk second(root, options, drives, run.enteredFolders);
    EXPECT_TRUE(takeAll(second, again, run).isEmpty());
    EXPECT_EQ(run.skippedLoops, expected.skippedLoops + 1);
}

// Nobody takes: the walk stops handing over once kMaxQueuedFiles candidates wait, so memory stays
// bounded; after one take it can hand over as many again, and stopping it then ends it without
// walking the rest.
TEST_F(FolderWalkTest, WaitsForTheTakerAndStops)
{
    const QString big = root + QStringLiteral("/big");
    constexpr int kFolders = 60;
    constexpr int kFilesPerFolder = 50;
    static_assert(kFolders * kFilesPerFolder > 2 * (FolderWalk::kMaxQueuedFiles + kFilesPerFolder));
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = big + QStringLiteral("/f%1").arg(d, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < kFilesPerFolder; ++f)
            ASSERT_EQ(::close(::open(QFile::encodeName(folder + QStringLiteral("/%1.mp3").arg(f)).constData(),
                                     O_CREAT | O_WRONLY, 0644)),
                      0);
    }
    FolderWalk walk(big, options, drives, {});
    ::usleep(200 * 1000); // time to walk far enough to wait
    std::vector<FolderWalk::Step> steps;
    ASSERT_TRUE(walk.take(steps, 1000ms));
    qsizetype queued = 0;
    for (const FolderWalk::Step &step : steps)
        queued += step.found.size();
    EXPECT_LE(queued, FolderWalk::kMaxQueuedFiles + kFilesPerFolder);
    walk.stop();
    ScanResult run;
    walk.finish(run);
    EXPECT_LT(run.foldersEntered, kFolders + 1); // big and its folders
}
