// The organizer and renaming on real media that fold letter case: an exFAT and a FAT image made
// with mkfs.exfat and mkfs.vfat, mounted in a mount namespace of this test alone (root only), by
// the kernel's driver where there is one, else by the FUSE drivers (exfat-fuse on a loop device,
// fusefat on the image). "Abba" and "ABBA" make one folder, a case-only rename works although
// the FUSE drivers give the two spellings different inodes, rows store the spelling on disk, and
// names lose the trailing dots these media drop.
#include "../media/mediatools.h"
#include "fileopsfixture.h"

#include "fileops/fileoperations.h"
#include "import/addfiles.h"
#include "media/filerowreader.h"
#include "volumes/namingrules.h"

#include <QStandardPaths>
#include <QThread>

#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

enum class Kind { Exfat, Fat };

QString tool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : onPath;
}

// A private mount namespace for this process, once: nothing it mounts is seen outside.
QString enterPrivateNamespace()
{
    static QString error = []() -> QString {
        if (::geteuid() != 0)
            return QStringLiteral("mounting media needs root");
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts cannot be made private");
        return QString();
    }();
    return error;
}

// One image made and mounted for a test, unmounted (and its loop device detached) after it.
class Medium
{
public:
    Medium(Kind kind, const QString &folder) : m_kind(kind)
    {
        m_image = folder + (kind == Kind::Exfat ? QStringLiteral("/exfat.img") : QStringLiteral("/fat.img"));
        mountPoint = folder + (kind == Kind::Exfat ? QStringLiteral("/exfat") : QStringLiteral("/fat"));
        QDir().mkpath(mountPoint);
        error = enterPrivateNamespace();
        if (error.isEmpty())
            error = make();
        if (error.isEmpty())
            error = mountIt();
    }

    ~Medium()
    {
        if (m_mounted && ::umount2(QFile::encodeName(mountPoint).constData(), 0) != 0)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        if (!m_loop.isEmpty()) {
            // A FUSE driver lets go of the device a moment after the unmount.
            for (int i = 0;
                 i < 50 && runProgram(tool(QStringLiteral("losetup")), {QStringLiteral("-d"), m_loop}).exitCode != 0;
                 ++i)
                QThread::msleep(100);
        }
    }

    QString mountPoint;
    QString error; // why there is no medium

private:
    QString make()
    {
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 << 20))
            return QStringLiteral("cannot make ") + m_image;
        image.close();
        const QString mkfs = tool(m_kind == Kind::Exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat"));
        if (mkfs.isEmpty())
            return QStringLiteral("mkfs.exfat or mkfs.vfat missing (exfatprogs, dosfstools)");
        const RunResult r = runProgram(mkfs, {m_image});
        return r.exitCode == 0 ? QString() : QStringLiteral("mkfs failed: ") + QString::fromLocal8Bit(r.err);
    }

    bool attachLoop()
    {
        const QString losetup = tool(QStringLiteral("losetup"));
        if (losetup.isEmpty())
            return false;
        const RunResult r = runProgram(losetup, {QStringLiteral("-f"), QStringLiteral("--show"), m_image});
        m_loop = r.exitCode == 0 ? QString::fromLocal8Bit(r.out).trimmed() : QString();
        return !m_loop.isEmpty();
    }

    QString mountIt()
    {
        const QByteArray target = QFile::encodeName(mountPoint);
        // The kernel's own driver, where the kernel has one.
        if (attachLoop()) {
            const char *type = m_kind == Kind::Exfat ? "exfat" : "vfat";
            if (::mount(QFile::encodeName(m_loop).constData(), target.constData(), type, 0, nullptr) == 0) {
                m_mounted = true;
                return {};
            }
        }
        // Else FUSE: exfat-fuse wants a block device, fusefat mounts read-write only with "rw+".
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("no /dev/fuse");
        RunResult r;
        if (m_kind == Kind::Exfat) {
            const QString driver = tool(QStringLiteral("mount.exfat-fuse"));
            if (driver.isEmpty() || m_loop.isEmpty())
                return QStringLiteral("no kernel exFAT driver, and exfat-fuse or a loop device missing");
            r = runProgram(driver, {m_loop, mountPoint});
        } else {
            const QString driver = tool(QStringLiteral("fusefat"));
            if (driver.isEmpty())
                return QStringLiteral("no kernel FAT driver, and fusefat missing");
            r = runProgram(driver, {QStringLiteral("-o"), QStringLiteral("rw+"), m_image, mountPoint});
        }
        if (r.exitCode != 0)
            return QStringLiteral("mounting failed: ") + QString::fromLocal8Bit(r.err);
        m_mounted = true;
        return {};
    }

    Kind m_kind;
    QString m_image;
    QString m_loop;
    bool m_mounted = false;
};

class CaseFoldingMedia : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        medium = std::make_unique<Medium>(GetParam(), lib.root);
        if (!medium->error.isEmpty())
            GTEST_SKIP() << medium->error.toStdString();
        lib.refreshDrives();
        ASSERT_TRUE(mediumOfPath(lib.drives, medium->mountPoint).isValid());
        root = medium->mountPoint;
    }

    // The names in a folder as the medium lists them.
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    Library lib;
    std::unique_ptr<Medium> medium;
    QString root;
};

} // namespace

TEST_P(CaseFoldingMedia, TheTargetsRulesAreKnown)
{
    const NamingRules rules = namingRulesOfFolder(lib.drives, root + QStringLiteral("/Music"));
    EXPECT_TRUE(rules.foldsCase);
    EXPECT_TRUE(rules.dropsTrailingDots);
    QDir().mkpath(root + QStringLiteral("/Probe"));
    EXPECT_EQ(probeCaseFolding(root), CaseFolding::Folds);
    EXPECT_EQ(probeCaseFolding(lib.root), CaseFolding::Keeps); // the archive's folder, on the usual file system
}

// "Abba" and "ABBA" go into the folder the medium has ("abba"), or into the first spelling
// planned; the base folder typed as "OLD" is "Old" on disk; the rows name what is on disk, so adding the folder again finds every file archived.
TEST_P(CaseFoldingMedia, NamesDifferingInCaseMakeOneFolderSpelledAsOnDisk)
{
    // Real MP3 files, so that adding reads them.
    if (!haveProgram(QStringLiteral("lame")))
        GTEST_SKIP() << "lame missing";
    const QString made = lib.root + QStringLiteral("/made.mp3");
    ASSERT_TRUE(makeMp3(made));
    const QByteArray mp3 = readFile(made);
    for (const bool existing : {false, true}) {
        const QString base = root + (existing ? QStringLiteral("/Old") : QStringLiteral("/New"));
        if (existing)
            QDir().mkpath(base + QStringLiteral("/abba"));
        const int a = lib.addAt(base + QStringLiteral("/in/1.mp3"),
                                tagged(QStringLiteral("Abba"), QStringLiteral("SOS")), mp3);
        const int b = lib.addAt(base + QStringLiteral("/in/2.mp3"),
                                tagged(QStringLiteral("ABBA"), QStringLiteral("Waterloo")), mp3);
        OrganizeOptions o;
        o.base = existing ? root + QStringLiteral("/OLD") : base; // typed in another case
        o.names = NameChoice::Title;
        FileOperationUi ui;
        const FileRunResult r = performPlan(lib.db, planOrganize(lib.rows({a, b}), o, lib.context(false)), ui);
        EXPECT_EQ(r.done, 2) << r.messages.join(u'\n').toStdString();
        const QString folder = existing ? QStringLiteral("abba") : QStringLiteral("Abba");
        EXPECT_EQ(namesIn(base), (QStringList{folder, QStringLiteral("in")}));
        EXPECT_EQ(namesIn(base + u'/' + folder),
                  (QStringList{QStringLiteral("SOS.mp3"), QStringLiteral("Waterloo.mp3")}));
        const QString below = mediumOfPath(lib.drives, base).storedPath;
        EXPECT_EQ(lib.row(a).path, below + u'/' + folder + QStringLiteral("/SOS.mp3"));
        EXPECT_EQ(lib.row(b).path, below + u'/' + folder + QStringLiteral("/Waterloo.mp3"));

        // A later add of the base folder archives nothing twice.
        MediaRowContext media;
        AddSession session(lib.db, media, lib.drives);
        AddProgress progress;
        ScanResult run;
        ASSERT_TRUE(addFolder(base, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress, run));
        EXPECT_EQ(run.counts.added, 0);
    }
}

// "world.mp3" renamed to "World.mp3": the medium finds the new name already (the file itself, under
// another inode number with the FUSE drivers), yet the rename goes through and the row follows.
TEST_P(CaseFoldingMedia, CaseOnlyRenameWorks)
{
    const int id = lib.addAt(root + QStringLiteral("/m/world.mp3"),
                             tagged(QStringLiteral("A"), QStringLiteral("World")));
    const QByteArray content = readFile(root + QStringLiteral("/m/world.mp3"));
    const FilePlan plan = planRename(lib.rows({id}), QStringLiteral("%1"), lib.context(false));
    ASSERT_EQ(plan.files.at(0).status, PlanStatus::Ready) << plan.files.at(0).message.toStdString();
    FileOperationUi ui;
    const FileRunResult r = performPlan(lib.db, plan, ui);
    EXPECT_EQ(r.done, 1) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(namesIn(root + QStringLiteral("/m")), QStringList{QStringLiteral("World.mp3")});
    EXPECT_EQ(lib.row(id).path, QStringLiteral("/m/World.mp3"));
    EXPECT_EQ(readFile(root + QStringLiteral("/m/World.mp3")), content);
}

// These media drop trailing dots: the folder is planned without them, so the row matches the disk.
TEST_P(CaseFoldingMedia, TrailingDotsAreRemovedBeforeTheNameIsStored)
{
    const int id = lib.addAt(root + QStringLiteral("/in/1.mp3"),
                             tagged(QStringLiteral("R.E.M."), QStringLiteral("Drive"),
                                    QStringLiteral("Automatic for the People.")));
    OrganizeOptions o;
    o.base = root + QStringLiteral("/Music");
    o.folders = FolderChoice::ArtistAlbum;
    o.names = NameChoice::Title;
    FileOperationUi ui;
    const FileRunResult r = performPlan(lib.db, planOrganize(lib.rows({id}), o, lib.context(false)), ui);
    EXPECT_EQ(r.done, 1) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(namesIn(o.base), QStringList{QStringLiteral("R.E.M")});
    EXPECT_EQ(namesIn(o.base + QStringLiteral("/R.E.M")), QStringList{QStringLiteral("Automatic for the People")});
    EXPECT_EQ(lib.row(id).path, QStringLiteral("/Music/R.E.M/Automatic for the People/Drive.mp3"));
    EXPECT_TRUE(QFileInfo::exists(lib.pathOf(id)));
}

INSTANTIATE_TEST_SUITE_P(Media, CaseFoldingMedia, ::testing::Values(Kind::Exfat, Kind::Fat),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return info.param == Kind::Exfat ? std::string("ExFat") : std::string("Fat");
                         });
