#include "archive/transaction.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/textindex.h"

#include <QString>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace kolvane {

Transaction::Transaction(Connection &connection, Kind kind) : m_connection(connection)
{
    m_connection.exec(kind == Kind::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_active = true;
    m_begun.start();
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
            // A failed rollback leaves SQLite to roll back when the connection closes.
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    // Only a transaction that has written (and so holds the write lock): one that has only read
    // could not take the lock now without failing at once while another program writes.
    const bool wrote = sqlite3_txn_state(m_connection.handle(), "main") == SQLITE_TXN_WRITE;
    if (wrote) {
        // The archive's text index takes in the few rows an edit queued, so it is current
        // whenever this program has written; a long queue is indexed in steps later.
        Statement &structure = m_connection.cachedStatement(
            QStringLiteral("SELECT (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                           "'maindata_text_pending'), (SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = "
                           "'maindata_keys_stale')"));
        structure.next();
        const bool indexed = !structure.isNull(0);
        const bool keyed = !structure.isNull(1);
        structure.reset();
        // Rows whose artist, album or genre changed get their sort keys again. Keys that cannot be
        // computed now (a damaged index being repaired, a full disk) are left for the next opening.
        if (keyed) {
            try {
                sortkeys::healStaleKeys(m_connection);
            } catch (const DatabaseError &) {
            }
        }
        if (indexed
            && textindex::pendingRows(m_connection, textindex::kRowsIndexedAtCommit + 1)
                   <= textindex::kRowsIndexedAtCommit)
            textindex::indexPendingStep(m_connection, textindex::kRowsIndexedAtCommit);
    }
    m_connection.exec(QStringLiteral("COMMIT"));
    m_active = false;
    if (wrote && m_begun.elapsed() >= kLongHoldMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepAsideMs));
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_connection.isOpen())
        m_connection.exec(QStringLiteral("ROLLBACK"));
}

} // namespace kolvane
