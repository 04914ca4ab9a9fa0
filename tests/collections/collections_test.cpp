/*
 * Checks collections of archive rows at two levels. The store functions create, fill, rename,
 * total and delete collections in the database of a Library fixture. The order functions move,
 * drag and shuffle a list of members in memory and touch no database. The two meet in a cycle that
 * the last test walks through: read the members, reorder the list, write the positions back and
 * read again. Throughout, a membership has an id and a position of its own, so one row can be in a
 * collection several times.
 */
#include "../fileops/fileopsfixture.h"

#include "collections/collectionstore.h"
#include "collections/memberorder.h"

#include <QLocale>

using namespace kolvane;
using namespace kolvane::test;

namespace {

QList<double> positionsOf(const QList<CollectionMember> &members)
{
    QList<double> out;
    for (const CollectionMember &m : members)
        out << m.position;
    return out;
}

QList<qint32> rowsOf(const QList<CollectionMember> &members)
{
    QList<qint32> out;
    for (const CollectionMember &m : members)
        out << m.rowId;
    return out;
}

// The size is given in kilobytes and the length in seconds, the units in which the totals are
// summed.
ArchiveRow sized(int kb, double seconds)
{
    ArchiveRow r = tagged(QStringLiteral("A"), QStringLiteral("T"));
    r.fileSize = kb;
    r.length = seconds;
    return r;
}

} // namespace

TEST(CollectionStoreTest, CreateAddRemoveAndDeleteKeepTheRulesOfPositionsAndRows)
{
    Library lib;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("2")));

    // The name holds both an apostrophe and double quotes, so it would be damaged or refused if it
    // were pasted into SQL without care.
    const qint32 party = createCollection(lib.db, QStringLiteral("Party's \"best\""), CollectionKind::Ordered);
    const qint32 car = createCollection(lib.db, QStringLiteral("car"), CollectionKind::Sortable);
    const auto info = readCollection(lib.db, party);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, QStringLiteral("Party's \"best\""));
    EXPECT_EQ(info->kind, CollectionKind::Ordered);
    EXPECT_EQ(info->files, 0);
    EXPECT_EQ(info->lengthMinutes, 0);
    EXPECT_EQ(info->sizeMegabytes, 0);
    // A few seconds of tolerance, since the creation time and the current time are taken at
    // different moments.
    EXPECT_LE(qAbs(info->created.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(readCollection(lib.db, car)->kind, CollectionKind::Sortable);

    // The first member gets position 1; a row added twice is a member twice.
    const QList<qint32> first = addToCollection(lib.db, party, {a, b, a});
    // The ids returned are those of the new memberships, one for each row given and in the same
    // order, not the ids of the rows.
    EXPECT_EQ(first.size(), 3);
    QList<CollectionMember> members = collectionMembers(lib.db, party);
    EXPECT_EQ(rowsOf(members), (QList<qint32>{a, b, a}));
    EXPECT_EQ(positionsOf(members), (QList<double>{1, 2, 3}));

    // Positions continue from the highest, whatever was removed before.
    removeMembers(lib.db, {first[0], first[1]});
    addToCollection(lib.db, party, {b});
    members = collectionMembers(lib.db, party);
    EXPECT_EQ(rowsOf(members), (QList<qint32>{a, b}));
    EXPECT_EQ(positionsOf(members), (QList<double>{3, 4}));

    // Listed by name; found by name exactly, then ignoring case.
    QStringList names;
    for (const CollectionInfo &c : listCollections(lib.db))
        names << c.name;
    // Capitals sort before small letters here, so "Party" comes before "car"; an order that
    // ignored case would put them the other way round.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Party's \"best\""), QStringLiteral("car")}));
    // No collection is spelled "CAR", so this one is found only by the second search, which
    // ignores case.
    EXPECT_EQ(findCollectionByName(lib.db, QStringLiteral("CAR")), car);
    EXPECT_FALSE(findCollectionByName(lib.db, QStringLiteral("bus")));

    setCollectionProperties(lib.db, car, QStringLiteral("Car 2"), CollectionKind::Ordered);
    EXPECT_EQ(readCollection(lib.db, car)->name, QStringLiteral("Car 2"));
    EXPECT_EQ(readCollection(lib.db, car)->kind, CollectionKind::Ordered);

    // Deleting a collection removes its memberships and leaves the archive rows.
    addToCollection(lib.db, car, {a});
    deleteCollection(lib.db, party);
    EXPECT_FALSE(readCollection(lib.db, party));
    EXPECT_TRUE(collectionMembers(lib.db, party).isEmpty());
    // Row a was in both collections. Deleting one of them must not touch its membership in the
    // other.
    EXPECT_EQ(collectionMembers(lib.db, car).size(), 1);
    EXPECT_EQ(lib.rowCount(), 2);
}

TEST(CollectionStoreTest, ANameIsNeitherEmptyNorLongerThanItsColumn)
{
    Library lib;
    const QString longest = QString(99, u'x') + QStringLiteral("\U0001F3B5"); // 100 characters, 101 UTF-16 units
    const qint32 c = createCollection(lib.db, longest, CollectionKind::Ordered);
    EXPECT_EQ(readCollection(lib.db, c)->name, longest);
    // Blanks around a name are accepted; only a name made of nothing but blanks counts as empty.
    EXPECT_TRUE(collectionNameProblem(QStringLiteral(" a ")).isEmpty());

    // The last name is 101 characters in 102 UTF-16 units. Together with `longest`, which is
    // accepted at 101 units, it shows that the limit counts characters and not the units
    // QString::size() gives.
    const struct {
        QString name;
        const char *problem;
    } refused[] = {
        {QString(), "A collection name may not be empty"},
        {QStringLiteral(" \t "), "A collection name may not be empty"},
        {QString(101, u'x'), "A collection name may have at most 100 characters"},
        {QString(100, u'x') + QStringLiteral("\U0001F3B5"), "A collection name may have at most 100 characters"},
    };
    // The same rule is tested at each entrance: the plain check returns the text, while creating
    // and changing a collection throw. Code that skips the check still cannot store a bad name.
    for (const auto &r : refused) {
        EXPECT_EQ(collectionNameProblem(r.name), QLatin1String(r.problem));
        try {
            createCollection(lib.db, r.name, CollectionKind::Ordered);
            ADD_FAILURE() << "created " << r.name.toStdString();
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), r.problem);
        }
        EXPECT_THROW(setCollectionProperties(lib.db, c, r.name, CollectionKind::Sortable), std::invalid_argument);
    }
    // Nothing is left of the refused calls: no second collection, and the kind is still Ordered
    // although every refused change also asked for Sortable.
    ASSERT_EQ(listCollections(lib.db).size(), 1);
    EXPECT_EQ(readCollection(lib.db, c)->name, longest);
    EXPECT_EQ(readCollection(lib.db, c)->kind, CollectionKind::Ordered);
}

TEST(CollectionStoreTest, TotalsAndTheirTexts)
{
    Library lib;
    // The two lengths are 11008.6 and 100.4 seconds, 11109 together. Cutting the fraction off each
    // row before adding would give 11108, so the test would notice.
    const int a = lib.add(QStringLiteral("a.mp3"), sized(1500, 3 * 3600 + 5 * 60 + 9 - 100.4));
    const int b = lib.add(QStringLiteral("b.mp3"), sized(2500, 100.4));
    const qint32 c = createCollection(lib.db, QStringLiteral("C"), CollectionKind::Ordered);
    addToCollection(lib.db, c, {a, b});

    const CollectionTotals totals = computeCollectionTotals(lib.db, c);
    EXPECT_EQ(totals.files, 2);
    EXPECT_EQ(totals.seconds, 3 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(totals.kilobytes, 4000);
    EXPECT_EQ(totals.megabytes(), 4);
    // Computing does not store anything by itself; the stored figures that readCollection returns
    // follow only after this call.
    storeCollectionTotals(lib.db, c, totals);
    const CollectionInfo info = *readCollection(lib.db, c);
    EXPECT_EQ(info.files, 2);
    // 11109 seconds are 185 minutes and 9 seconds, and the stored total keeps whole minutes. That
    // is why the text of a stored length has no seconds, while the text of a computed total does.
    EXPECT_EQ(info.lengthMinutes, 185);
    EXPECT_EQ(info.sizeMegabytes, 4);

    // The separator is taken from a formatted text, its second character, instead of being written
    // out here, so the expected texts follow whatever separator the formatting uses.
    const QString sep = formatStoredLength(0).mid(1, 1);
    EXPECT_EQ(formatTotalLength(totals.seconds),
              QStringLiteral("3") + sep + QStringLiteral("05") + sep + QStringLiteral("09"));
    EXPECT_EQ(formatStoredLength(185), QStringLiteral("3") + sep + QStringLiteral("05"));
    // 135 minutes are 2 * 60 + 15. With 185 minutes, which need a leading zero, this covers both
    // forms of the minutes.
    EXPECT_EQ(formatStoredLength(135), QStringLiteral("2") + sep + QStringLiteral("15"));

    // A member whose row is gone counts as a file of length and size 0; removing every member
    // gives totals of 0.
    Statement(lib.db, QStringLiteral("DELETE FROM maindata WHERE id = %1").arg(b)).exec();
    // Only the 1500 kilobytes of a are left in the sum, although the membership of b still exists
    // until the next line removes it.
    EXPECT_EQ(computeCollectionTotals(lib.db, c).kilobytes, 1500);
    EXPECT_EQ(removeOrphanMemberships(lib.db), 1);
    // After the orphan is gone, the membership of a is the only one, so removing the first empties
    // the collection.
    removeMembers(lib.db, {collectionMembers(lib.db, c).first().memberId});
    storeCollectionTotals(lib.db, c, computeCollectionTotals(lib.db, c));
    EXPECT_EQ(readCollection(lib.db, c)->files, 0);
    EXPECT_EQ(readCollection(lib.db, c)->lengthMinutes, 0);
    EXPECT_EQ(readCollection(lib.db, c)->sizeMegabytes, 0);
}

TEST(CollectionStoreTest, NamesOfTheCollectionsHoldingRowsComeOnceInTheOrderMet)
{
    Library lib;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("2")));
    const int loose = lib.add(QStringLiteral("c.mp3"), tagged(QStringLiteral("C"), QStringLiteral("3")));
    const qint32 party = createCollection(lib.db, QStringLiteral("Party"), CollectionKind::Ordered);
    const qint32 car = createCollection(lib.db, QStringLiteral("Car"), CollectionKind::Ordered);
    // Differs from the first name only in case. It holds b, but it is left out of the result
    // because "Party" was already met through a.
    const qint32 party2 = createCollection(lib.db, QStringLiteral("PARTY"), CollectionKind::Ordered);
    addToCollection(lib.db, party, {a, a});
    addToCollection(lib.db, car, {b});
    addToCollection(lib.db, party2, {b});
    // Party is met through a, where it counts once despite two memberships, and Car through b. The
    // loose row adds nothing.
    EXPECT_EQ(collectionsHoldingRows(lib.db, {a, b, loose}),
              (QStringList{QStringLiteral("Party"), QStringLiteral("Car")}));
    EXPECT_TRUE(collectionsHoldingRows(lib.db, {loose}).isEmpty());
}

TEST(MemberOrderTest, MovingASelectedBlockUpAndDown)
{
    // Membership ids start at 101 and row ids at 1, so a mix-up of the two shows up in the
    // expected rows.
    auto lines = [](int n) {
        QList<CollectionMember> m;
        for (int i = 1; i <= n; ++i)
            m.append({100 + i, i, double(i)});
        return m;
    };
    struct Case {
        const char *what;
        bool up;
        QSet<int> selected;
        QList<qint32> rows;
        QSet<int> selectedAfter;
        bool moved;
    };
    const QList<Case> cases = {
        {"third up", true, {2}, {1, 3, 2}, {1}, true},
        {"first up does not move", true, {0}, {1, 2, 3}, {0}, false},
        {"block of two up", true, {1, 2}, {2, 3, 1}, {0, 1}, true},
        {"touching the first line: nothing moves", true, {0, 2}, {1, 2, 3}, {0, 2}, false},
        {"first down", false, {0}, {2, 1, 3}, {1}, true},
        {"last down does not move", false, {2}, {1, 2, 3}, {2}, false},
        {"two apart down", false, {0, 1}, {3, 1, 2}, {1, 2}, true},
    };
    for (const Case &c : cases) {
        QList<CollectionMember> m = lines(3);
        QSet<int> selected = c.selected;
        // The list and the selection are both changed in place, so the selection keeps pointing at
        // the same members; the result says whether anything moved.
        const bool moved = c.up ? moveSelectedUp(m, selected) : moveSelectedDown(m, selected);
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_EQ(rowsOf(m), c.rows) << c.what;
        // The positions belong to the lines and not to the members: a member that moves takes over
        // the position of its new line, so the list stays ascending.
        EXPECT_EQ(positionsOf(m), (QList<double>{1, 2, 3})) << c.what;
        EXPECT_EQ(selected, c.selectedAfter) << c.what;
    }
}

// A drag puts the selected lines, in their order, before the line it is dropped on; the lines
// take the positions the list had, in the new order.
TEST(MemberOrderTest, DraggedLinesGoBeforeTheLineTheyAreDroppedOn)
{
    // `before` is an index into the list as it was before the drag. The length of the list means
    // the end, and so does a larger number.
    struct Case {
        const char *what;
        QSet<int> selected;
        int before;
        QList<qint32> rows;
        QSet<int> selectedAfter;
        bool moved;
    };
    const QList<Case> cases = {
        {"block of two to the end", {0, 1}, 4, {3, 4, 1, 2}, {2, 3}, true},
        {"last to the top", {3}, 0, {4, 1, 2, 3}, {0}, true},
        {"two apart gather", {0, 3}, 2, {2, 1, 4, 3}, {1, 2}, true},
        {"onto itself", {1, 2}, 2, {1, 2, 3, 4}, {1, 2}, false},
        {"just after itself", {1}, 2, {1, 2, 3, 4}, {1}, false},
        {"beyond the end", {0}, 9, {2, 3, 4, 1}, {3}, true},
        {"nothing selected", {}, 0, {1, 2, 3, 4}, {}, false},
    };
    for (const Case &c : cases) {
        // Positions with gaps, as deleting members leaves them.
        QList<CollectionMember> m = {{101, 1, 1}, {102, 2, 3}, {103, 3, 7}, {104, 4, 10}};
        QSet<int> selected = c.selected;
        EXPECT_EQ(moveSelectedTo(m, selected, c.before), c.moved) << c.what;
        EXPECT_EQ(rowsOf(m), c.rows) << c.what;
        // The gaps survive the move: the lines still hold 1, 3, 7 and 10 and are not numbered
        // afresh.
        EXPECT_EQ(positionsOf(m), (QList<double>{1, 3, 7, 10})) << c.what;
        EXPECT_EQ(selected, c.selectedAfter) << c.what;
    }
}

TEST(MemberOrderTest, ShuffleGivesAPermutationAndEveryOrderCanCome)
{
    // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
    std::mt19937 random(7);
    QSet<QList<qint32>> orders;
    for (int round = 0; round < 200; ++round) {
        QList<CollectionMember> m = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
        shuffleMembers(m, random);
        EXPECT_EQ(positionsOf(m), (QList<double>{1, 2, 3}));
        QList<qint32> rows = rowsOf(m);
        // The order is recorded before the sort below, which destroys it in order to check that no
        // row was lost or doubled.
        orders.insert(rows);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (QList<qint32>{1, 2, 3}));
    }
    // Three members have 3 * 2 * 1 = 6 orders. In 200 fair rounds the chance of missing one is
    // negligible, so a shuffle that cannot reach some order is caught.
    EXPECT_EQ(orders.size(), 6);
}

TEST(CollectionStoreTest, PositionsSurviveAWriteBack)
{
    Library lib;
    const int a = lib.add(QStringLiteral("a.mp3"), tagged(QStringLiteral("A"), QStringLiteral("1")));
    const int b = lib.add(QStringLiteral("b.mp3"), tagged(QStringLiteral("B"), QStringLiteral("2")));
    const int c = lib.add(QStringLiteral("c.mp3"), tagged(QStringLiteral("C"), QStringLiteral("3")));
    const qint32 coll = createCollection(lib.db, QStringLiteral("X"), CollectionKind::Ordered);
    addToCollection(lib.db, coll, {a, b, c});
    QList<CollectionMember> m = collectionMembers(lib.db, coll);
    QSet<int> selected{2};
    ASSERT_TRUE(moveSelectedUp(m, selected));
    writePositions(lib.db, m);
    EXPECT_EQ(rowsOf(collectionMembers(lib.db, coll)), (QList<qint32>{a, c, b}));
}
