/*
 * Collects the --where criteria of a command line into a search grid and turns the grid into a
 * search statement. The caller offers each argument to take in command-line order; NotMine hands
 * it back for other use. m_rows counts the rows used and m_pendingCombine says that the last one
 * may still get its combining word. statement is called once all arguments have been offered.
 */
#include "wherecriteria.h"

#include "search/searchfields.h"

#include <QDate>
#include <QLocale>

namespace kolvane::cli {

int searchFieldOrFail(const QString &caption, QString &error)
{
    // A negative index means no such field. The error is written only then, so the caller has to
    // test the result and not the text.
    const int field = searchFieldIndex(caption);
    if (field < 0)
        error = QStringLiteral("\"%1\" is not a field; see kolvane-cli search --help").arg(caption);
    return field;
}

QString searchConditionOf(SearchValueKind kind, const QString &text)
{
    for (const QString &c : searchConditions(kind)) {
        // Returns the list's own spelling and not the user's, so case does not matter on the
        // command line but is uniform in the grid.
        if (c.compare(text, Qt::CaseInsensitive) == 0)
            return c;
    }
    return QString();
}

WhereCriteria::Outcome WhereCriteria::take(const CliArgument &argument, QString *error)
{
    if (argument.option == QLatin1String("--where")) {
        // A further criterion is accepted only after the previous one got its word, which keeps
        // the user from joining two rows by the default IGNORE unawares.
        if (m_pendingCombine) {
            *error = QStringLiteral("AND, OR or IGNORE must follow criterion %1 before the next --where").arg(m_rows);
            return Outcome::Failed;
        }
        if (m_rows == kSearchGridRows) {
            *error = QStringLiteral("at most %1 criteria (--where)").arg(kSearchGridRows);
            return Outcome::Failed;
        }
        if (argument.values.size() != 3) {
            *error = QStringLiteral("--where needs FIELD CONDITION VALUE");
            return Outcome::Failed;
        }
        // The row is counted before its field and condition are checked, so a failure below leaves
        // it in the grid; after Failed the caller must not go on to statement.
        SearchCriterion &row = m_grid[size_t(m_rows++)];
        row.field = argument.values.at(0);
        row.condition = argument.values.at(1);
        row.value = argument.values.at(2);
        // The error pointer is dereferenced here even when all goes well, so it must not be null.
        const int field = searchFieldOrFail(row.field, *error);
        if (field < 0)
            return Outcome::Failed;
        row.field = searchField(field).caption;
        // The conditions allowed depend on the kind of the field, so the field has to be settled
        // first.
        const QString condition = searchConditionOf(searchField(field).kind, row.condition);
        if (condition.isEmpty()) {
            *error = QStringLiteral("\"%1\" is not a condition for %2; use %3")
                         .arg(row.condition, row.field,
                              searchConditions(searchField(field).kind).join(QStringLiteral(", ")));
            return Outcome::Failed;
        }
        row.condition = condition;
        // Stands for the last criterion, after which no word need follow; a later word replaces
        // it.
        row.combine = QStringLiteral("IGNORE");
        m_pendingCombine = true;
        return Outcome::Taken;
    }
    if (!argument.option.isEmpty())
        return Outcome::NotMine;
    const QString a = argument.values.first().toUpper();
    // A word counts only straight after a criterion. After the first one, "and" is stored as "AND"
    // in row 0; a second "and" is then NotMine, as is one before any --where.
    if (m_rows > 0 && m_pendingCombine && gridCombineWords().contains(a)) {
        m_grid[size_t(m_rows - 1)].combine = a;
        m_pendingCombine = false;
        return Outcome::Taken;
    }
    return Outcome::NotMine;
}

SearchStatement WhereCriteria::statement(QString *error, const std::function<void(const QString &)> &warn,
                                         const TextIndexUse &textIndex)
{
    // The grid is checked before the statement is built from it. An empty warn is allowed and
    // drops the messages; calling it untested would throw.
    for (const GridCorrection &c : validateSearchGrid(m_grid, QDate::currentDate())) {
        if (warn)
            warn(c.message);
    }
    return advancedSearchStatement(m_grid, QLocale::system(), error, textIndex);
}

} // namespace kolvane::cli
