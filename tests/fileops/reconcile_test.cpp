// Reconciliation at the start of a program: one file a killed run or undo left in flight, for
// each state the journal can leave it in and each combination of its old, new and temporary
// paths that exists. Each case sets the files and the journal up as the kill left them and
// checks the files, the row and the journal that reconcileFileOperations leaves.
#include "fileopsfixture.h"

#include "fileops/fileoperations.h"
#include "fileops/reconciliation.h"

#include <unistd.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Where the file's row is after reconciliation.
enum class RowAt { Old, New, CopyDropped };

struct Case {
    const char *what;
    EntryState state;
    EntryKind kind;
    const char *before; // the paths that exist: 'o' old, 'n' new, '=' new as another name of old, 't' temporary
    bool replaced;
    bool caseOnly;     // the new name is the old one in other letter case
    const char *after; // the paths that exist afterwards: 'o', 'n', 't'
    RowAt row;
    int entryState; // the journal's state of the file afterwards; -1: dropped (the file did not move)
    bool found;     // counted as reconciled, not as lost
};

constexpr int kDropped = -1;

// clang-format off
const Case kCases[] = {
    // A run killed before or while moving a file.
    {"copy made, killed before its row: the copy goes", EntryState::Pending, EntryKind::Copy, "on", false, false, "o", RowAt::Old, kDropped, true},
    {"copy that replaced a file stays", EntryState::Pending, EntryKind::Copy, "on", true, false, "on", RowAt::Old, kDropped, true},
    {"copy killed while copying: the temporary copy goes", EntryState::Pending, EntryKind::Copy, "ot", false, false, "o", RowAt::Old, kDropped, true},
    {"move across file systems killed while copying", EntryState::Pending, EntryKind::MoveByCopy, "ot", false, false, "o", RowAt::Old, kDropped, true},
    {"move across file systems, copy in place, source still there", EntryState::Pending, EntryKind::MoveByCopy, "on", false, false, "o", RowAt::Old, kDropped, true},
    {"move across file systems that replaced a file keeps it", EntryState::Pending, EntryKind::MoveByCopy, "on", true, false, "on", RowAt::Old, kDropped, true},
    {"move across file systems done, source gone: the row follows", EntryState::Pending, EntryKind::MoveByCopy, "n", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"move across file systems whose file is gone", EntryState::Pending, EntryKind::MoveByCopy, "t", false, false, "", RowAt::Old, int(EntryState::Pending), false},
    {"case rename killed at the temporary name: back to the old name", EntryState::Pending, EntryKind::Rename, "t", false, true, "o", RowAt::Old, kDropped, true},
    {"renamed, killed before its row: the row follows", EntryState::Pending, EntryKind::Rename, "n", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"case rename on a medium that folds case", EntryState::Pending, EntryKind::Rename, "o=", false, true, "on", RowAt::New, int(EntryState::Done), true},
    {"another name of the same file is not the renamed file", EntryState::Pending, EntryKind::Rename, "o=", false, false, "on", RowAt::Old, int(EntryState::Pending), false},
    {"rename not begun", EntryState::Pending, EntryKind::Rename, "o", false, false, "o", RowAt::Old, kDropped, true},
    {"rename not begun, another file at the target", EntryState::Pending, EntryKind::Rename, "on", false, false, "on", RowAt::Old, kDropped, true},
    {"renamed file that is gone", EntryState::Pending, EntryKind::Rename, "", false, false, "", RowAt::Old, int(EntryState::Pending), false},
    // A run killed before the source of a move across file systems was removed.
    {"source still there: it goes", EntryState::SourceLeft, EntryKind::MoveByCopy, "on", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"source that could not be removed, copy dropped: the row goes back", EntryState::SourceLeft, EntryKind::MoveByCopy, "o", false, false, "o", RowAt::Old, kDropped, true},
    {"source already removed", EntryState::SourceLeft, EntryKind::MoveByCopy, "n", false, false, "n", RowAt::New, int(EntryState::Done), true},
    // An undo killed before or while moving a file back.
    {"undo of a copy, copy removed: its row goes", EntryState::UndoPending, EntryKind::Copy, "o", false, false, "o", RowAt::CopyDropped, kDropped, true},
    {"undo of a copy, copy still there", EntryState::UndoPending, EntryKind::Copy, "on", false, false, "on", RowAt::Old, int(EntryState::Done), true},
    {"undo across file systems, copied back: the copy back goes", EntryState::UndoPending, EntryKind::MoveByCopy, "on", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"undo across file systems, moved file gone: the row goes back", EntryState::UndoPending, EntryKind::MoveByCopy, "o", false, false, "o", RowAt::Old, kDropped, true},
    {"undo across file systems killed while copying back", EntryState::UndoPending, EntryKind::MoveByCopy, "nt", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"undo across file systems, file gone", EntryState::UndoPending, EntryKind::MoveByCopy, "t", false, false, "", RowAt::New, int(EntryState::UndoPending), false},
    {"undo of a case rename killed at the temporary name: on to the new name", EntryState::UndoPending, EntryKind::Rename, "t", false, true, "n", RowAt::New, int(EntryState::Done), true},
    {"undo renamed back, killed before its row: the row goes back", EntryState::UndoPending, EntryKind::Rename, "o", false, false, "o", RowAt::Old, kDropped, true},
    {"undo of a rename not begun", EntryState::UndoPending, EntryKind::Rename, "n", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"undo of a rename whose file is gone", EntryState::UndoPending, EntryKind::Rename, "", false, false, "", RowAt::New, int(EntryState::UndoPending), false},
    // An undo killed before the moved file copied back across file systems was removed.
    {"moved file still there: it goes", EntryState::UndoSourceLeft, EntryKind::MoveByCopy, "on", false, false, "o", RowAt::Old, kDropped, true},
    {"moved file that could not be removed, copy back dropped: the row goes to it", EntryState::UndoSourceLeft, EntryKind::MoveByCopy, "n", false, false, "n", RowAt::New, int(EntryState::Done), true},
    {"moved file already removed", EntryState::UndoSourceLeft, EntryKind::MoveByCopy, "o", false, false, "o", RowAt::Old, kDropped, true},
};
// clang-format on

int entryState(Connection &db)
{
    Statement q(db, QStringLiteral("SELECT dState FROM FileOpEntry"));
    return q.next() ? q.toInt(0) : kDropped;
}

bool rowExists(Connection &db, int id)
{
    Statement q(db, QStringLiteral("SELECT 1 FROM maindata WHERE id = ?"));
    q.bind(1, id);
    return q.next();
}

} // namespace

TEST(Reconcile, EachStateAndPlaceOfAFileLeftInFlight)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Library lib;
        const QString oldFull = lib.root + QStringLiteral("/in/song.mp3");
        const QString newFull = lib.root
                                + (c.caseOnly ? QStringLiteral("/in/SONG.mp3") : QStringLiteral("/out/song.mp3"));
        const QString temp = FileOperationJournal::temporaryName(newFull, 1, 0, TemporaryKind::Part);
        const int id = lib.addAt(oldFull, tagged(QStringLiteral("A"), QStringLiteral("Song")), "old");
        const ArchiveRow oldRow = lib.row(id);
        QDir().mkpath(lib.root + QStringLiteral("/out"));
        const PathMedium medium = mediumOfPath(lib.drives, newFull);
        ASSERT_TRUE(medium.isValid());

        // The files as the kill left them.
        const QString before = QString::fromLatin1(c.before);
        if (before.contains(u'n'))
            writeFile(newFull, "new");
        if (before.contains(u'='))
            ASSERT_EQ(::link(QFile::encodeName(oldFull).constData(), QFile::encodeName(newFull).constData()), 0);
        if (before.contains(u't'))
            writeFile(temp, "temporary");
        if (!before.contains(u'o'))
            ASSERT_TRUE(QFile::remove(oldFull));

        // The journal and the rows as the kill left them: the row is at the new place once the
        // file arrived there and until it is back.
        const FileOperation operation = c.kind == EntryKind::Copy         ? FileOperation::Copy
                                        : c.kind == EntryKind::MoveByCopy ? FileOperation::Move
                                                                          : FileOperation::Rename;
        const bool undoing = c.state == EntryState::UndoPending || c.state == EntryState::UndoSourceLeft;
        int copyId = 0;
        if (operation == FileOperation::Copy && undoing) {
            ArchiveRow copy = oldRow;
            copy.path = medium.storedPath;
            copyId = appendRow(lib.db, copy);
        }
        const bool rowAtNew = operation != FileOperation::Copy
                              && (c.state == EntryState::SourceLeft || c.state == EntryState::UndoPending);
        if (rowAtNew) {
            Statement q(lib.db, QStringLiteral("UPDATE maindata SET dPath = ?, dDriveSerialNumber = ? WHERE id = ?"));
            q.bind(1, medium.storedPath).bind(2, medium.diskId).bind(3, id);
            q.exec();
        }
        Statement run(lib.db,
                      QStringLiteral("INSERT INTO FileOpRun (id, dOperation, dState, dStarted, dFolders, dOwner) "
                                     "VALUES (1, ?, ?, '2026-01-01 00:00:00', '', '999999999:1')"));
        run.bind(1, int(operation)).bind(2, int(undoing ? RunState::Undoing : RunState::Running));
        run.exec();
        Statement entry(lib.db,
                        QStringLiteral(
                            "INSERT INTO FileOpEntry (dRunId, dDataId, dNewDataId, dState, dCrossFs, dReplaced, "
                            "dOldFullPath, dNewFullPath, dTempPath, dOldPath, dOldDiskId, dOldLabel, "
                            "dOldDriveType, dNewPath, dNewDiskId, dNewLabel, dNewDriveType) "
                            "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        entry.bind(1, id)
            .bind(2, copyId)
            .bind(3, int(c.state))
            .bind(4, c.kind == EntryKind::Rename ? 0 : 1)
            .bind(5, c.replaced ? 1 : 0)
            .bind(6, oldFull)
            .bind(7, newFull)
            .bind(8, temp)
            .bind(9, oldRow.path)
            .bind(10, oldRow.diskId)
            .bind(11, oldRow.driveLabel)
            .bind(12, oldRow.driveTypeNo)
            .bind(13, medium.storedPath)
            .bind(14, medium.diskId)
            .bind(15, medium.label)
            .bind(16, medium.typeCode);
        entry.exec();

        const FileRunResult r = reconcileFileOperations(lib.db);
        EXPECT_EQ(r.done, c.found ? 1 : 0);
        EXPECT_EQ(r.failed, c.found ? 0 : 1);
        const QString after = QString::fromLatin1(c.after);
        EXPECT_EQ(QFileInfo::exists(oldFull), after.contains(u'o'));
        EXPECT_EQ(QFileInfo::exists(newFull), after.contains(u'n'));
        EXPECT_EQ(QFileInfo::exists(temp), after.contains(u't'));
        EXPECT_EQ(lib.pathOf(id), c.row == RowAt::New ? newFull : oldFull);
        if (copyId > 0)
            EXPECT_EQ(rowExists(lib.db, copyId), c.row != RowAt::CopyDropped);
        EXPECT_EQ(entryState(lib.db), c.entryState);
        if (c.entryState == int(EntryState::Done) && c.state == EntryState::Pending) {
            Statement q(lib.db, QStringLiteral("SELECT dSize FROM FileOpEntry"));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.toInt64(0), QFileInfo(newFull).size()); // what the next undo checks
        }
    }
}
