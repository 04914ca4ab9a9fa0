#include "archive/transaction.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/textindex.h"

#include <QString>

namespace kolvane {

Transaction::Transaction(Connection &connection, Kind kind) : m_connection(connection)
{
    m_connection.exec(kind == Kind::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_active = true;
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
    if (!m_connection.isReadOnly()) {
        // The archive's text index takes in the few rows an edit queued, so it is current
        // whenever this program has written; a long queue is indexed in steps later.
        Statement &hasIndex = m_connection.cachedStatement(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'maindata_text_pending'"));
        const bool indexed = hasIndex.next();
        hasIndex.reset();
        if (indexed
            && textindex::pendingRows(m_connection, textindex::kRowsIndexedAtCommit + 1)
                   <= textindex::kRowsIndexedAtCommit)
            textindex::indexPendingStep(m_connection, textindex::kRowsIndexedAtCommit);
    }
    m_connection.exec(QStringLiteral("COMMIT"));
    m_active = false;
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
