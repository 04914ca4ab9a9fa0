#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

// Indexes the rows the archive's search index still has queued (an adding run leaves its rows
// queued; another program's writes wait there too), a small step at a time while the program is
// idle, so no window waits for it. Searches find queued rows anyway; they only get faster as the
// queue empties. A step never waits for another program's write lock, and nothing is done while
// `busy` says a run is under way or a transaction is open on the connection.
class SearchIndexCatchUp : public QObject
{
public:
    SearchIndexCatchUp(Connection &connection, std::function<bool()> busy, QObject *parent = nullptr);

    // Starts looking at the queue (now, then every few seconds while it is empty).
    void start();
    void stop() { m_timer.stop(); }

    static constexpr qint64 kRowsPerStep = 2000;
    static constexpr int kIdleCheckMs = 3000;

private:
    void step();

    Connection &m_connection;
    std::function<bool()> m_busy;
    QTimer m_timer;
};

} // namespace kolvane::gui
