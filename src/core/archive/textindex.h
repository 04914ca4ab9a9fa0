#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace kolvane {

class Connection;

// The text index of `maindata`: an FTS5 table with the trigram tokenizer over the text columns
// that "Contains" searches, so a substring is found without reading every row.
//
// The table is contentless (it holds only the index, keyed by maindata's id; the indexed columns
// of a row are one text, a line break between them). Triggers on `maindata` that use SQLite's
// built-in functions only queue every inserted, changed or deleted row in maindata_text_pending,
// so every writer, this program or any other SQLite tool, keeps it right without knowing it
// exists. This program indexes a short queue when it commits a transaction (edits, re-reads,
// renames, deletions); a long one (an adding run) in steps afterwards, as the desktop program
// when it is idle and kolvane-cli at the end of "add" (into a new archive, kolvane-cli builds it
// on a thread of its own while it adds: TextIndexBuilder). Writing the index row by row from the
// triggers would cost several times what adding a file costs. Searches take the queued rows as
// candidates too, so no row is ever missed while it waits.
//
// The trigram tokenizer folds case one character to one character; kolvane_upper() maps a few
// characters to several ("ß" to "SS", "ﬁ" to "FI"). Those characters are indexed as their
// upper-case expansion, so a search whose letters are ASCII or Latin-1 finds every row
// kolvane_upper() says contains it. The index narrows, the search's own condition decides.
namespace textindex {

inline constexpr char kTable[] = "maindata_text";
inline constexpr char kPendingTable[] = "maindata_text_pending";

// kolvane_index_text(<the indexed columns>): what the index holds for a row. Kolvane indexes rows
// with it; the triggers compute the same text with built-in functions, which builtInIndexText()
// gives (for the columns of the current row of maindata).
inline constexpr char kIndexTextFunction[] = "kolvane_index_text";
void registerFunctions(sqlite3 *db);
QString builtInIndexText();
// The same text from the UTF-8 of the indexed columns (an empty view for NULL), in columns() order:
// byte for byte what builtInIndexText() computes (the triggers rely on that to take a row out of
// the index again), in one pass instead of a replace() per expanded character.
std::string indexText(const std::string_view *values, size_t count);

// The indexed columns of maindata, in the index's order.
const QStringList &columns();

// The characters outside the searchable alphabet whose upper case contains a character of it,
// each with its upper case: what the triggers store in their place.
const std::vector<std::pair<char32_t, std::u32string>> &expandedCharacters();

// Whether a character may appear in a value answered from the index: ASCII and the Latin-1
// letters except "ß", "ÿ" (whose case partners lie outside Latin-1) and the signs × and ÷.
bool isSearchableCharacter(char32_t c);

// The statements that create the index table (with its merge settings), its queue and the three
// triggers (no rows are indexed).
QStringList createStatements();
// Those of the index table and its merge settings only.
QStringList indexTableStatements();

// FTS5 merges an index's segments once a level holds 4 of them, and all of a level at once at 16.
// The index is merged less eagerly (16 and 64): building it for a million rows then takes about a
// third less time, and a search reads a few more segments, which costs it nothing measurable.
// Whether the archive's index has these settings, and giving them to an index made without them.
bool hasMergeSettings(Connection &connection);
void applyMergeSettings(Connection &connection);

// Indexes the rows of maindata with ?1 < id <= ?2 (for building the index of an existing archive).
QString fillStatement();

// The most rows a commit indexes itself; a longer queue is left to indexPendingStep().
inline constexpr qint64 kRowsIndexedAtCommit = 2000;

// The number of queued rows, counted up to `atMost`.
qint64 pendingRows(Connection &connection, qint64 atMost);

// Indexes up to `maxRows` queued rows (the lowest ids) and takes them off the queue, inside the
// caller's transaction; returns how many it took (0: the queue is empty).
qint64 indexPendingStep(Connection &connection, qint64 maxRows);

// Each changed row leaves its old entry in the index as a deletion marker until the segments
// holding it are merged, which the automatic merges of a large index rarely reach: after an
// update of many rows (at least kLargeUpdateRows and one in kLargeUpdateShare of the archive)
// the index is merged into one segment without them. compact() does it whatever the size (when
// the archive is packed). Both do nothing when the archive has no index.
inline constexpr qint64 kLargeUpdateRows = 1000;
inline constexpr qint64 kLargeUpdateShare = 16;
void mergeAfterUpdate(Connection &connection, qint64 changedRows);
void compact(Connection &connection);

// Empties the index and its queue, for an archive whose rows are all being deleted.
void forgetEverything(Connection &connection);

// Whether the archive has the index and its queue.
bool exists(Connection &connection);

// A value whose candidates are more than one in kCommonShare of the archive's rows (and at least
// kCommonRowsAtLeast) is common: testing every row finds it about as fast as the index, and
// testing in archive order reaches the first matching rows at once.
inline constexpr qint64 kCommonShare = 16;
inline constexpr qint64 kCommonRowsAtLeast = 1000;

// Whether the full-text query `match` (see matchQuery) narrows the rows enough for the index to
// pay: its candidates, with the rows still queued, are fewer than the common threshold. Counts at
// most that many, so a common value costs a few milliseconds to recognise.
bool narrowsEnough(Connection &connection, const QString &match);

// The full-text query that narrows a "Contains" search of `column` for `value` (already cut at a
// NUL) to the rows that may contain it (in any indexed column: the search's own condition then
// decides): up to eight trigrams of the value, joined by AND; empty when the index cannot answer the value (it has
// "%" or "_", fewer than three characters, or a character outside the searchable alphabet) or
// the column is not indexed.
QString matchQuery(const QString &column, const QString &value);

} // namespace textindex

} // namespace kolvane
