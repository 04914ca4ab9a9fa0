#include "searchindexcatchup.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <sqlite3.h>

namespace kolvane::gui {

namespace {

// Sets the connection's busy time-out for a scope: a step gives way at once when another
// program holds the write lock, instead of freezing the window for the usual wait.
class BusyTimeoutScope
{
public:
    BusyTimeoutScope(Connection &connection, int ms) : m_connection(connection), m_saved(connection.busyTimeoutMs())
    {
        m_connection.setBusyTimeoutMs(ms);
    }
    ~BusyTimeoutScope() { m_connection.setBusyTimeoutMs(m_saved); }
    BusyTimeoutScope(const BusyTimeoutScope &) = delete;
    BusyTimeoutScope &operator=(const BusyTimeoutScope &) = delete;

private:
    Connection &m_connection;
    int m_saved;
};

} // namespace

SearchIndexCatchUp::SearchIndexCatchUp(Connection &connection, std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_connection(connection), m_busy(std::move(busy))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SearchIndexCatchUp::step);
}

void SearchIndexCatchUp::start()
{
    m_timer.start(0);
}

void SearchIndexCatchUp::step()
{
    int next = kIdleCheckMs;
    const auto again = qScopeGuard([&] { m_timer.start(next); });
    if (!m_connection.isOpen() || m_connection.isReadOnly() || sqlite3_get_autocommit(m_connection.handle()) == 0
        || (m_busy && m_busy()))
        return;
    try {
        if (!textindex::exists(m_connection))
            return;
        BusyTimeoutScope noWait(m_connection, 0);
        // Steps for up to ~50 ms, then the event loop runs before the next ones.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 50) {
            Transaction t(m_connection);
            const qint64 rows = textindex::indexPendingStep(m_connection, kRowsPerStep);
            t.commit();
            if (rows == 0)
                return;
        }
        next = 0;
    } catch (const DatabaseError &) {
        // Another program writes (or the archive went away): try again later.
    }
}

} // namespace kolvane::gui
