#pragma once

#include <QString>

namespace kolvane {

// A count with its noun in the right number: "1 row", "0 rows", "12 rows".
inline QString countedNoun(qint64 count, QLatin1StringView one, QLatin1StringView many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace kolvane
