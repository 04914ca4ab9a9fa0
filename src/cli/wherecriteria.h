#pragma once

#include "clicommand.h"

#include "search/searchgrid.h"
#include "search/searchstatement.h"

#include <QStringList>

#include <functional>

namespace kolvane::cli {

// The criteria "--where FIELD CONDITION VALUE [AND|OR|IGNORE]" ... of the commands that select
// archive rows as the search window's advanced grid does.
class WhereCriteria
{
public:
    enum class Outcome { Taken, NotMine, Failed };

    // Takes a --where option (its three words) or the plain argument that is the combine word
    // after one. Failed sets the error.
    Outcome take(const CliArgument &argument, QString *error);

    int count() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    const SearchGrid &grid() const { return m_grid; }

    // The grid's statement. The grid's own corrections ("<=" becomes "=", a number that is none
    // becomes 0, ...) are handed to warn.
    // A "Contains" is answered from the archive's text index unless it has none (textIndex).
    SearchStatement statement(QString *error, const std::function<void(const QString &)> &warn,
                              const TextIndexUse &textIndex = TextIndex::Available);

private:
    SearchGrid m_grid;
    int m_rows = 0;
    bool m_pendingCombine = false;
};

// The index of the search field with that caption; -1 and the error when there is none.
int searchFieldOrFail(const QString &caption, QString &error);
// The condition of the kind's list that the text names, without regard to case; empty when none.
QString searchConditionOf(SearchValueKind kind, const QString &text);

} // namespace kolvane::cli
