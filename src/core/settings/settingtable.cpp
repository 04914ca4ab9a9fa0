/*
 * Holds the list of known settings, giving for each name its kind and the rule for its default.
 * Small helpers build the entries, one helper for each default rule and value type, and buildTable
 * puts them together in three steps. settingTable builds the list on the first call and hands out
 * that same list afterwards; findSetting searches it from the front.
 */
#include "settingnames.h"

namespace kolvane {

namespace {

// The given number is the default; the text slot stays empty because the kind is Integer.
SettingInfo integer(QLatin1String name, int def)
{
    return {name, SettingKind::Integer, SettingDefault::Value, def, QLatin1String("")};
}

// Marks a value whose default rule is LastUsed; the 0 and the empty text only fill the remaining
// slots. The kind is Integer unless the caller passes another, as the three CHECK_ entries do with
// Bool.
SettingInfo lastUsed(QLatin1String name, SettingKind kind = SettingKind::Integer)
{
    return {name, kind, SettingDefault::LastUsed, 0, QLatin1String("")};
}

// For values tested only against 1. shouldShowTip treats the HINT_HIDE values this way, so absent,
// 0 and 2 all have the same effect there.
SettingInfo notOne(QLatin1String name)
{
    return {name, SettingKind::Integer, SettingDefault::NotOne, 0, QLatin1String("")};
}

// Without a second argument the default is the empty text.
SettingInfo text(QLatin1String name, QLatin1String def = QLatin1String(""))
{
    return {name, SettingKind::Text, SettingDefault::Value, 0, def};
}

// For defaults that a single number or text in the table does not express. The kind has no default
// here, since these entries mix Integer, Bool and Binary.
SettingInfo special(QLatin1String name, SettingKind kind)
{
    return {name, kind, SettingDefault::Special, 0, QLatin1String("")};
}

QList<SettingInfo> buildTable()
{
    using namespace keys;
    // Each name should occur once: findSetting returns the first match, so a second entry with the
    // same name would never be found by it.
    QList<SettingInfo> t = {
        integer(CONFIRM_DELETE, 1),
        integer(CONFIRM_DELETE_IF_IN_COLLECTIONS, 1),
        integer(CONFIRM_DELETE_TAG, 1),
        integer(CONFIRM_MASS_UPDATE, 1),
        integer(CONFIRM_RENAME_FILES, 1),
        integer(CONFIRM_ORGANIZE_FILES, 1),
        integer(CONFIRM_DELETE_FROM_HARDDISK, 1),
        integer(FIRST_TIME_USAGE, 1),
        integer(SEARCH_REFRESH_PICKLISTS, 1),
        integer(SEARCH_DONT_USE_COMBOS, 0),
        integer(OGG_USE_ID3, 0),
        integer(MP3_PRIMARY_TAG, 0),
        integer(MAC_PRIMARY_TAG, 0),
        integer(DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, 0),
        integer(DISKORG_DELETE_ILLEGAL_CHARACTERS, 0),
        text(DISKORG_REPLACE_WITH_CHARACTER, QLatin1String(" ")),

        notOne(BROWSE_WINDOW_STARTUP),
        special(INDEX_PAGE_SIZE, SettingKind::Integer),
        text(ARCHIVE_FOLDER),
        notOne(HINT_HIDE_COLLECTIONS),
        notOne(HINT_HIDE_COLLECTION),
        notOne(HINT_HIDE_PLAYLIST),
        notOne(HINT_HIDE_MAIN),

        lastUsed(ADDFILES_SEARCHTYPE),
        lastUsed(ADDFILES_INCLUDE_SUB),
        lastUsed(ADD_FILES_FORMATS_ALL),
        lastUsed(ADD_FILES_FORMATS_MP3),
        lastUsed(ADD_FILES_FORMATS_OGG),
        lastUsed(ADD_FILES_FORMATS_MONKEY),
        lastUsed(ADD_FILES_FORMATS_WAVE),
        text(SEARCH_PATH),

        notOne(HIDE_TECHPANEL),
    };
    // These 21 names share one kind and one default rule, so a loop appends them between the two
    // literal lists, which keeps the table in its written order.
    for (QLatin1String field :
         {FIELD_ARTIST,  FIELD_TITLE,  FIELD_ALBUM,    FIELD_COMPOSER,    FIELD_YEAR,     FIELD_TRACK,
          FIELD_COMMENT, FIELD_GENRE,  FIELD_ENCODER,  FIELD_COPYRIGHT,   FIELD_LANGUAGE, FIELD_LINK,
          FIELD_SIZE,    FIELD_LABEL,  FIELD_SERIALNO, FIELD_DRIVELETTER, FIELD_BITRATE,  FIELD_ADDEDDATE,
          FIELD_PATH,    FIELD_LENGTH, FIELD_FREQUENCY})
        t.append(special(field, SettingKind::Bool)); // the list's initial column set
    t += {
        special(SEARCH_HISTORY, SettingKind::Binary), // no history
        lastUsed(LASTSEARCHTYPE),
        lastUsed(LASTSEARCHFIELD),
        lastUsed(LASTSEARCHCONDITION_CHAR),
        lastUsed(LASTSEARCHCONDITION_INT),
        lastUsed(LAST_BROWSE_TOP_LEVEL),
        lastUsed(MASS_UPDATE_SYNC),
        lastUsed(LAST_MASS_UPDATE_FIELD),
        text(RENAME_FORMAT, QLatin1String("%1 - %2")),
        text(RENAME_FORMAT_PREDEFINED),
        text(DISK_ORG_BASE_DIR),
        text(DISK_ORG_CUSTOM_FILE_NAMES_FORMAT),
        lastUsed(DISK_ORG_ACTION),
        lastUsed(DISK_ORG_REMOVE_EMPTY_FOLDERS),
        lastUsed(DISK_ORG_RANGE),
        lastUsed(DISK_ORG_FOLDER_NAME),
        lastUsed(DISK_ORG_FILE_NAMES),
        lastUsed(CHECK_FIXED_DRIVES, SettingKind::Bool),
        lastUsed(CHECK_NETWORK_COMPUTERS, SettingKind::Bool),
        lastUsed(CHECK_INDIVIDUAL_FILES, SettingKind::Bool),
        integer(LAST_DUPLACTE_SEARCH_METHOD, 0), // the first method
        text(PLAYER_ENQUEUE_COMMAND),
        integer(DELETE_TO_TRASH, 1),
    };
    return t;
}

} // namespace

const QList<SettingInfo> &settingTable()
{
    // Built once, and C++ makes this initialisation safe when several threads call first. The
    // returned reference stays valid for callers until the program ends.
    static const QList<SettingInfo> table = buildTable();
    return table;
}

std::optional<SettingInfo> findSetting(const QString &name)
{
    // The comparison is case-sensitive, and the caller gets a copy of the entry, or nothing for an
    // unknown name.
    for (const SettingInfo &info : settingTable())
        if (info.name == name)
            return info;
    return std::nullopt;
}

QString defaultRenameFormat()
{
    // The same text is the default of RENAME_FORMAT in buildTable. They are separate literals, so
    // a change must be made in both places.
    return QStringLiteral("%1 - %2");
}

} // namespace kolvane
