// The search index's queue is indexed while the program is idle, never during a run.

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archivetestutil.h"
#include "recordingui.h"
#include "shell/searchindexcatchup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace kolvane::gui {
namespace {

qint64 queued(Connection &db)
{
    return textindex::pendingRows(db, std::numeric_limits<qint64>::max());
}

// Asks the full-text index itself, so a match shows that a row was really indexed and not just
// dropped from the queue. count(*) gives exactly one row even when nothing matches, so the result
// of next() needs no check.
qint64 indexed(Connection &db, const QString &value)
{
    Statement q(db, QStringLiteral("select count(*) from maindata_text where maindata_text match ?"));
    q.bind(1, textindex::matchQuery(QStringLiteral("dArtist"), value));
    q.next();
    return q.toInt64(0);
}

// Without `done` this spins for the full `ms`, which the "nothing was indexed" checks need. `done`
// is tested before each round, so a condition that already holds processes no events.
void runEventsFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SearchIndexCatchUp, IndexesTheQueueWhenIdleAndWaitsForRuns)
{
    QTemporaryDir dir;
    Connection db;
    test::RecordingUi ui;
    openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
    constexpr int kRows = 5000; // more than a commit indexes itself, several steps
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= kRows; ++i) {
        ArchiveRow r = test::sampleRow(i);
        r.artist = QStringLiteral("Waiting Artist %1").arg(i);
        appendRow(db, r);
    }
    db.exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(queued(db), kRows);

    bool busy = true;
    // `busy` is captured by reference, so changing the variable below changes what this same
    // object sees.
    SearchIndexCatchUp catchUp(db, [&busy] { return busy; });
    catchUp.start();
    runEventsFor(300);
    EXPECT_EQ(queued(db), kRows) << "indexed during a run";

    busy = false;
    // No run is reported now; the transaction open on the shared connection is the only thing left
    // to hold indexing back.
    db.exec(QStringLiteral("BEGIN"));
    catchUp.start();
    runEventsFor(300);
    EXPECT_EQ(queued(db), kRows) << "indexed inside another transaction";
    db.exec(QStringLiteral("COMMIT"));

    catchUp.start();
    // 30 seconds is only the upper bound: the loop ends once the queue is empty, and a timeout
    // shows up in the next check.
    runEventsFor(30000, [&] { return queued(db) == 0; });
    EXPECT_EQ(queued(db), 0);
    EXPECT_EQ(indexed(db, QStringLiteral("waiting artist")), kRows);
}

} // namespace
} // namespace kolvane::gui
