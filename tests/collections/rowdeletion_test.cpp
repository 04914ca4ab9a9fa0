/*
 * Checks how rows are deleted from the archive, with or without their files on disk. A deletion
 * request passes through two separate steps: confirmRowDeletion asks the user and may store that a
 * question is no longer wanted, and deleteArchiveRows does the work and reports which rows went,
 * which stayed and why. The dialog, the finding of files and their removal are passed in, so most
 * tests replace them with the scripted helpers below. Only the last test uses the real remover,
 * with the home directory redirected into the fixture.
 */
#include "../fileops/fileopsfixture.h"

#include "indexedsearch.h"

#include "collections/collectionstore.h"
#include "collections/rowdeletion.h"
#include "settings/confirmation.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDirIterator>
#include <QScopeGuard>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Plays the user: it hands out the prepared answers in order and, once they are used up, says yes
// without switching the question off.
class ScriptedAsker : public ConfirmationAsker
{
public:
    ConfirmationAnswer askConfirmation(const QString &message, int) override
    {
        asked << message;
        return answers.isEmpty() ? ConfirmationAnswer{true, false} : answers.takeFirst();
    }
    QList<ConfirmationAnswer> answers;
    // Tests read this to see which questions came and in what order; an empty list proves that
    // nothing was asked.
    QStringList asked;
};

// Refuses the files whose name contains "locked"; removes the others for good.
class PickyRemover : public FileRemover
{
public:
    // The reason is filled in only on a refusal, and its text ends up in the brackets of the
    // failure message.
    bool removeFile(const QString &path, QString *reason) override
    {
        tried << path;
        if (path.contains(QLatin1String("locked"))) {
            *reason = QStringLiteral("Permission denied");
            return false;
        }
        return QFile::remove(path);
    }
    QStringList tried;
};

// Counts the memberships of all collections together, so a leftover one is seen wherever it is.
int membershipCount(Connection &db)
{
    Statement q(db, QStringLiteral("SELECT count(*) FROM SubCollD"));
    q.next();
    return q.toInt(0);
}

bool rowExists(Connection &db, int id)
{
    Statement q(db, QStringLiteral("SELECT 1 FROM maindata WHERE id = ?"));
    q.bind(1, id);
    return q.next();
}

// Stands in for the lookup of where a row's file is. The result holds either a path or a text
// telling which volume to insert, and that text is what marks the file as out of reach. The
// returned function refers to `lib`, which therefore has to outlive it.
RowLocator locatorOf(Library &lib, const QString &absentDiskId = {})
{
    return [&lib, absentDiskId](const QString &diskId, const QString &label, const QString &stored) {
        if (diskId == absentDiskId)
            return FileLocation{{}, insertVolumeText(diskId, label)};
        return FileLocation{fullPath(stored, diskId, mountedVolumesOf(lib.drives)), {}};
    };
}

} // namespace

TEST(RowDeletionTest, ConfirmationsAskOnceEachAndCanBeSwitchedOff)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/Kolvane.conf"));
    GeneralSettings settings;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("2")));
    const int c = lib.add(QStringLiteral("c.mp3"), tagged(QStringLiteral("C"), QStringLiteral("3")));
    addToCollection(lib.db, createCollection(lib.db, QStringLiteral("Party"), CollectionKind::Ordered), {a});
    addToCollection(lib.db, createCollection(lib.db, QStringLiteral("Car"), CollectionKind::Ordered), {b, a});

    // The parts are the selected rows, the rows that come from a group, the number the question
    // mentions, and where to delete from.
    DeletionRequest request{{a, b, c}, {}, 3, DeleteFrom::Archive};
    ScriptedAsker asker;
    // Yes to the first question and no to the second: one refusal is enough to stop the deletion,
    // and the second question comes only after the first was accepted.
    asker.answers = {{true, false}, {false, false}};
    EXPECT_FALSE(confirmRowDeletion(lib.db, request, settings, store, asker));
    EXPECT_EQ(asker.asked,
              (QStringList{QStringLiteral("Remove 3 file references from the archive?"),
                           QStringLiteral("The items are part of the following collections: \"Party\",\"Car\". If "
                                          "you delete the items, the items will also be removed from these "
                                          "collections. Do you still want to delete?")}));

    // "Don't show this message anymore" on both: the next deletion asks nothing.
    asker.asked.clear();
    asker.answers = {{true, true}, {true, true}};
    EXPECT_TRUE(confirmRowDeletion(lib.db, request, settings, store, asker));
    EXPECT_EQ(asker.asked.size(), 2);
    EXPECT_FALSE(settings.confirmDelete);
    EXPECT_FALSE(settings.confirmDeleteIfInCollections);
    // The fallback is 1, so reading 0 proves that the choice was really written to the store and
    // not only kept in `settings`.
    EXPECT_EQ(store.readIntOr(keys::CONFIRM_DELETE, 1), 0);
    asker.asked.clear();
    EXPECT_TRUE(confirmRowDeletion(lib.db, request, settings, store, asker));
    EXPECT_TRUE(asker.asked.isEmpty());

    // Rows outside every collection: no collection question.
    GeneralSettings fresh;
    // The store still holds the switched-off question, yet it is asked again: the decision follows
    // the settings passed in, not the store.
    EXPECT_TRUE(confirmRowDeletion(lib.db, {{c}, {}, 1, DeleteFrom::Archive}, fresh, store, asker));
    EXPECT_EQ(asker.asked, QStringList{QStringLiteral("Remove 1 file references from the archive?")});
}

TEST(RowDeletionTest, FromTheArchiveRowsGoWithTheirMembershipsAndFilesStay)
{
    Library lib;
    QList<qint32> ids;
    for (int i = 0; i < 1200; ++i)
        ids << lib.add(QStringLiteral("f%1.mp3").arg(i), tagged(QStringLiteral("A"), QString::number(i)));
    const qint32 coll = createCollection(lib.db, QStringLiteral("Party"), CollectionKind::Ordered);
    // Four memberships, of which the two of row 0 and the one of row 5 fall within the deletion.
    // Only that of row 1199 remains.
    addToCollection(lib.db, coll, {ids[0], ids[0], ids[1199], ids[5]});
    const QString file0 = lib.pathOf(ids[0]);

    // Selected lines and a group node's rows, overlapping: each row once.
    DeletionRequest request{{ids[0], ids[0]}, ids.mid(0, 1100), 2, DeleteFrom::Archive};
    // Searched before the deletion as well; otherwise the empty result afterwards could also mean
    // that the index had never known the row.
    EXPECT_EQ(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/f1099.mp3")), QList<int>{ids[1099]});
    // No remover is needed when only the archive is concerned, and the files stay where they are.
    const DeletionOutcome out = deleteArchiveRows(lib.db, request, locatorOf(lib), nullptr);
    EXPECT_EQ(out.deletedIds.size(), 1100);
    // The text index forgets the deleted rows and keeps the others.
    EXPECT_TRUE(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/f1099.mp3")).isEmpty());
    EXPECT_EQ(idsContaining(lib.db, QStringLiteral("Filename"), QStringLiteral("/f1100.mp3")), QList<int>{ids[1100]});
    EXPECT_TRUE(out.failures.isEmpty());
    EXPECT_EQ(out.membershipsRemoved, 3);
    EXPECT_EQ(lib.rowCount(), 100);
    EXPECT_EQ(collectionMembers(lib.db, coll).size(), 1);
    EXPECT_EQ(collectionMembers(lib.db, coll).first().rowId, ids[1199]);
    EXPECT_TRUE(QFile::exists(file0));
}

TEST(RowDeletionTest, FromDiskAFileThatStaysKeepsItsRowAndAbsentMediaAreLeftAlone)
{
    Library lib;
    const int gone = lib.add(QStringLiteral("gone.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const int locked = lib.add(QStringLiteral("locked.mp3"), tagged(QStringLiteral("A"), QStringLiteral("2")));
    const int groupMember = lib.add(QStringLiteral("g.mp3"), tagged(QStringLiteral("A"), QStringLiteral("3")));
    // These two rows are written straight into the archive with the id of a disk that is not
    // mounted, so there is no file for them.
    ArchiveRow away = tagged(QStringLiteral("A"), QStringLiteral("4"));
    away.path = QStringLiteral("/Music/away.mp3");
    away.diskId = QStringLiteral("0BADF00D");
    away.driveLabel = QStringLiteral("STICK");
    const int absentItem = appendRow(lib.db, away);
    away.path = QStringLiteral("/Music/away2.mp3");
    const int absentGroupRow = appendRow(lib.db, away);
    const qint32 coll = createCollection(lib.db, QStringLiteral("Party"), CollectionKind::Ordered);
    addToCollection(lib.db, coll, {gone, locked});
    const QString gonePath = lib.pathOf(gone);
    const QString lockedPath = lib.pathOf(locked);

    PickyRemover remover;
    // Covers a file that goes, one that refuses and one out of reach among the selected rows, plus
    // one reachable and one absent row from the group.
    DeletionRequest request{{gone, locked, absentItem}, {groupMember, absentGroupRow}, 4, DeleteFrom::Disk};
    const DeletionOutcome out = deleteArchiveRows(lib.db, request, locatorOf(lib, QStringLiteral("0BADF00D")),
                                                  &remover);

    EXPECT_EQ(out.deletedIds, (QList<qint32>{gone, groupMember}));
    // Absent rows are treated by how they were chosen: the one selected itself is reported as kept
    // and as a failure, while the one that came with the group is passed over silently. Both keep
    // their rows.
    EXPECT_EQ(out.keptIds, (QList<qint32>{locked, absentItem}));
    // The brackets hold the remover's reason for the locked file and the locator's text for the
    // absent one.
    EXPECT_EQ(out.failures,
              (QStringList{QStringLiteral("Couldn't delete file \"%1\" (Permission denied)").arg(lockedPath),
                           QStringLiteral("Couldn't delete file \"/Music/away.mp3\" (Insert volume STICK (0BADF00D) "
                                          "to use this file)")}));
    EXPECT_FALSE(QFile::exists(gonePath));
    EXPECT_TRUE(QFile::exists(lockedPath));
    EXPECT_TRUE(rowExists(lib.db, locked));
    EXPECT_TRUE(rowExists(lib.db, absentItem));
    EXPECT_TRUE(rowExists(lib.db, absentGroupRow));
    // The membership of the deleted row went with it; that of the locked file stays, like its row.
    EXPECT_EQ(membershipCount(lib.db), 1);
}

TEST(RowDeletionTest, SystemRemoverMovesToTheTrashOrDeletesForGood)
{
    Library lib;
    const QString home = lib.root + QStringLiteral("/home");
    QDir().mkpath(home);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The guard also restores the environment when the test ends early, so later tests in the same
    // process do not see the redirected home.
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        // A null value means the variable was not set before. It is then removed again, since
        // setting it to an empty text would not be the same.
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    });
    // Both variables have to point into the fixture before the remover runs, or the file could
    // land in the trash of whoever runs the tests.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());

    SettingsStore store(lib.root + QStringLiteral("/Kolvane.conf"));
    // Nothing has been written to this store yet, so this shows the default: files go to the
    // trash.
    EXPECT_EQ(diskDeletionSetting(store), DiskDeletion::ToTrash);
    EXPECT_TRUE(deleteFromDiskQuestion(DiskDeletion::ToTrash, 2).contains(QLatin1String("trash")));
    EXPECT_TRUE(deleteFromDiskQuestion(DiskDeletion::Permanently, 2).contains(QLatin1String("permanently")));

    const int trashed = lib.add(QStringLiteral("Ünïcode trash.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const QString trashedPath = lib.pathOf(trashed);
    SystemFileRemover toTrash(diskDeletionSetting(store));
    DeletionOutcome out = deleteArchiveRows(lib.db, {{trashed}, {}, 1, DeleteFrom::Disk}, locatorOf(lib), &toTrash);
    EXPECT_EQ(out.deletedIds, QList<qint32>{trashed});
    EXPECT_FALSE(QFile::exists(trashedPath));
    bool inTrash = false;
    // Hidden entries have to be included, because the trash lies below a folder whose name starts
    // with a dot and would otherwise not be entered.
    for (QDirIterator it(lib.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString p = it.next();
        // The capital T matters: the file's own name contains "trash" in small letters and so
        // cannot satisfy the first test by itself. Comparing the end of the path passes over the
        // .trashinfo note that the trash keeps for each file.
        inTrash = inTrash || (p.contains(QLatin1String("Trash")) && p.endsWith(QStringLiteral("Ünïcode trash.mp3")));
    }
    EXPECT_TRUE(inTrash) << "the file is in a trash folder below the test's home or volume";

    store.writeRegInt(keys::DELETE_TO_TRASH, 0);
    EXPECT_EQ(diskDeletionSetting(store), DiskDeletion::Permanently);
    const int removed = lib.add(QStringLiteral("removed.mp3"), tagged(QStringLiteral("A"), QStringLiteral("2")));
    const QString removedPath = lib.pathOf(removed);
    // A remover is given its way of deleting when it is built, so the changed setting needs a new
    // one; `toTrash` would go on using the trash.
    SystemFileRemover forGood(diskDeletionSetting(store));
    out = deleteArchiveRows(lib.db, {{removed}, {}, 1, DeleteFrom::Disk}, locatorOf(lib), &forGood);
    EXPECT_EQ(out.deletedIds, QList<qint32>{removed});
    EXPECT_FALSE(QFile::exists(removedPath));
}
