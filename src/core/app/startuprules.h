#pragma once

namespace kolvane {

class SettingsStore;
struct GeneralSettings;

// The first-run welcome: when FIRST_TIME_USAGE is on, it is switched off and the general
// settings are written at once, before the welcome is shown, so that closing the program during
// the welcome does not show it again. Returns whether the welcome is to be shown.
bool takeFirstTimeUsage(GeneralSettings &settings, SettingsStore &store);

// Whether the browse window opens at start-up: BROWSE_WINDOW_STARTUP is exactly 1.
bool browseWindowAtStartup(const SettingsStore &store);

} // namespace kolvane
