#pragma once

#include <QString>

#include <optional>

namespace kolvane {

class SettingsStore;

// The kinds of the brief-help window. The first four remember "don't show again".
enum class TipKind {
    Collections = 0, // collections manager
    Collection = 1,  // collection window
    Playlist = 2,    // playlist window
    Main = 3,        // the main window
    Browse = 4,      // browse window
    Search = 5,      // search window
};

// The value that hides a kind, or nothing for the kinds that are always shown.
std::optional<QString> tipHideSetting(TipKind kind);

// Whether the brief help of this kind is to be shown: its hide value is not 1.
bool shouldShowTip(const SettingsStore &store, TipKind kind);

// Whether the user asked not to see a tip again (the box of the tips window).
enum class ShowTipAgain { Yes, No };

// The window closed: with ShowTipAgain::No, the kind's hide value becomes 1.
void tipClosed(SettingsStore &store, TipKind kind, ShowTipAgain again);

} // namespace kolvane
