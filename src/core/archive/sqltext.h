#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kolvane {

// Pieces of SQL statements built from values. Prefer bound parameters (Statement::bind); these
// are for what has to be written into the statement text: id lists, text lists and literals.

// The text as the inside of an SQL string literal: cut at its first NUL character, every single
// quote doubled. The caller puts it between single quotes.
QString sqlText(const QString &text);

// "(1,2,3)" for the ids; an empty text for an empty list.
QString idList(const QList<int> &ids);

// Like idList for at most the first kIdBatchSize ids, which it removes from the list. Callers loop
// until the list is empty, running one statement per batch.
inline constexpr int kIdBatchSize = 50;
QString nextIdBatch(QList<int> &ids);

// "?,?,?": `count` parameter markers for an IN list whose values are bound.
QString placeholderList(qsizetype count);

// "('p1','p2')": each item as a quoted SQL text literal of prefix + item (see sqlText); an empty
// text for an empty list.
QString quotedList(const QStringList &items, const QString &prefix = QString());

// A date as 'YYYY-MM-DD' text (without the quotes). A year below 100 gets "19" in front when it
// is 50 or more, "20" otherwise.
QString isoDate(const QDate &date);
QString isoDate(const QDateTime &date);

} // namespace kolvane
