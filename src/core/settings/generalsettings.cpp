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
    {reg::CONFIRM_DELETE, &GeneralSettings::confirmDelete, false},
    {reg::CONFIRM_DELETE_IF_IN_COLLECTIONS, &GeneralSettings::confirmDeleteIfInCollections, false},
    {reg::CONFIRM_DELETE_TAG, &GeneralSettings::confirmDeleteTag, false},
    {reg::CONFIRM_MASS_UPDATE, &GeneralSettings::confirmMassUpdate, false},
    {reg::CONFIRM_RENAME_FILES, &GeneralSettings::confirmRenameFiles, false},
    {reg::CONFIRM_ORGANIZE_FILES, &GeneralSettings::confirmOrganizeFiles, false},
    {reg::CONFIRM_DELETE_FROM_HARDDISK, &GeneralSettings::confirmDeleteFromHardDisk, false},
    {reg::FIRST_TIME_USAGE, &GeneralSettings::firstTimeUsage, false},
    {reg::SEARCH_REFRESH_PICKLISTS, &GeneralSettings::searchRefreshPicklists, false},
    {reg::SEARCH_DONT_USE_COMBOS, &GeneralSettings::searchUseCombos, true},
    {reg::OGG_USE_ID3, &GeneralSettings::oggUseId3, false},
    {reg::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS,
     &GeneralSettings::diskOrgReplaceDeleteIllegalCharacters, false},
    {reg::DISKORG_DELETE_ILLEGAL_CHARACTERS, &GeneralSettings::diskOrgReplaceIllegalCharacters,
     true},
};

struct IntField {
    QLatin1String name;
    int GeneralSettings::*member;
};

constexpr IntField kInts[] = {
    {reg::MP3_PRIMARY_TAG, &GeneralSettings::mp3PrimaryTag},
    {reg::MAC_PRIMARY_TAG, &GeneralSettings::macPrimaryTag},
};

} // namespace

GeneralSettings SetGeneralDefaults()
{
    return GeneralSettings{};
}

void ReadGeneralSettings(const SettingsStore &store, GeneralSettings &settings)
{
    for (const FlagField &f : kFlags) {
        if (const std::optional<int> v = store.readInt(f.name))
            settings.*f.member = f.inverted ? (*v == 0) : (*v == 1);
    }
    for (const IntField &f : kInts) {
        if (const std::optional<int> v = store.readInt(f.name))
            settings.*f.member = *v;
    }
    const QString replacement = store.ReadRegString(reg::DISKORG_REPLACE_WITH_CHARACTER);
    if (!replacement.isEmpty())
        settings.diskOrgReplaceWithCharacter = replacement.front();
}

GeneralSettings loadGeneralSettings(const SettingsStore &store)
{
    GeneralSettings s = SetGeneralDefaults();
    ReadGeneralSettings(store, s);
    return s;
}

bool WriteGeneralSettings(SettingsStore &store, const GeneralSettings &settings)
{
    QList<SettingValue> values;
    for (const FlagField &f : kFlags) {
        const bool on = settings.*f.member;
        values.append({f.name, (f.inverted ? !on : on) ? 1 : 0});
    }
    for (const IntField &f : kInts)
        values.append({f.name, settings.*f.member});
    if (!settings.diskOrgReplaceWithCharacter.isNull())
        values.append({reg::DISKORG_REPLACE_WITH_CHARACTER,
                       QString(settings.diskOrgReplaceWithCharacter)});
    return store.writeValues(values,
                             QStringLiteral("Kolvane: Couldn't write to registry (GENERAL KEYS)."));
}

} // namespace kolvane
