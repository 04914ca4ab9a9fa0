#pragma once

#include "archive/archiverow.h"
#include "archive/mountedvolume.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

class Connection;
class Statement;

// Finding, reading and deleting archive rows.

// Marks the cached search pick lists stale (through the connection's contents-changed handler);
// called after every statement that changes the archive's contents.
void markPickListsStale(Connection &connection);

// Runs a statement without parameters; with MarkStale::Yes marks the pick lists stale after it.
enum class MarkStale { No, Yes };
void runStatement(Connection &connection, const QString &sql, MarkStale mark);

// The highest id in `maindata`; 0 for an empty table.
int getMaxId(Connection &connection);

// The id of the row of a file (path below its volume and disk identifier); -1 when none.
// A leading drive letter and colon ("C:/Music/a.mp3") is removed from the path first.
int findRow(Connection &connection, const QString &path, const QString &diskId);

// Appends a row with every column of the record (its Id is ignored) and returns the new id.
// Texts are stored as given: cutting them to the column widths and clamping the numbers is the
// caller's business. dDateAdded and dFileDate keep the date only (so they compare equal to
// 'YYYY-MM-DD' literals), dTimeAdded the time of day of dateAdded. Raises
// DatabaseError (SQLITE_CONSTRAINT_UNIQUE) when the file (dPath, dDriveSerialNumber) is already
// archived. Does not mark the pick lists stale: callers adding many rows do that once.
int appendRow(Connection &connection, const ArchiveRow &rec);

// Appends up to kAppendBatch rows as appendRow does, with one statement, and returns their new
// ids in the same order: all rows are added or (on any error, a unique violation included) none.
// Many rows in one statement are added much faster than one by one: the statement journal (which
// the search index's trigger makes every insert keep) is set up once per statement.
inline constexpr qsizetype kAppendBatch = 64;
QList<int> appendRows(Connection &connection, const QList<const ArchiveRow *> &rows);

// The text values of a row to be appended, in UTF-8 as the archive stores them: made ahead of
// the insert (on the thread that read the file), so that the thread holding the archive's write
// lock only hands the bytes over.
class AppendedTexts
{
public:
    AppendedTexts() = default;
    explicit AppendedTexts(const ArchiveRow &row);
    bool isEmpty() const { return m_ends.empty(); }
    // The n-th text value in the order of the insert's columns.
    std::string_view at(size_t n) const;
    // The number of text values, and the column the n-th goes to.
    static size_t count();
    static QLatin1StringView column(size_t n);

private:
    std::string m_bytes;
    std::vector<quint32> m_ends; // where each value ends in m_bytes
};

// appendRows with the texts of each row encoded beforehand (`texts` parallel to `rows`). The
// texts are used during the call only.
QList<int> appendRows(Connection &connection, const QList<const ArchiveRow *> &rows,
                      const QList<const AppendedTexts *> &texts);

// Fill a record from the current row of a select over `maindata` (columns by name, any case).
void readRowComplete(ArchiveRow &rec, const Statement &row);

// The path of a file on this machine now, or an empty text when its medium is not present.
// Local files: the mount point of the first present volume whose disk identifier equals diskId,
// followed by the path; a volume with a sharePrefix (a folder of it mounted on its own, such as a
// btrfs subvolume "/@home") takes only the paths below that folder, without it. Network files (diskId "//SERVER", path "//SERVER/share/dir/a.mp3"): the
// mount point of the first present share whose prefix begins the path, followed by the rest.
QString fullPath(const QString &path, const QString &diskId, const MountedVolumes &volumes);
QString rowFullPath(const ArchiveRow &rec, const MountedVolumes &volumes);

} // namespace kolvane
