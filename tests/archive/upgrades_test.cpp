// The numbered structure upgrades: each step from the archive the step before it leaves, and a
// first-version archive brought to the last step by the opening.

#include "archive/archiveopen.h"
#include "archive/archiveupgrades.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"
#include "recordingui.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kolvane {
namespace {

using test::RecordingUi;

// Both names are compared exactly, including case. The values are bound by position, counted from
// 1.
bool hasObject(Connection &db, const char *type, const char *name)
{
    Statement q(db, QStringLiteral("select 1 from sqlite_master where type = ? and name = ?"));
    q.bind(1, QString::fromLatin1(type)).bind(2, QString::fromLatin1(name));
    return q.next();
}

bool hasColumn(Connection &db, const char *table, const char *column)
{
    Statement q(db, QStringLiteral("select 1 from pragma_table_info(?) where name = ?"));
    q.bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(column));
    return q.next();
}

// The archive's tables, triggers and indexes (type:name) with every table's columns and types.
QStringList structure(Connection &db)
{
    QStringList out;
    // The second pattern wants at least one more character after maindata_text, so the tables FTS5
    // keeps for itself and the queue are left out while maindata_text stays. The first leaves out
    // the objects SQLite names itself.
    Statement q(db, QStringLiteral("select type, name from sqlite_master where name not like 'sqlite_%' and name not "
                                   "like 'maindata_text_%' order by type, name"));
    while (q.next()) {
        out << q.toText(0) + QLatin1Char(':') + q.toText(1);
        if (q.toText(0) != QLatin1String("table"))
            continue;
        // Columns are sorted by name and not by position, so a column added at the end by an
        // upgrade compares equal to one a new archive declares further up. Types are put in upper
        // case for the same comparison.
        Statement c(db, QStringLiteral("select name, upper(type) from pragma_table_info(?) order by name"));
        c.bind(1, q.toText(1));
        while (c.next())
            out << QStringLiteral("  ") + c.toText(0) + QLatin1Char(' ') + c.toText(1);
    }
    return out;
}

// What each step brings: false before it, true after it.
const std::map<int, std::function<bool(Connection &)>> &stepEffects()
{
    // The key is the step number. A new step needs an entry here, and the test below stops at once
    // when the number of entries differs from lastStep().
    static const std::map<int, std::function<bool(Connection &)>> effects{
        {1,
         [](Connection &db) { return test::declaredType(db, QStringLiteral("dPath")) == QLatin1String("CHAR(230)"); }},
        {2,
         [](Connection &db) {
             return test::declaredType(db, QStringLiteral("dDriveSerialNumber")) == QLatin1String("CHAR(19)");
         }},
        {3, [](Connection &db) { return hasColumn(db, "maindata", "dFileDate"); }},
        {4,
         [](Connection &db) {
             // Where an effect joins several conditions, one that does not hold is enough for the
             // false expected before the step; after it, all must hold.
             return hasColumn(db, "maindata", "dFileModified") && hasColumn(db, "maindata", "dFileChanged")
                    && hasColumn(db, "tagwrites", "dTempIdentity");
         }},
        {5,
         [](Connection &db) {
             return hasColumn(db, "maindata", "dGenreKey") && hasObject(db, "trigger", "maindata_keys_stale")
                    && hasObject(db, "index", "maindata_artist") && !hasObject(db, "index", "old_artist");
         }},
        {6,
         [](Connection &db) {
             return hasObject(db, "index", "maindata_year") && hasObject(db, "table", "maindata_text");
         }},
        {7,
         [](Connection &db) { return hasObject(db, "table", "FileOpRun") && hasObject(db, "table", "FileOpEntry"); }},
    };
    return effects;
}

TEST(ArchiveUpgradeSteps, EachStepUpgradesTheArchiveTheStepBeforeItLeaves)
{
    ASSERT_EQ(int(stepEffects().size()), archiveupgrades::lastStep());
    int expectedNumber = 0;
    for (const archiveupgrades::Step &step : archiveupgrades::steps()) {
        SCOPED_TRACE(testing::Message() << step.number << " " << step.what);
        // The numbers must run 1, 2, 3 without a gap, because step.number - 1 is used below as the
        // step before.
        EXPECT_EQ(step.number, ++expectedNumber);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kolvane.db"));
        // Every step starts from its own first-version archive, so a fault in one step does not
        // carry over to the next.
        test::createOldArchive(path, 200, 8, false, 30, true);
        Connection db;
        db.open(path);
        RecordingUi ui;
        // The last argument is the step to stop at. For step 1 it is 0, so nothing runs and the
        // recorded step is 0; for step 5 the first four run.
        archiveupgrades::upgrade(db, ui, step.number - 1);
        EXPECT_EQ(archiveupgrades::recordedStep(db), step.number - 1);
        const auto &effect = stepEffects().at(step.number);
        EXPECT_FALSE(effect(db));
        // Rows and structure are taken between the two upgrades, so the comparisons below show
        // what this one step did.
        const QStringList rows = test::dumpRows(db);
        const QStringList before = structure(db);

        archiveupgrades::upgrade(db, ui, step.number);
        EXPECT_EQ(archiveupgrades::recordedStep(db), step.number);
        EXPECT_TRUE(effect(db));
        // The step has to change the structure and must leave the dumped rows as they were.
        EXPECT_NE(structure(db), before);
        EXPECT_EQ(test::dumpRows(db), rows);
        // Every busy state the upgrade began has been ended again.
        EXPECT_EQ(ui.busyDepth, 0);

        // Run again on its own result, the step changes nothing (and a recorded step is not run).
        const QStringList after = structure(db);
        archiveupgrades::UpgradeResult ignored;
        // Called directly, the step runs although its number is recorded, where upgrade() would
        // pass over it. It therefore has to see for itself that its work is done.
        step.run(db, ui, ignored);
        EXPECT_EQ(structure(db), after);
        // Without a number the upgrade goes on to the last step. The call after it gets a recorder
        // of its own, so an event found there can only come from an upgrade with nothing left to
        // do.
        archiveupgrades::upgrade(db, ui);
        RecordingUi again;
        archiveupgrades::upgrade(db, again);
        EXPECT_TRUE(again.events.isEmpty());
    }
}

TEST(ArchiveUpgradeSteps, AFirstVersionArchiveIsBroughtToTheLastStepAtOpening)
{
    QTemporaryDir dir;
    const QString oldPath = dir.filePath(QStringLiteral("old.db"));
    const QString newPath = dir.filePath(QStringLiteral("new.db"));
    test::createOldArchive(oldPath, 200, 8, false, 30, true);
    Connection upgraded;
    RecordingUi ui;
    openArchive(upgraded, {oldPath}, ui);
    Connection made;
    RecordingUi ui2;
    openArchive(made, {newPath}, ui2);
    EXPECT_EQ(archiveupgrades::recordedStep(upgraded), archiveupgrades::lastStep());
    EXPECT_EQ(archiveupgrades::recordedStep(made), archiveupgrades::lastStep());

    // The same structure as a new archive, but for the widths of the first version's resizable
    // columns and the indexes its dictionary had under names of its own.
    const auto comparable = [](Connection &db) {
        // Widths are cut from the types, so CHAR(230) and CHAR(19) both compare as CHAR.
        QStringList s = structure(db);
        for (QString &line : s)
            line.replace(QRegularExpression(QStringLiteral("CHAR\\(\\d+\\)")), QStringLiteral("CHAR"));
        // Only indexes whose names start with maindata_ stay in the comparison; this applies to
        // both archives.
        s.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("index:")) && !line.startsWith(QLatin1String("index:maindata_"));
        });
        // These three carry the prefix kept above, so they have to be taken out by name.
        for (const char *own : {"index:maindata_path_disk", "index:maindata_disk", "index:maindata_drivetype"})
            s.removeAll(QLatin1String(own));
        return s;
    };
    const QStringList expected = comparable(made);
    // Makes sure the filters left something to compare: two empty lists would be equal too. The
    // two blanks before a column are those structure() writes.
    for (const char *line : {"table:FileOpEntry", "trigger:maindata_keys_stale", "  dArtistKey TEXT",
                             "  dFileDate DATE", "index:maindata_year", "table:tagwrites"})
        EXPECT_TRUE(expected.contains(QLatin1String(line))) << line;
    EXPECT_EQ(comparable(upgraded), expected);

    // Opened again, nothing runs.
    upgraded.close();
    // The new recorder holds only what the second opening reports; the first one's messages stay
    // in ui.
    RecordingUi again;
    openArchive(upgraded, {oldPath}, again);
    EXPECT_TRUE(again.eventsStartingWith(QStringLiteral("message:")).isEmpty());
}

} // namespace
} // namespace kolvane
