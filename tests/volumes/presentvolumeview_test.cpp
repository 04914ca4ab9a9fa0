/*
 * Drives learnPresentVolumes with invented volumes and then with the real volumes of the machine.
 * The fixture stores three known volumes in a temporary archive, all last seen on the same Monday,
 * so a later lastSeen shows that a call wrote to the archive and an unchanged one shows that it
 * did not. The last test fills its own archive, runs the command line program on it and compares
 * the JSON it prints with a list built in this process. There the order matters: the archive is
 * filled, the command runs, and only then is the view read.
 */
#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/knownvolumes.h"
#include "testsupport.h"
#include "volumes/knownvolumelist.h"
#include "volumes/presentvolumeview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Builds a present volume without touching a device. The identifier doubles as the serial and the
// mount point is stored both outside and inside the inner volume, so the two levels agree. Callers
// vary only the values the tests depend on, and the filesystem is vfat unless stated, as in the
// stored records.
PresentVolume present(const char *mountPoint, const char *diskId, const char *source, const char *fsType = "vfat")
{
    PresentVolume v;
    v.mountPoint = QString::fromLatin1(mountPoint);
    v.diskId = QString::fromLatin1(diskId);
    v.volume.mountPoint = v.mountPoint;
    v.volume.source = QString::fromLatin1(source);
    v.volume.fsType = QString::fromLatin1(fsType);
    v.volume.label = QStringLiteral("LABEL");
    v.volume.serial = v.diskId;
    v.volume.root = QStringLiteral("/");
    v.volume.typeCode = DriveTypeRemovable;
    return v;
}

// A stick the archive knows, a clone of another known one, a known medium reformatted as exFAT,
// and a volume the archive has never met.
PresentVolumes somePresentVolumes()
{
    return {present("/media/a", "11112222", "/dev/sdb1"), present("/media/b", "33334444", "/dev/sdc1"),
            present("/media/c", "33334444", "/dev/sdd1"), present("/media/d", "55556666", "/dev/sde1", "exfat"),
            present("/media/e", "77778888", "/dev/sdf1")};
}

// Stands in for asking the disk, since the invented mount points need not exist. It gives the same
// 1000000 that SetUp stores, so the size gives no reason to doubt a volume and only the identifier
// and filesystem differ.
qint64 capacity(const QString &)
{
    return 1000000;
}

// Keeps order and duplicates, so comparing with a literal list also checks that a conflict is
// reported once and in the expected place.
QStringList idsOf(const VolumeConflicts &conflicts)
{
    QStringList ids;
    for (const VolumeConflict &c : conflicts)
        ids << c.diskId;
    return ids;
}

QStringList idsOf(const MountedVolumes &volumes)
{
    QStringList ids;
    for (const MountedVolume &v : volumes)
        ids << v.diskId;
    return ids;
}

class PresentVolumeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so no test works on an
        // archive without a directory.
        ASSERT_TRUE(tmp.isValid());
        path = tmp.filePath(QStringLiteral("kolvane.db"));
        db.open(path, Connection::OpenMode::ReadWriteCreate);
        // The schema and the known volumes table must exist before the meetings below can be
        // stored.
        archiveschema::createSchema(db);
        knownvolumes::ensureTable(db);
        // 77778888 is left out on purpose: it is the volume the archive has never met.
        for (const char *id : {"11112222", "33334444", "55556666"}) {
            KnownVolume k{QString::fromLatin1(id), QStringLiteral("OLD"), QStringLiteral("vfat"), 1000000,
                          QStringLiteral("/old")};
            knownvolumes::recordMeeting(db, k, knownvolumes::Meeting::FilesAdded, monday);
        }
    }

    // Id -> last seen time.
    QMap<QString, QDateTime> lastSeen()
    {
        // QMap sorts by key, so keys() comes back in ascending order of identifier whatever order
        // the rows are read in.
        QMap<QString, QDateTime> seen;
        for (const KnownVolume &k : knownvolumes::readAll(db))
            seen.insert(k.diskId, k.lastSeen);
        return seen;
    }

    // Declared before the connection, so it is destroyed after it: the directory goes only once
    // the connection object is gone.
    QTemporaryDir tmp;
    QString path;
    Connection db;
    // Fixed times keep the results independent of the clock; a volume moves from monday to tuesday
    // only if a call recorded it.
    const QDateTime monday{QDate(2026, 12, 7), QTime(10, 0)};
    const QDateTime tuesday{QDate(2026, 12, 8), QTime(9, 30)};
};

} // namespace

// The clone and the reformatted medium are in doubt and resolve nothing; the others are trusted,
// and of those only the volume the archive knows is recorded as seen (the new one is not added).
TEST_F(PresentVolumeViewTest, ConflictsTrustedVolumesAndMeetings)
{
    const PresentVolumeView view = learnPresentVolumes(&db, somePresentVolumes(), SeenVolumes::Record, capacity,
                                                       tuesday);
    EXPECT_EQ(view.drives.size(), 5);
    // 33334444 is mounted at both /media/b and /media/c but gives a single conflict, and neither
    // mount appears among the trusted volumes.
    EXPECT_EQ(idsOf(view.conflicts), (QStringList{QStringLiteral("33334444"), QStringLiteral("55556666")}));
    EXPECT_EQ(idsOf(view.trusted), (QStringList{QStringLiteral("11112222"), QStringLiteral("77778888")}));
    // The path is the mount point followed by the path on the volume: /media/a and /x.mp3 give
    // /media/a/x.mp3.
    EXPECT_EQ(view.locate(QStringLiteral("11112222"), {}, QStringLiteral("/x.mp3")).path,
              QStringLiteral("/media/a/x.mp3"));
    // An identifier in doubt yields the message of its conflict, so the user learns why the file
    // cannot be located.
    EXPECT_EQ(view.locate(QStringLiteral("33334444"), {}, QStringLiteral("/x.mp3")).message,
              view.conflicts.at(0).message);

    const QMap<QString, QDateTime> seen = lastSeen();
    EXPECT_EQ(seen.keys(),
              (QStringList{QStringLiteral("11112222"), QStringLiteral("33334444"), QStringLiteral("55556666")}));
    EXPECT_EQ(seen.value(QStringLiteral("11112222")), tuesday);
    EXPECT_EQ(seen.value(QStringLiteral("33334444")), monday);
    EXPECT_EQ(seen.value(QStringLiteral("55556666")), monday);
    const KnownVolumes known = knownvolumes::readAll(db);
    // The first row is expected to be 11112222. It was stored with /old and OLD, so recording a
    // meeting refreshes the mount point and the label along with the time.
    EXPECT_EQ(known.at(0).lastMountPoint, QStringLiteral("/media/a"));
    EXPECT_EQ(known.at(0).label, QStringLiteral("LABEL"));
}

// Leaving the meetings, a read-only archive and no archive at all: the same view where the
// archive can be read, nothing written; without an archive only the clone is in doubt.
TEST_F(PresentVolumeViewTest, WithoutRecordingOrWithoutAnArchive)
{
    const PresentVolumeView recorded = learnPresentVolumes(&db, somePresentVolumes(), SeenVolumes::Leave, capacity,
                                                           tuesday);
    EXPECT_EQ(idsOf(recorded.conflicts), (QStringList{QStringLiteral("33334444"), QStringLiteral("55556666")}));
    // Tuesday was passed in, yet the stored time stays at monday because the meetings were to be
    // left alone.
    EXPECT_EQ(lastSeen().value(QStringLiteral("11112222")), monday);

    // A second connection to the same file. Recording is requested here, so it is the read-only
    // mode alone that must prevent the write.
    Connection readOnly;
    readOnly.open(path, Connection::OpenMode::ReadOnly);
    const PresentVolumeView fromReadOnly = learnPresentVolumes(&readOnly, somePresentVolumes(), SeenVolumes::Record,
                                                               capacity, tuesday);
    EXPECT_EQ(idsOf(fromReadOnly.conflicts), idsOf(recorded.conflicts));
    EXPECT_EQ(idsOf(fromReadOnly.trusted), idsOf(recorded.trusted));
    EXPECT_EQ(lastSeen().value(QStringLiteral("11112222")), monday);

    // With no stored record to compare with, exFAT on 55556666 contradicts nothing and it becomes
    // trusted. The clone needs no archive to be noticed, as two present volumes share its
    // identifier.
    const PresentVolumeView alone = learnPresentVolumes(nullptr, somePresentVolumes(), SeenVolumes::Record, capacity);
    EXPECT_EQ(idsOf(alone.conflicts), QStringList{QStringLiteral("33334444")});
    EXPECT_EQ(idsOf(alone.trusted),
              (QStringList{QStringLiteral("11112222"), QStringLiteral("55556666"), QStringLiteral("77778888")}));
}

// kolvane-cli builds the view the desktop builds: on this machine's volumes, with the first one
// known as another filesystem (in doubt, not recorded) and the last one known as it is (present,
// recorded as seen by the command), every known volume is listed as the view has it.
TEST(PresentVolumeViewThisMachine, TheCommandLineSeesWhatTheDesktopSees)
{
    const PresentVolumes drives = listPresentVolumes();
    if (drives.isEmpty())
        GTEST_SKIP() << "no volume with an identifier on this machine";
    QTemporaryDir tmp;
    // Set before the command is started, so that a child inheriting this environment looks for its
    // configuration and data under the temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
    const QString path = tmp.filePath(QStringLiteral("kolvane.db"));
    const QDateTime monday(QDate(2026, 12, 7), QTime(10, 0));
    {
        Connection db;
        db.open(path, Connection::OpenMode::ReadWriteCreate);
        archiveschema::createSchema(db);
        knownvolumes::ensureTable(db);
        // Same identifier as the first real volume but another filesystem, which is what puts that
        // volume in doubt.
        KnownVolume other = knownVolumeOf(drives.first());
        other.fileSystem = QStringLiteral("reiserfs");
        knownvolumes::recordMeeting(db, other, knownvolumes::Meeting::FilesAdded, monday);
        // With a single volume, first and last are the same, and this would record its real
        // filesystem over the altered one.
        if (drives.size() > 1)
            knownvolumes::recordMeeting(db, knownVolumeOf(drives.last()), knownvolumes::Meeting::FilesAdded, monday);
        // Matches no expected drive, so the list also holds a known volume that is not there.
        KnownVolume absent{QStringLiteral("FEEDBEEF"), QStringLiteral("STICK")};
        knownvolumes::recordMeeting(db, absent, knownvolumes::Meeting::FilesAdded, monday);
    }

    const RunResult r = runProgram(cliPath(), {QStringLiteral("--archive"), path, QStringLiteral("volumes"),
                                               QStringLiteral("--all"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray listed = QJsonDocument::fromJson(r.out).array();

    Connection db;
    db.open(path, Connection::OpenMode::ReadOnly);
    // Leaves the meetings alone, so a time later than monday can only come from the command.
    const PresentVolumeView view = learnPresentVolumes(&db, listPresentVolumes(), SeenVolumes::Leave);
    const KnownVolumeList expected = knownVolumeList(knownvolumes::readAll(db), view.drives, view.conflicts);
    // Fatal, because the loop pairs entries by index. Output that is not valid JSON parses to an
    // empty array and stops here, with the raw text shown.
    ASSERT_EQ(listed.size(), expected.size()) << r.out.constData();
    ASSERT_FALSE(view.conflicts.isEmpty());
    EXPECT_EQ(view.conflicts.first().diskId, drives.first().diskId);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const KnownVolumeEntry &e = expected.at(i);
        const QJsonObject o = listed.at(i).toObject();
        SCOPED_TRACE(e.volume.diskId.toStdString());
        EXPECT_EQ(o.value(QStringLiteral("identifier")).toString(), e.volume.diskId);
        EXPECT_EQ(o.value(QStringLiteral("present")).toBool(), e.presence == VolumePresence::Present);
        EXPECT_EQ(o.value(QStringLiteral("mountPoint")).toString(), e.mountPoint);
        EXPECT_EQ(o.value(QStringLiteral("conflict")).toString(), e.conflict);
        // Met, trusted known volumes were recorded as seen by the command itself.
        const bool seenNow = e.presence == VolumePresence::Present;
        // An absent volume such as FEEDBEEF, or one in doubt, must still carry monday, so both
        // sides are false for it.
        EXPECT_EQ(e.volume.lastSeen.isValid() && e.volume.lastSeen > monday, seenNow);
        EXPECT_EQ(o.value(QStringLiteral("lastSeen")).isString(), e.volume.lastSeen.isValid());
    }
}
