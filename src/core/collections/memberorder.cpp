/*
 * Reorders the lines of a collection in memory; storing the new positions is left to the caller,
 * for which writePositions exists. The moves turn the selection into one mark per line, rearrange
 * lines and positions, and hand back the selection at its new places. They reuse the positions the
 * list already had, whereas the shuffle deals out new ones.
 */
#include "memberorder.h"

#include <algorithm>

namespace kolvane {

namespace {

// Exchanges the positions of lines i and j and the lines themselves, so that the list stays
// sorted by position.
void exchange(QList<CollectionMember> &members, QList<bool> &marks, qsizetype i, qsizetype j)
{
    // Both swaps are needed: A at 1 and B at 2 first become A at 2 and B at 1, then change places,
    // so each place keeps its position value.
    std::swap(members[i].position, members[j].position);
    members.swapItemsAt(i, j);
    std::swap(marks[i], marks[j]);
}

QList<bool> marksOf(qsizetype count, const QSet<int> &selected)
{
    QList<bool> marks(count, false);
    // Selected numbers outside the list are dropped here, so the callers can index the marks
    // freely.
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
    // The direction matters. With B and C selected in A B C D, going forwards gives B C A D; going
    // backwards would carry C past both and give C A B D.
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
    // Runs from the end for the same reason as moveSelectedUp runs from the start.
    for (qsizetype i = n - 2; i >= 0; --i) {
        if (marks[i])
            exchange(members, marks, i, i + 1);
    }
    selected = selectionOf(marks);
    return true;
}

bool moveSelectedTo(QList<CollectionMember> &members, QSet<int> &selected, int before)
{
    const qsizetype n = members.size();
    const QList<bool> marks = marksOf(n, selected);
    if (!marks.contains(true))
        return false;
    before = int(std::clamp<qsizetype>(before, 0, n));
    QList<CollectionMember> moved;
    QList<CollectionMember> rest;
    qsizetype restBefore = 0; // lines that stay in front of the moved ones
    for (qsizetype i = 0; i < n; ++i) {
        if (marks[i]) {
            moved.append(members[i]);
        } else {
            rest.append(members[i]);
            // `before` counts lines of the old list, so selected lines in front of it must not be
            // counted. With B and D selected in A B C D E and `before` 4, this ends at 2 and the
            // result is A C B D E.
            if (i < before)
                ++restBefore;
        }
    }
    QList<CollectionMember> result = rest.mid(0, restBefore);
    result.append(moved);
    result.append(rest.mid(restBefore));
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i)
        changed = changed || result[i].memberId != members[i].memberId;
    QList<double> positions;
    positions.reserve(n);
    for (const CollectionMember &m : members)
        positions.append(m.position);
    std::sort(positions.begin(), positions.end());
    for (qsizetype i = 0; i < n; ++i)
        result[i].position = positions[i];
    members = std::move(result);
    selected.clear();
    for (qsizetype i = 0; i < moved.size(); ++i)
        selected.insert(int(restBefore + i));
    return changed;
}

void shuffleMembers(QList<CollectionMember> &members, std::mt19937 &random)
{
    QList<qsizetype> working(members.size());
    for (qsizetype i = 0; i < working.size(); ++i)
        working[i] = i;
    // Each round draws one of the lines not yet placed and gives it the highest free position,
    // from N down to 1; removing it from `working` keeps the positions unique.
    while (!working.isEmpty()) {
        std::uniform_int_distribution<qsizetype> pick(0, working.size() - 1);
        const qsizetype r = pick(random);
        members[working[r]].position = double(working.size());
        working.removeAt(r);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const CollectionMember &a, const CollectionMember &b) { return a.position < b.position; });
}

} // namespace kolvane
