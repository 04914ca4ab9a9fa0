#pragma once

#include <QString>
#include <QStringList>

namespace kolvane::tags {

// The genre table every part of the program shares: the ID3v1 genre byte indexes it, the tag
// editor lists it, and genre names are turned back into bytes with it. 148 names, fixed.
constexpr int kGenreCount = 148;

// The 148 names in index order.
const QStringList &genreNames();

// The name for an index, or an empty text for an index outside 0..147.
QString genreNameAt(int index);

// The first index whose name equals `name` ignoring case, or -1 when none does.
int genreIndexOf(const QString &name);

} // namespace kolvane::tags
