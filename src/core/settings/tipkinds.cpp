/*
 * Remembers dismissed brief-help windows as the integer 1 in the settings. Showing and closing
 * both get the name from tipHideSetting, so a kind without one is shown every time and stores
 * nothing.
 */
#include "tipkinds.h"

#include "settingnames.h"
#include "settingsstore.h"

namespace kolvane {

std::optional<QString> tipHideSetting(TipKind kind)
{
    switch (kind) {
    case TipKind::Collections:
        return QString(keys::HINT_HIDE_COLLECTIONS);
    case TipKind::Collection:
        return QString(keys::HINT_HIDE_COLLECTION);
    case TipKind::Playlist:
        return QString(keys::HINT_HIDE_PLAYLIST);
    case TipKind::Main:
        return QString(keys::HINT_HIDE_MAIN);
    case TipKind::Browse:
    case TipKind::Search:
        break;
    }
    return std::nullopt;
}

bool shouldShowTip(const SettingsStore &store, TipKind kind)
{
    const std::optional<QString> name = tipHideSetting(kind);
    // An absent value reads as -1, so the tip shows until exactly 1 is stored.
    return !name || store.readRegInt(*name) != 1;
}

void tipClosed(SettingsStore &store, TipKind kind, ShowTipAgain again)
{
    if (again == ShowTipAgain::Yes)
        return;
    if (const std::optional<QString> name = tipHideSetting(kind))
        store.writeRegInt(*name, 1);
}

} // namespace kolvane
