#pragma once

#include "search/searchstatement.h"

#include <QList>

#include <functional>

namespace kolvane {

class Connection;
class Statement;

// How this archive's searches use its text index: not at all when it has none; otherwise for
// each value the index narrows enough (textindex::narrowsEnough), asked of `connection` while
// the statement is built.
TextIndexUse plannedTextIndexUse(Connection &connection);

// Binds a search statement's values to a statement prepared from its SQL.
void bindSearchValues(Statement &statement, const SearchStatement &search);

// Asked while a search runs: every 64 rows, and every 20000 engine steps while the engine works
// towards the next row. Returning true stops the search ("Abort search"); the desktop program lets its
// pending events run here so that the button can be pressed.
using SearchAbortCheck = std::function<bool()>;
// Receives each result row (the list columns) while the statement is positioned on it.
using SearchRowHandler = std::function<void(const Statement &row)>;

struct SearchRunResult {
    int rows = 0;         // rows handed to the handler
    bool aborted = false; // stopped by the abort check; the rows handed over so far stay
};

// runSearch without the window: runs the statement and hands every row to onRow, in the order
// the engine returns them. An empty statement runs nothing and gives 0 rows. Engine errors
// propagate as DatabaseError (except the interruption that an abort causes).
SearchRunResult runSearch(Connection &connection, const SearchStatement &search, const SearchRowHandler &onRow,
                          const SearchAbortCheck &shouldAbort = {});

// relistRows without the window: lists the rows with these ids again, at most 50 ids per
// statement, ordered by id within each batch; rows deleted in the meantime are not listed.
SearchRunResult relistRows(Connection &connection, const QList<int> &ids, const SearchRowHandler &onRow,
                           const SearchAbortCheck &shouldAbort = {});

} // namespace kolvane
