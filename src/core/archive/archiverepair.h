#pragma once

#include <QString>
#include <QtGlobal>

namespace kolvane {

class ArchiveUi;
class Connection;

// Testing the archive's indexes and rebuilding damaged ones. Engine errors propagate as
// DatabaseError unless said otherwise.

enum class TestMode {
    Silent,          // only tell whether the indexes are usable
    ReportAndRepair, // on damaged indexes show the error box and rebuild them
};
enum class TestDepth {
    Quick, // the count of `maindata` only (walks the smallest index)
    Full,  // also PRAGMA quick_check, which reads the whole file
};
// How an opening chooses its test depth.
enum class OpeningTest {
    WholeWhenSmall, // Full for a small archive or after an unclean end (the desktop's start-up)
    CountOnly,      // Quick unless the last session ended uncleanly (short commands run often)
};
// False when the archive's indexes are unusable: a corruption error from the count of `maindata`,
// or (Full) damage reported by PRAGMA quick_check (pages of an index; damage of a table itself
// is reported the same way, and since rebuilding the indexes cannot mend it, the second test
// fails). Other errors of the engine count as usable; errors of other kinds propagate.
bool testArchive(Connection &connection, ArchiveUi &ui, TestMode mode, TestDepth depth = TestDepth::Full);

// The depth openArchive tests with: Full when the last session did not close the archive cleanly
// (a non-empty write-ahead log lies beside it before it is connected), and with WholeWhenSmall
// also for an archive of at most kFullTestMaxBytes; Quick otherwise, so that a large archive, and
// any archive a short command opens, opens fast.
inline constexpr qint64 kFullTestMaxBytes = 64 * 1024 * 1024;
TestDepth openingTestDepth(const QString &archivePath, OpeningTest test = OpeningTest::WholeWhenSmall);

// Rebuilds every index of the archive from its table (REINDEX; an index too damaged for that is
// dropped from the schema and created again). Never fails; the connection is open afterwards.
void rebuildIndexes(Connection &connection);

} // namespace kolvane
