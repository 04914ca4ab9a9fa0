#pragma once

#include <QString>

#include <array>

namespace kolvane {

// One criterion of a search form, as the forms and the search history hold it: the field's
// caption (one of columnCaptions), the condition ("Contains", "=", ...), the value as text, and
// for the rows of the advanced grid the word that joins it to the next row ("AND", "OR",
// "IGNORE"; empty for the simple form's criterion).
struct SearchCriterion {
    QString field;
    QString condition;
    QString value;
    QString combine;

    bool operator==(const SearchCriterion &) const = default;
};

// The advanced form's grid has five criteria rows.
inline constexpr int kSearchGridRows = 5;
using SearchGrid = std::array<SearchCriterion, kSearchGridRows>;

} // namespace kolvane
