/*
 * Reorders a collection's lines in memory; nothing is written to the database here. The two moves
 * turn the selection into one mark per line, exchange marked lines with their neighbours, and turn
 * the marks back into a selection, so that lines, marks and positions stay in step. The shuffle
 * gives out fresh positions and sorts by them.
 */
#include "memberorder.h"

#include <algorithm>

namespace kolvane {

namespace {

// Exchanges the positions of lines i and j and the lines themselves, so that the list stays
// sorted by position.
void exchange(QList<CollectionMember> &members, QList<bool> &marks, qsizetype i, qsizetype j)
{
    // Each slot keeps its position value: with 1 and 2.5, the line moving up takes 1 and the other
    // takes 2.5.
    std::swap(members[i].position, members[j].position);
    members.swapItemsAt(i, j);
    std::swap(marks[i], marks[j]);
}

QList<bool> marksOf(qsizetype count, const QSet<int> &selected)
{
    QList<bool> marks(count, false);
    for (const int i : selected) {
        if (i >= 0 && i < count)
            marks[i] = true;
    }
    return marks;
}

QSet<int> selectionOf(const QList<bool> &marks)
{
    QSet<int> selected;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (marks[i])
            selected.insert(int(i));
    }
    return selected;
}

} // namespace

bool moveSelectedUp(QList<CollectionMember> &members, QSet<int> &selected)
{
    const qsizetype n = members.size();
    QList<bool> marks = marksOf(n, selected);
    if (n < 2 || marks[0] || !marks.contains(true))
        return false;
    // Ascending order moves a block whole: with B and C marked in A B C D, B passes A, then C
    // passes A, giving B C A D.
    for (qsizetype i = 1; i < n; ++i) {
        if (marks[i])
            exchange(members, marks, i, i - 1);
    }
    selected = selectionOf(marks);
    return true;
}

bool moveSelectedDown(QList<CollectionMember> &members, QSet<int> &selected)
{
    const qsizetype n = members.size();
    QList<bool> marks = marksOf(n, selected);
    if (n < 2 || marks[n - 1] || !marks.contains(true))
        return false;
    // Runs backwards so that the last line of a block leaves its slot before the line above needs
    // it.
    for (qsizetype i = n - 2; i >= 0; --i) {
        if (marks[i])
            exchange(members, marks, i, i + 1);
    }
    selected = selectionOf(marks);
    return true;
}

void shuffleMembers(QList<CollectionMember> &members, std::mt19937 &random)
{
    QList<qsizetype> working(members.size());
    for (qsizetype i = 0; i < working.size(); ++i)
        working[i] = i;
    while (!working.isEmpty()) {
        std::uniform_int_distribution<qsizetype> pick(0, working.size() - 1);
        const qsizetype r = pick(random);
        // The position is the number of members still waiting, so three members get 3, 2 and 1 in
        // the order drawn.
        members[working[r]].position = double(working.size());
        working.removeAt(r);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const CollectionMember &a, const CollectionMember &b) { return a.position < b.position; });
}

} // namespace kolvane
