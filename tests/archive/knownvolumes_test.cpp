#include "archive/archiveschema.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class KnownVolumesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        db.open(tmp.filePath(QStringLiteral("kolvane.db")), Connection::OpenMode::ReadWriteCreate);
        archiveschema::createSchema(db);
    }

    int count(const QString &sql)
    {
        Statement s(db, sql);
        return s.next() ? s.toInt(0) : -1;
    }

    QTemporaryDir tmp;
    Connection db;
};

} // namespace

// An archive of an earlier version gets the table at opening, one volume per disk identifier of
// its rows, with their label, count and size; opening again adds nothing twice.
TEST_F(KnownVolumesTest, OldArchivesLearnTheirVolumesFromTheirRows)
{
    for (int i = 0; i < 3; ++i)
        appendRow(db, sampleRow(i, QStringLiteral("ABCD1234")));
    appendRow(db, sampleRow(9, QStringLiteral("//NAS")));
    EXPECT_TRUE(knownvolumes::ensureTable(db));
    EXPECT_FALSE(knownvolumes::ensureTable(db));
    const KnownVolumes known = knownvolumes::readAll(db);
    ASSERT_EQ(known.size(), 2);
    EXPECT_EQ(known.at(0).diskId, QStringLiteral("//NAS"));
    EXPECT_EQ(known.at(1).diskId, QStringLiteral("ABCD1234"));
    EXPECT_EQ(known.at(1).label, QStringLiteral("USB"));
    EXPECT_EQ(known.at(1).fileCount, 3);
    EXPECT_EQ(known.at(1).totalBytes, (3000 + 3001 + 3002) * 1024LL);
    EXPECT_FALSE(known.at(1).lastSeen.isValid());
}

// The mount watcher updates known volumes only; adding makes a volume known; a zero capacity or an
// empty filesystem keeps what was stored; the note is the user's; forgetting removes the rows, their
// collection members and the volume, and says how many files went.
TEST_F(KnownVolumesTest, MeetingsNotesAndForgetting)
{
    knownvolumes::ensureTable(db);
    const QDateTime monday(QDate(2026, 12, 7), QTime(10, 0));
    const QDateTime tuesday(QDate(2026, 12, 8), QTime(11, 30));
    KnownVolume stick{QStringLiteral("ABCD1234"), QStringLiteral("STICK"), QStringLiteral("vfat"), 8000000000LL,
                      QStringLiteral("/media/stick")};
    knownvolumes::recordMeeting(db, stick, knownvolumes::Meeting::Seen, monday);
    EXPECT_TRUE(knownvolumes::readAll(db).isEmpty());

    appendRow(db, sampleRow(1, stick.diskId));
    appendRow(db, sampleRow(2, stick.diskId));
    appendRow(db, sampleRow(3, QStringLiteral("99990000")));
    knownvolumes::recordMeeting(db, stick, knownvolumes::Meeting::Scanned, monday);
    KnownVolume later = stick;
    later.capacity = 0;
    later.fileSystem.clear();
    later.lastMountPoint = QStringLiteral("/run/media/anna/STICK");
    knownvolumes::recordMeeting(db, later, knownvolumes::Meeting::Seen, tuesday);
    knownvolumes::setNote(db, stick.diskId, QStringLiteral("blue stick, it's in the drawer"));

    KnownVolumes known = knownvolumes::readAll(db);
    ASSERT_EQ(known.size(), 1); // the row of 99990000 came without a meeting: known at the next opening
    knownvolumes::ensureTable(db);
    known = knownvolumes::readAll(db);
    ASSERT_EQ(known.size(), 2);
    const KnownVolume &v = known.at(1);
    EXPECT_EQ(v.diskId, stick.diskId);
    EXPECT_EQ(v.fileSystem, QStringLiteral("vfat"));
    EXPECT_EQ(v.capacity, 8000000000LL);
    EXPECT_EQ(v.lastMountPoint, QStringLiteral("/run/media/anna/STICK"));
    EXPECT_EQ(v.lastScanned, monday);
    EXPECT_EQ(v.lastSeen, tuesday);
    EXPECT_EQ(v.fileCount, 2);
    EXPECT_EQ(v.note, QStringLiteral("blue stick, it's in the drawer"));

    db.exec(QStringLiteral("INSERT INTO SubColl (id, dName) VALUES (1, 'Best')"));
    db.exec(QStringLiteral("INSERT INTO SubCollD (dSubCollectionId, dDataId) VALUES (1, 1), (1, 3)"));
    EXPECT_EQ(knownvolumes::fileCount(db, stick.diskId), 2);
    EXPECT_EQ(knownvolumes::forget(db, stick.diskId), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM maindata")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM SubCollD")), 1);
    known = knownvolumes::readAll(db);
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known.at(0).diskId, QStringLiteral("99990000"));
}
