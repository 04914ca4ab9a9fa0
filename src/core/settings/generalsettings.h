#pragma once

#include <QChar>

namespace kolvane {

class SettingsStore;

// The general settings group, held in memory for the whole run by the main window (and read
// once by kolvane-cli). Flags are true when their stored integer is exactly 1, except the two
// held inverted (searchUseCombos, diskOrgReplaceIllegalCharacters), which are true when the
// stored integer is 0.
struct GeneralSettings {
    bool confirmDelete = true;                          // CONFIRM_DELETE
    bool confirmDeleteIfInCollections = true;           // CONFIRM_DELETE_IF_IN_COLLECTIONS
    bool confirmDeleteTag = true;                       // CONFIRM_DELETE_TAG
    bool confirmMassUpdate = true;                      // CONFIRM_MASS_UPDATE
    bool confirmRenameFiles = true;                     // CONFIRM_RENAME_FILES
    bool confirmOrganizeFiles = true;                   // CONFIRM_ORGANIZE_FILES
    bool confirmDeleteFromHardDisk = true;              // CONFIRM_DELETE_FROM_HARDDISK (kept, unused)
    bool firstTimeUsage = true;                         // FIRST_TIME_USAGE
    bool searchRefreshPicklists = true;                 // SEARCH_REFRESH_PICKLISTS
    bool searchUseCombos = true;                        // SEARCH_DONT_USE_COMBOS, inverted (kept, unused)
    bool oggUseId3 = false;                             // OGG_USE_ID3
    int mp3PrimaryTag = 0;                              // MP3_PRIMARY_TAG: 0 ID3v2, other values ID3v1
    int macPrimaryTag = 0;                              // MAC_PRIMARY_TAG: 0 APE, 1 ID3v1, 2 ID3v2
    bool diskOrgReplaceDeleteIllegalCharacters = false; // DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS
    // DISKORG_DELETE_ILLEGAL_CHARACTERS, inverted: true = replace illegal characters,
    // false = delete them.
    bool diskOrgReplaceIllegalCharacters = true;
    QChar diskOrgReplaceWithCharacter = QLatin1Char(' '); // DISKORG_REPLACE_WITH_CHARACTER

    friend bool operator==(const GeneralSettings &, const GeneralSettings &) = default;
};

// The defaults of a fresh user profile.
GeneralSettings setGeneralDefaults();

// Reads the group over the given values: each value that is absent or malformed leaves that
// one setting as it was in `settings` (so start from setGeneralDefaults()).
void readGeneralSettings(const SettingsStore &store, GeneralSettings &settings);

// Convenience: the defaults, then the stored values.
GeneralSettings loadGeneralSettings(const SettingsStore &store);

// Writes the whole group at once. On failure reports
// "Couldn't write the settings (GENERAL KEYS)." and returns false; the in-memory
// values are kept either way.
bool writeGeneralSettings(SettingsStore &store, const GeneralSettings &settings);

} // namespace kolvane
