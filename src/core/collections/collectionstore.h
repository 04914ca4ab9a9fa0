#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolvane {

class Connection;

// Ordered collections keep the positions the user arranges (a playlist); sortable ones are
// sorted by any column.
enum class CollectionKind { Ordered, Sortable };

// One row of SubColl. The totals are the snapshot a collection window last stored.
struct CollectionInfo {
    qint32 id = 0;
    QString name;                                  // dName, at most 100 characters
    QString description;                           // dDescription
    int files = 0;                                 // dFiles
    int lengthMinutes = 0;                         // dLength: total playing time in whole minutes
    int sizeMegabytes = 0;                         // dSize: total size in MB (thousands of KB)
    QDateTime created;                             // dCreatedDate
    CollectionKind kind = CollectionKind::Ordered; // dUsePositions 1: ordered
};

// One line of a collection: a row of SubCollD. The same archive row may be a member twice.
struct CollectionMember {
    qint32 memberId = 0; // SubCollD.id
    qint32 rowId = 0;    // dDataId: the maindata row
    double position = 0; // dPosition: members are listed in ascending position
};

// What a collection's members add up to.
struct CollectionTotals {
    int files = 0;
    qint64 seconds = 0;   // sum of the members' dLength
    qint64 kilobytes = 0; // sum of the members' dFileSize
    // kilobytes / 1000 to the nearest whole number.
    int megabytes() const { return int((kilobytes + 500) / 1000); }
    friend bool operator==(const CollectionTotals &, const CollectionTotals &) = default;
};

// The most characters of a collection name (the width of dName).
inline constexpr int kCollectionNameLength = 100;
// Why a text cannot name a collection: empty or blanks only ("A collection name may not be
// empty"), or longer than kCollectionNameLength characters; empty when it can.
QString collectionNameProblem(const QString &name);

// Creates a collection (empty description, totals 0, created now); returns its id. A name that
// collectionNameProblem refuses throws std::invalid_argument with that text, and nothing is stored.
qint32 createCollection(Connection &connection, const QString &name, CollectionKind kind,
                        const QString &description = {});
std::optional<CollectionInfo> readCollection(Connection &connection, qint32 id);
// Every collection ordered by name (the main window's collections box, the manager, the CLI).
QList<CollectionInfo> listCollections(Connection &connection);
// The collection with this name (exact match first, then ignoring case), or nullopt.
std::optional<qint32> findCollectionByName(Connection &connection, const QString &name);
// "Collection properties": a new name and kind; a name that collectionNameProblem refuses throws
// std::invalid_argument with that text, and the row stays as it was.
void setCollectionProperties(Connection &connection, qint32 id, const QString &name, CollectionKind kind);
// Deletes the collection's memberships and its row, in one transaction. The archive rows stay.
void deleteCollection(Connection &connection, qint32 id);

// Adds archive rows as members, in the order given, each at (the highest position or 0) + 1,
// in one transaction; returns the new member ids. Rows need not be unique: a row added twice is
// a member twice.
QList<qint32> addToCollection(Connection &connection, qint32 collectionId, const QList<qint32> &rowIds);
// Deletes memberships by their member ids.
void removeMembers(Connection &connection, const QList<qint32> &memberIds);
// The members in list order (ascending position, then member id).
QList<CollectionMember> collectionMembers(Connection &connection, qint32 collectionId);
// Writes each member's position back (renumbering after a move or a shuffle), in one transaction.
void writePositions(Connection &connection, const QList<CollectionMember> &members);

// Totals of the members as the archive holds them now (members whose row is gone count as files
// with length and size 0).
CollectionTotals computeCollectionTotals(Connection &connection, qint32 collectionId);
// Stores totals in the SubColl row: dFiles, dLength = seconds / 60 (remainder dropped), dSize = MB.
void storeCollectionTotals(Connection &connection, qint32 collectionId, const CollectionTotals &totals);

// The names of the collections that hold any of these rows, each once (case ignored), in the
// order first met; for the question before rows are deleted.
QStringList collectionsHoldingRows(Connection &connection, const QList<qint32> &rowIds);
// Deletes the memberships whose archive row no longer exists; returns how many.
int removeOrphanMemberships(Connection &connection);

// "3:05:09": hours, two-digit minutes and seconds joined by the locale's time separator.
QString formatTotalLength(qint64 seconds);
// "3:05": the stored minutes as hours and two-digit minutes (the collections manager).
QString formatStoredLength(int minutes);

} // namespace kolvane
