#pragma once

#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;

// The case-folded keys of the artist, album and genre: columns of `maindata` (dArtistKey,
// dAlbumKey, dGenreKey) holding kolvane_upper() of their texts, which the program sorts and looks
// up by through the indexes maindata_artist, maindata_album and maindata_genre.
//
// No index, trigger or view of the archive calls a function of the program, so any SQLite tool
// can write and check the archive. The program fills the keys when it adds a row; a trigger built
// from SQLite's own functions sets a row's key to NULL whenever its text changes (whoever changes
// it), and the program computes stale keys again at the end of each of its transactions, after its
// own edits of those texts and when it opens the archive. A key is stale when it is NULL while its
// text is not. Until then, searches still find such rows (equalsCondition, distinctKeysStatement);
// only their place in a sorted list waits for the new key.
namespace sortkeys {

struct KeyColumn {
    const char *text; // dArtist
    const char *key;  // dArtistKey
    const char *index;
};
inline constexpr KeyColumn kKeyColumns[] = {
    {"dArtist", "dArtistKey", "maindata_artist"},
    {"dAlbum", "dAlbumKey", "maindata_album"},
    {"dGenre", "dGenreKey", "maindata_genre"},
};

inline constexpr char kStaleTrigger[] = "maindata_keys_stale";

// The key column of a text column (any case), or empty when the column has none.
QString keyColumnOf(const QString &column);

// "<key> = kolvane_upper(?) OR ...": the rows whose text in `column` (one with a key) equals a value
// without regard to case, found through the key's index, rows with stale keys included. The value
// is bound to both parameters.
QString equalsCondition(const QString &column);

// The distinct keys of `column` (one with a key), in order, as a result column "da": those of
// stale rows computed.
QString distinctKeysStatement(const QString &column);

// The key of a text as the program computes it: kolvane_upper() of it, a null text staying null.
QString keyOf(const QString &text);

// The column definitions for CREATE TABLE maindata.
QString columnDefinitions();
// The indexes on the keys and the trigger that marks them stale (IF NOT EXISTS).
QStringList indexAndTriggerStatements();

// Whether the archive's maindata has the key columns.
bool hasKeyColumns(Connection &connection);

// Whether some row has a stale key (looked up through the key indexes).
bool hasStaleKeys(Connection &connection);

// Computes every stale key inside the caller's transaction; returns how many rows changed.
qint64 healStaleKeys(Connection &connection);

// Computes the keys of one row (after the program changed its texts outside a transaction).
void computeKeysOfRow(Connection &connection, qint64 id);

// Whether an index or the trigger of the keys is missing (dropped by another program).
bool lacksIndexOrTrigger(Connection &connection);

// At opening: computes the keys another program left stale and creates their indexes and trigger
// where they were dropped; writes (in one transaction) only when something is to be done, and not
// while another program holds the write lock. Returns whether it wrote.
bool healAtOpening(Connection &connection);

// For a connection that cannot heal the archive (opened read-only): a temporary view of maindata
// under the same name, with the keys computed where the archive lacks them (a missing column or
// stale keys), so that statements see right keys. Does nothing when the keys are all current.
void viewCurrentKeys(Connection &connection);

} // namespace sortkeys

} // namespace kolvane
