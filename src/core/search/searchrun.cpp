/*
 * Executes search statements on a connection, hands each row to a callback and lets a caller stop
 * the work. Both entry points create one AbortHook and pass it to runOne(), which prepares, binds
 * and steps a statement. The hook asks the same check from two places, inside the engine and
 * between rows, and remembers a yes, so that runOne() can tell a requested interruption from a
 * real error.
 */
#include "search/searchrun.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/textindex.h"

#include <sqlite3.h>

namespace kolvane {

TextIndexUse plannedTextIndexUse(Connection &connection)
{
    if (!textindex::exists(connection))
        return TextIndex::Missing;
    TextIndexUse use(TextIndex::Available);
    // Captures the connection by reference, so the returned object must not be used after the
    // connection is gone.
    use.pays = [&connection](const QString &match) { return textindex::narrowsEnough(connection, match); };
    return use;
}

namespace {

// Asks the abort check every this many virtual-machine steps of the engine.
constexpr int kAbortCheckSteps = 20000;
// ... and between rows every this many rows.
constexpr int kAbortCheckRows = 64;

// Installs the abort check as the connection's progress handler for one search.
class AbortHook
{
public:
    // Without a check m_db stays null and no handler is installed or removed. The engine keeps the
    // address of this object, hence no copies, and the check is held by reference, so it must
    // outlive the hook.
    AbortHook(Connection &connection, const SearchAbortCheck &check)
        : m_db(check ? connection.handle() : nullptr), m_check(check)
    {
        if (m_db)
            sqlite3_progress_handler(m_db, kAbortCheckSteps, &AbortHook::callback, this);
    }
    ~AbortHook()
    {
        if (m_db)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    AbortHook(const AbortHook &) = delete;
    AbortHook &operator=(const AbortHook &) = delete;

    bool aborted() const { return m_aborted; }
    bool askBetweenRows()
    {
        // Once the answer was yes the check is not asked again.
        if (m_check && !m_aborted && m_check())
            m_aborted = true;
        return m_aborted;
    }

private:
    // A nonzero result makes SQLite stop the running statement with SQLITE_INTERRUPT.
    static int callback(void *self) { return static_cast<AbortHook *>(self)->askBetweenRows() ? 1 : 0; }

    sqlite3 *m_db;
    const SearchAbortCheck &m_check;
    bool m_aborted = false;
};

// Runs one statement; returns false when the search was aborted.
bool runOne(Connection &connection, const SearchStatement &search, const SearchRowHandler &onRow, AbortHook &hook,
            SearchRunResult &result)
{
    try {
        Statement q(connection, search.sql);
        bindSearchValues(q, search);
        // The check comes before next(), so it is also asked before the first row, at count 0, and
        // a yes at row 64 fetches nothing more. The count runs on across the batches of
        // relistRows().
        while (!(result.rows % kAbortCheckRows == 0 && hook.askBetweenRows()) && q.next()) {
            if (onRow)
                onRow(q);
            ++result.rows;
        }
    } catch (const DatabaseError &e) {
        if (!(hook.aborted() && e.code() == SQLITE_INTERRUPT))
            throw;
    }
    result.aborted = hook.aborted();
    return !result.aborted;
}

} // namespace

void bindSearchValues(Statement &statement, const SearchStatement &search)
{
    // SQL parameters count from 1, the list from 0. What is not a string is bound as a 64-bit
    // integer.
    for (qsizetype i = 0; i < search.values.size(); ++i) {
        const QVariant &v = search.values.at(i);
        if (v.typeId() == QMetaType::QString)
            statement.bind(int(i + 1), v.toString());
        else
            statement.bind(int(i + 1), v.toLongLong());
    }
}

SearchRunResult runSearch(Connection &connection, const SearchStatement &search, const SearchRowHandler &onRow,
                          const SearchAbortCheck &shouldAbort)
{
    SearchRunResult result;
    if (search.isEmpty())
        return result;
    AbortHook hook(connection, shouldAbort);
    runOne(connection, search, onRow, hook, result);
    return result;
}

SearchRunResult relistRows(Connection &connection, const QList<int> &ids, const SearchRowHandler &onRow,
                           const SearchAbortCheck &shouldAbort)
{
    SearchRunResult result;
    // One hook spans all batches, so an abort in one also skips those that follow.
    AbortHook hook(connection, shouldAbort);
    for (const SearchStatement &s : relistStatements(ids)) {
        if (!runOne(connection, s, onRow, hook, result))
            break;
    }
    return result;
}

} // namespace kolvane
