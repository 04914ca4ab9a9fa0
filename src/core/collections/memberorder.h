#pragma once

#include "collections/collectionstore.h"

#include <QList>
#include <QSet>

#include <random>

namespace kolvane {

// Reordering the lines of an ordered collection. `members` is in list order; `selected` holds
// list positions. Positions are exchanged between neighbours and the list is sorted by position
// again, so a selected block moves by one place. A selection that touches the first line (up)
// or the last line (down) does not move at all. Returns whether anything moved.
bool moveSelectedUp(QList<CollectionMember> &members, QSet<int> &selected);
bool moveSelectedDown(QList<CollectionMember> &members, QSet<int> &selected);
// A drag and drop: the selected lines, in their order, go before the line at list position
// `before` (the list's size or more: to the end); the lines take the positions the list had,
// smallest first. `selected` becomes the moved lines' new list positions. Returns whether the
// order changed.
bool moveSelectedTo(QList<CollectionMember> &members, QSet<int> &selected, int before);
// Gives the members the positions 1..N in a random order and sorts the list by them; every
// order is possible.
void shuffleMembers(QList<CollectionMember> &members, std::mt19937 &random);

} // namespace kolvane
