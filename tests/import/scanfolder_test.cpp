/*
 * Runs scanFolder over a small tree of dummy files, links, dot names and unreadable entries, and
 * checks which files it finds, in which order, and how it reports the rest. The fixture builds a
 * new tree for each test; scan() turns masks and a subfolder flag into options and returns the
 * ScanResult, while a RecordingProgress keeps what the scan reported on its way. That recorder can
 * also cancel from inside a report, which is how stopping in mid-scan is tested. The last test
 * needs no tree and covers the question AddProgress asks before it cancels.
 */
#include "import/scanfolder.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Records what the scan reports.
class RecordingProgress : public AddProgress
{
public:
    QStringList tasks;
    // Starts at -1 so that a later 0 proves the scan set it.
    qint64 maximum = -1;
    qint64 lastFound = 0;
    // A negative value means the scan is not cancelled.
    int stopAfterFound = -1;
    QStringList messages;
    void setTask(const QString &text) override { tasks.append(text); }
    void addMessage(const QString &text) override { messages.append(text); }
    void setMaximum(qint64 m) override { maximum = m; }
    void showCounts(const AddCounts &counts) override
    {
        lastFound = counts.found;
        // The cancel comes from within the scan's own call, so it falls at a known count and needs
        // no second thread or timing.
        if (stopAfterFound >= 0 && counts.found >= stopAfterFound)
            cancelNow();
    }
};

// Creates the parent folders as well. The content is filler, not audio: the scan tests depend on
// names and paths, not on what a file holds.
void makeFile(const QString &path, qint64 size = 3000)
{
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, QByteArray(size, 'x'));
}

// Keeps the order of `found`, since the tests compare order as well as content.
QStringList relativeNames(const QString &root, const QList<FoundFile> &found)
{
    QStringList names;
    for (const FoundFile &r : found)
        names.append(QDir(root).relativeFilePath(r.fileName));
    return names;
}

} // namespace

class ScanFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Links in the temporary path are resolved here, so names relative to `root` come out
        // without detours.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        for (const char *name : {"b.mp3", "A.MP3", "c.ogg", "d.wav", "e.ape", "f.mac", "g.txt", ".hidden.mp3",
                                 ".dotdir/x.mp3", "sub/h.mp3", "sub/deeper/i.ogg", "zz/j.Mp3"})
            makeFile(root + u'/' + QString::fromLatin1(name));
        // An empty file is a candidate like the others and is expected among the found ones.
        makeFile(root + QStringLiteral("/empty.mp3"), 0);
        // It matches the MP3 mask by name, yet must show up neither as a found file nor as an
        // invalid one.
        QDir().mkpath(root + QStringLiteral("/folder.mp3")); // a folder with a file's name
        // Links: back to the top (a loop), to a folder that is scanned anyway, and a dangling one.
        QFile::link(root, root + QStringLiteral("/sub/back"));
        // The name sorts before "sub", so the walk reaches the folder through this link first.
        QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/alias"));
        QFile::link(root + QStringLiteral("/nowhere.mp3"), root + QStringLiteral("/dangling.mp3"));
        drives = listPresentVolumes();
    }

    ScanResult scan(const QStringList &masks, bool subfolders, RecordingProgress &progress)
    {
        ScanResult result;
        ScanOptions options;
        options.masks = masks;
        options.subfolders = subfolders;
        scanFolder(root, options, 0, drives, progress, result);
        return result;
    }

    QTemporaryDir tmp;
    QString root;
    PresentVolumes drives;
};

TEST_F(ScanFolderTest, FindsTheMaskedFilesInMaskOrderSkippingDotNamesAndLoops)
{
    RecordingProgress progress;
    // Within one mask the names sort without regard to case, so "A.MP3" comes before "b.mp3".
    // Across masks the mask order wins, so "f.mac" comes before "e.ape". Files reached through
    // "alias" are reported under "sub", the folder it points to.
    const ScanResult r = scan(masksOfFormats(int(AddFormat::All)), true, progress);
    // The folder's own files by mask (MP3, OGG, MAC, APE, WAV), then its subfolders in name order.
    // "alias" leads to sub, entered there; "sub" itself is then not entered again; "sub/back" is a loop.
    EXPECT_EQ(relativeNames(root, r.found),
              (QStringList{QStringLiteral("A.MP3"), QStringLiteral("b.mp3"), QStringLiteral("empty.mp3"),
                           QStringLiteral("c.ogg"), QStringLiteral("f.mac"), QStringLiteral("e.ape"),
                           QStringLiteral("d.wav"), QStringLiteral("sub/h.mp3"), QStringLiteral("sub/deeper/i.ogg"),
                           QStringLiteral("zz/j.Mp3")}));
    // Seven files at the top, two below "sub" and one in "zz". "g.txt" matches no mask, and the
    // dot names and the dangling link are counted elsewhere.
    EXPECT_EQ(r.counts.found, 10);
    EXPECT_EQ(progress.lastFound, 10);
    EXPECT_EQ(r.skippedLoops, 2);   // sub (already entered through alias) and sub/back
    // A hidden folder counts once, and "x.mp3" inside it adds nothing to the count.
    EXPECT_EQ(r.skippedHidden, 2);  // .hidden.mp3 and .dotdir
    ASSERT_EQ(r.invalid.size(), 1); // the dangling link
    EXPECT_TRUE(r.invalid.at(0).path.endsWith(QStringLiteral("/dangling.mp3")));
    EXPECT_EQ(r.counts.invalid, 1);
    EXPECT_EQ(progress.tasks.value(0), QStringLiteral("Looking for files"));
    // How many files there are is unknown while the walk runs: the bar has no fraction to show.
    EXPECT_EQ(progress.maximum, 0);
    // Every candidate carries its volume's identity and the path below the mount point.
    const PathMedium medium = mediumOfPath(drives, root);
    ASSERT_TRUE(medium.isValid()) << medium.error.toStdString();
    for (const FoundFile &f : r.found) {
        EXPECT_EQ(f.diskId, medium.diskId);
        EXPECT_EQ(f.driveTypeCode, medium.typeCode);
        // The stored path must agree with what pathBelowMountPoint gives for the full name, so
        // that both ways of getting it lead to the same row.
        EXPECT_EQ(f.storedPath, pathBelowMountPoint(drives, f.fileName));
    }
}

TEST_F(ScanFolderTest, MasksAndSubfolderChoice)
{
    RecordingProgress p1;
    // One format can stand for several masks: this one gives MAC and then APE, and the results
    // follow that order.
    EXPECT_EQ(relativeNames(root, scan(masksOfFormats(int(AddFormat::Monkey)), true, p1).found),
              (QStringList{QStringLiteral("f.mac"), QStringLiteral("e.ape")}));
    RecordingProgress p2;
    // Without subfolders "sub/deeper/i.ogg" is left out, though it matches the mask.
    EXPECT_EQ(relativeNames(root, scan(masksOfFormats(int(AddFormat::Ogg)), false, p2).found),
              (QStringList{QStringLiteral("c.ogg")}));
    EXPECT_EQ(p2.maximum, 0);
    RecordingProgress p3;
    // An empty mask list finds nothing; it does not mean "all files".
    EXPECT_TRUE(scan({}, true, p3).found.isEmpty());
    // The order matters as well as the content, because the scan reports files in mask order.
    EXPECT_EQ(masksOfFormats(int(AddFormat::All)),
              (QStringList{QStringLiteral("MP3"), QStringLiteral("OGG"), QStringLiteral("MAC"), QStringLiteral("APE"),
                           QStringLiteral("WAV")}));
}

TEST_F(ScanFolderTest, CancellingStopsTheScan)
{
    RecordingProgress progress;
    progress.stopAfterFound = 2;
    const ScanResult r = scan(masksOfFormats(int(AddFormat::All)), true, progress);
    // The mask's loop stops after the file that saw the cancel; no later mask takes more than its
    // first file, and no subfolder is entered.
    EXPECT_LE(r.counts.found, 6);
    for (const FoundFile &f : r.found)
        EXPECT_FALSE(f.fileName.contains(QStringLiteral("/sub/")));
}

// Names that are not UTF-8 and files that cannot be examined: each is counted as invalid and
// reaches the messages with its reason, as kolvane-cli add lists them.
TEST_F(ScanFolderTest, NamesThatAreNotUtf8AreReportedNotArchived)
{
    // The names are put together as bytes, since a QString could not carry them unchanged. The
    // byte E9 opens a longer UTF-8 sequence, but the "." after it cannot continue one. The byte FF
    // below occurs nowhere in UTF-8.
    const QByteArray badFile = QFile::encodeName(root) + "/caf\xe9.mp3";
    const QByteArray badDir = QFile::encodeName(root) + "/dir\xff";
    // The POSIX calls take the raw bytes as the name, with no encoding step in between.
    const int fd = ::open(badFile.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    ASSERT_EQ(::mkdir(badDir.constData(), 0755), 0);
    // This file's own name is fine, but the path to it is not, so it is covered by the report on
    // its folder.
    const QByteArray inner = badDir + "/k.mp3";
    // If open fails it returns -1, close then fails too, and the assertion catches both.
    ASSERT_EQ(::close(::open(inner.constData(), O_CREAT | O_WRONLY, 0644)), 0);

    RecordingProgress progress;
    const ScanResult r = scan(masksOfFormats(int(AddFormat::Mp3)), true, progress);
    QStringList reasons;
    for (const InvalidFile &f : r.invalid)
        reasons.append(QDir(root).relativeFilePath(f.path) + QStringLiteral(": ") + f.reason);
    // The bad byte appears as the four characters \xE9, so the report itself is valid text and
    // still tells which byte it was.
    EXPECT_TRUE(reasons.contains(QStringLiteral("caf\\xE9.mp3: the file name is not valid UTF-8")))
        << reasons.join(u'\n').toStdString();
    EXPECT_TRUE(
        reasons.contains(QStringLiteral("dir\\xFF: the folder name is not valid UTF-8; its files were left out")))
        << reasons.join(u'\n').toStdString();
    // A replacement character in a found name would mean that a bad name was decoded with loss and
    // let through.
    for (const FoundFile &f : r.found)
        EXPECT_FALSE(f.fileName.contains(QChar::ReplacementCharacter));
    // One message for each invalid entry, the dangling link from the fixture included.
    EXPECT_EQ(progress.messages.size(), r.invalid.size());
    // The last entry stops before the system's error text, so the comparison does not depend on
    // its wording.
    for (const QString &line :
         {QStringLiteral("/caf\\xE9.mp3: the file name is not valid UTF-8"),
          QStringLiteral("/dir\\xFF: the folder name is not valid UTF-8; its files were left out"),
          QStringLiteral("/dangling.mp3: cannot examine the file: ")})
        EXPECT_TRUE(progress.messages.join(u'\n').contains(QStringLiteral("Invalid File ") + root + line))
            << progress.messages.join(u'\n').toStdString();
    ::unlink(badFile.constData());
    ::unlink(inner.constData());
    ::rmdir(badDir.constData());
}

// Permissions do not apply to root: the scan then runs in a child process as an unprivileged user.
TEST_F(ScanFolderTest, UnreadableFoldersAreInvalidAndTheScanGoesOn)
{
    makeFile(root + QStringLiteral("/locked/secret.mp3"));
    // Mode 0 shuts out everyone but root. The temporary directory is opened to 0755 next, because
    // QTemporaryDir makes it accessible to its owner only and the child's user has to pass through
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0), 0);
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);

    // Returns plain text, found names first and then invalid paths with their reasons, so that the
    // result can cross a pipe from the child process.
    const auto runScan = [&]() {
        RecordingProgress progress;
        const ScanResult r = scan(masksOfFormats(int(AddFormat::Mp3)), true, progress);
        QStringList lines = relativeNames(root, r.found);
        for (const InvalidFile &f : r.invalid)
            lines.append(QDir(root).relativeFilePath(f.path) + QStringLiteral(": ") + f.reason);
        return lines.join(u'\n');
    };

    QString report;
    if (::geteuid() != 0) {
        report = runScan();
    } else {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group has to change first: once setuid has given up root, setgid would no longer
            // be allowed. The child leaves through _exit on each path, so it runs no destructors
            // and does not remove the parent's temporary directory.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const QByteArray text = runScan().toUtf8();
            const ssize_t written = ::write(pipeFds[1], text.constData(), size_t(text.size()));
            ::_exit(written == text.size() ? 0 : 4);
        }
        ::close(pipeFds[1]);
        QByteArray text;
        char buffer[4096];
        ssize_t n;
        // The read ends only when no write end is open any more, which is why the parent closed
        // its own copy first.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 3 means the user could not be changed and 4 that the report was not written in
        // full; either one fails the test here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        report = QString::fromUtf8(text);
    }
    EXPECT_TRUE(report.contains(QStringLiteral("locked: cannot read the folder: Permission denied")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("zz/j.Mp3"))) << report.toStdString(); // the scan went on
    // The file may not be listed, since its folder could not be read. The mode is restored
    // afterwards so that the directory can be cleaned up.
    EXPECT_FALSE(report.contains(QStringLiteral("secret.mp3")));
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
}

TEST(AddProgress, CancelAsksAndNoGoesOn)
{
    // Answers the question with a preset value and notes the state at that moment, which can only
    // be seen from inside the call.
    class Asking : public AddProgress
    {
    public:
        bool answer = false;
        QStringList asked;
        State stateWhileAsking = State::Running;

    protected:
        bool askYesNo(const QString &q) override
        {
            asked.append(q);
            stateWhileAsking = state();
            return answer;
        }
    };
    Asking p;
    p.cancel();
    EXPECT_EQ(p.asked, QStringList{QStringLiteral("Do you wish to cancel the operation and stop adding files?")});
    EXPECT_EQ(p.stateWhileAsking, AddProgress::State::Asking);
    // A "no" brings the state back from Asking to Running.
    EXPECT_TRUE(p.isRunning());
    p.answer = true;
    p.cancel();
    EXPECT_EQ(p.state(), AddProgress::State::Cancelled);
    p.cancel(); // already cancelled: no second question
    // Three calls to cancel() but two questions.
    EXPECT_EQ(p.asked.size(), 2);
}
