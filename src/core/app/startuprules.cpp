/*
 * Decides at start-up whether to show the welcome and the browse window, from the stored settings.
 */
#include "startuprules.h"

#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

namespace kolvane {

bool takeFirstTimeUsage(GeneralSettings &settings, SettingsStore &store)
{
    if (!settings.firstTimeUsage)
        return false;
    // Cleared before the write, so that the stored settings carry the new value.
    settings.firstTimeUsage = false;
    writeGeneralSettings(store, settings); // a failure is reported by the store
    return true;
}

bool browseWindowAtStartup(const SettingsStore &store)
{
    return store.readRegInt(keys::BROWSE_WINDOW_STARTUP) == 1;
}

} // namespace kolvane
