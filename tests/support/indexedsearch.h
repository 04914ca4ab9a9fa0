#pragma once

// A "Contains" search answered from the archive's text index, for checking that the index
// follows whatever changed the rows.

#include "archive/connection.h"
#include "archive/statement.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

namespace kolvane::test {

// The ids of the rows whose field (by caption) contains the value, sorted; the value must be one
// the index answers (three or more letters, no wildcards).
inline QList<int> idsContaining(Connection &db, const QString &caption, const QString &value)
{
    SimpleSearch form;
    form.field = searchFieldIndex(caption);
    form.condition = int(searchConditions(SearchValueKind::Text).indexOf(QStringLiteral("Contains")));
    form.value = value;
    const SearchStatement s = simpleSearchStatement(form);
    EXPECT_TRUE(s.sql.contains(QLatin1String("maindata_text MATCH"))) << value.toStdString();
    QList<int> ids;
    runSearch(db, s, [&ids](const Statement &row) { ids.append(row.toInt(0)); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace kolvane::test
