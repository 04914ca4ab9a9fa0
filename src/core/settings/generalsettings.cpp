/*
 * Moves the general settings between memory and the store, driven by two tables that pair a value
 * name with a member. Reading and writing loop over the same tables, so a new flag or integer
 * needs one table entry to be handled in both directions. The replacement character fits neither
 * table and is handled separately on each side.
 */
#include "generalsettings.h"

#include "settingnames.h"
#include "settingsstore.h"

namespace kolvane {

namespace {

// One entry per flag of the group: its value name, the member, and whether it is held inverted.
struct FlagField {
    QLatin1String name;
    bool GeneralSettings::*member;
    bool inverted;
};

constexpr FlagField kFlags[] = {
    {keys::CONFIRM_DELETE, &GeneralSettings::confirmDelete, false},
    {keys::CONFIRM_DELETE_IF_IN_COLLECTIONS, &GeneralSettings::confirmDeleteIfInCollections, false},
    {keys::CONFIRM_DELETE_TAG, &GeneralSettings::confirmDeleteTag, false},
    {keys::CONFIRM_MASS_UPDATE, &GeneralSettings::confirmMassUpdate, false},
    {keys::CONFIRM_RENAME_FILES, &GeneralSettings::confirmRenameFiles, false},
    {keys::CONFIRM_ORGANIZE_FILES, &GeneralSettings::confirmOrganizeFiles, false},
    {keys::CONFIRM_DELETE_FROM_HARDDISK, &GeneralSettings::confirmDeleteFromHardDisk, false},
    {keys::FIRST_TIME_USAGE, &GeneralSettings::firstTimeUsage, false},
    {keys::SEARCH_REFRESH_PICKLISTS, &GeneralSettings::searchRefreshPicklists, false},
    {keys::SEARCH_DONT_USE_COMBOS, &GeneralSettings::searchUseCombos, true},
    {keys::OGG_USE_ID3, &GeneralSettings::oggUseId3, false},
    {keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, &GeneralSettings::diskOrgReplaceDeleteIllegalCharacters, false},
    {keys::DISKORG_DELETE_ILLEGAL_CHARACTERS, &GeneralSettings::diskOrgReplaceIllegalCharacters, true},
};

struct IntField {
    QLatin1String name;
    int GeneralSettings::*member;
};

constexpr IntField kInts[] = {
    {keys::MP3_PRIMARY_TAG, &GeneralSettings::mp3PrimaryTag},
    {keys::MAC_PRIMARY_TAG, &GeneralSettings::macPrimaryTag},
};

} // namespace

GeneralSettings setGeneralDefaults()
{
    return GeneralSettings{};
}

void readGeneralSettings(const SettingsStore &store, GeneralSettings &settings)
{
    for (const FlagField &f : kFlags) {
        // An absent value leaves the member as it was, while a present one always sets it. A
        // stored 2 gives false for plain and inverted flags alike, as it is neither 1 nor 0; the
        // next write then stores 0 for a plain flag and 1 for an inverted one.
        if (const std::optional<int> v = store.readInt(f.name))
            settings.*f.member = f.inverted ? (*v == 0) : (*v == 1);
    }
    for (const IntField &f : kInts) {
        if (const std::optional<int> v = store.readInt(f.name))
            settings.*f.member = *v;
    }
    const QString replacement = store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER);
    // Just the first QChar of a longer text is used, and an empty text keeps the current
    // character.
    if (!replacement.isEmpty())
        settings.diskOrgReplaceWithCharacter = replacement.front();
}

GeneralSettings loadGeneralSettings(const SettingsStore &store)
{
    GeneralSettings s = setGeneralDefaults();
    readGeneralSettings(store, s);
    return s;
}

bool writeGeneralSettings(SettingsStore &store, const GeneralSettings &settings)
{
    QList<SettingValue> values;
    for (const FlagField &f : kFlags) {
        const bool on = settings.*f.member;
        values.append({f.name, (f.inverted ? !on : on) ? 1 : 0});
    }
    for (const IntField &f : kInts)
        values.append({f.name, settings.*f.member});
    // A null character is left out of the batch, so this call writes no replacement value for it.
    if (!settings.diskOrgReplaceWithCharacter.isNull())
        values.append({keys::DISKORG_REPLACE_WITH_CHARACTER, QString(settings.diskOrgReplaceWithCharacter)});
    return store.writeValues(values, QStringLiteral("Couldn't write the settings (GENERAL KEYS)."));
}

} // namespace kolvane
