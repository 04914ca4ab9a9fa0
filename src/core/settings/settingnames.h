#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

// The names of every value in the settings file, and what kind each is.
namespace kolvane::keys {

// General settings (GeneralSettings).
inline constexpr QLatin1String CONFIRM_DELETE{"CONFIRM_DELETE"};
inline constexpr QLatin1String CONFIRM_DELETE_IF_IN_COLLECTIONS{"CONFIRM_DELETE_IF_IN_COLLECTIONS"};
inline constexpr QLatin1String CONFIRM_DELETE_TAG{"CONFIRM_DELETE_TAG"};
inline constexpr QLatin1String CONFIRM_MASS_UPDATE{"CONFIRM_MASS_UPDATE"};
inline constexpr QLatin1String CONFIRM_RENAME_FILES{"CONFIRM_RENAME_FILES"};
inline constexpr QLatin1String CONFIRM_ORGANIZE_FILES{"CONFIRM_ORGANIZE_FILES"};
inline constexpr QLatin1String CONFIRM_DELETE_FROM_HARDDISK{"CONFIRM_DELETE_FROM_HARDDISK"};
inline constexpr QLatin1String FIRST_TIME_USAGE{"FIRST_TIME_USAGE"};
inline constexpr QLatin1String SEARCH_REFRESH_PICKLISTS{"SEARCH_REFRESH_PICKLISTS"};
inline constexpr QLatin1String SEARCH_DONT_USE_COMBOS{"SEARCH_DONT_USE_COMBOS"};
inline constexpr QLatin1String OGG_USE_ID3{"OGG_USE_ID3"};
inline constexpr QLatin1String MP3_PRIMARY_TAG{"MP3_PRIMARY_TAG"};
inline constexpr QLatin1String MAC_PRIMARY_TAG{"MAC_PRIMARY_TAG"};
inline constexpr QLatin1String DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS{"DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS"};
inline constexpr QLatin1String DISKORG_DELETE_ILLEGAL_CHARACTERS{"DISKORG_DELETE_ILLEGAL_CHARACTERS"};
inline constexpr QLatin1String DISKORG_REPLACE_WITH_CHARACTER{"DISKORG_REPLACE_WITH_CHARACTER"};

// Start-up and the archive.
inline constexpr QLatin1String BROWSE_WINDOW_STARTUP{"BROWSE_WINDOW_STARTUP"};
inline constexpr QLatin1String INDEX_PAGE_SIZE{"INDEX_PAGE_SIZE"};
inline constexpr QLatin1String ARCHIVE_FOLDER{"ARCHIVE_FOLDER"};

// Brief-help windows.
inline constexpr QLatin1String HINT_HIDE_COLLECTIONS{"HINT_HIDE_COLLECTIONS"};
inline constexpr QLatin1String HINT_HIDE_COLLECTION{"HINT_HIDE_COLLECTION"};
inline constexpr QLatin1String HINT_HIDE_PLAYLIST{"HINT_HIDE_PLAYLIST"};
inline constexpr QLatin1String HINT_HIDE_MAIN{"HINT_HIDE_MAIN"};

// Adding files.
inline constexpr QLatin1String ADDFILES_SEARCHTYPE{"ADDFILES_SEARCHTYPE"};
inline constexpr QLatin1String ADDFILES_INCLUDE_SUB{"ADDFILES_INCLUDE_SUB"};
inline constexpr QLatin1String ADD_FILES_FORMATS_ALL{"ADD_FILES_FORMATS_ALL"};
inline constexpr QLatin1String ADD_FILES_FORMATS_MP3{"ADD_FILES_FORMATS_MP3"};
inline constexpr QLatin1String ADD_FILES_FORMATS_OGG{"ADD_FILES_FORMATS_OGG"};
inline constexpr QLatin1String ADD_FILES_FORMATS_MONKEY{"ADD_FILES_FORMATS_MONKEY"};
inline constexpr QLatin1String ADD_FILES_FORMATS_WAVE{"ADD_FILES_FORMATS_WAVE"};
inline constexpr QLatin1String SEARCH_PATH{"SEARCH_PATH"};

// Result lists, technical panel, search and browse windows.
inline constexpr QLatin1String HIDE_TECHPANEL{"HIDE_TECHPANEL"};
inline constexpr QLatin1String FIELD_ARTIST{"FIELD_ARTIST"};
inline constexpr QLatin1String FIELD_TITLE{"FIELD_TITLE"};
inline constexpr QLatin1String FIELD_ALBUM{"FIELD_ALBUM"};
inline constexpr QLatin1String FIELD_COMPOSER{"FIELD_COMPOSER"};
inline constexpr QLatin1String FIELD_YEAR{"FIELD_YEAR"};
inline constexpr QLatin1String FIELD_TRACK{"FIELD_TRACK"};
inline constexpr QLatin1String FIELD_COMMENT{"FIELD_COMMENT"};
inline constexpr QLatin1String FIELD_GENRE{"FIELD_GENRE"};
inline constexpr QLatin1String FIELD_ENCODER{"FIELD_ENCODER"};
inline constexpr QLatin1String FIELD_COPYRIGHT{"FIELD_COPYRIGHT"};
inline constexpr QLatin1String FIELD_LANGUAGE{"FIELD_LANGUAGE"};
inline constexpr QLatin1String FIELD_LINK{"FIELD_LINK"};
inline constexpr QLatin1String FIELD_SIZE{"FIELD_SIZE"};
inline constexpr QLatin1String FIELD_LABEL{"FIELD_LABEL"};
inline constexpr QLatin1String FIELD_SERIALNO{"FIELD_SERIALNO"};
inline constexpr QLatin1String FIELD_DRIVELETTER{"FIELD_DRIVELETTER"};
inline constexpr QLatin1String FIELD_BITRATE{"FIELD_BITRATE"};
inline constexpr QLatin1String FIELD_ADDEDDATE{"FIELD_ADDEDDATE"};
inline constexpr QLatin1String FIELD_PATH{"FIELD_PATH"};
inline constexpr QLatin1String FIELD_LENGTH{"FIELD_LENGTH"};
inline constexpr QLatin1String FIELD_FREQUENCY{"FIELD_FREQUENCY"};
inline constexpr QLatin1String SEARCH_HISTORY{"SEARCH_HISTORY"};
inline constexpr QLatin1String LASTSEARCHTYPE{"LASTSEARCHTYPE"};
inline constexpr QLatin1String LASTSEARCHFIELD{"LASTSEARCHFIELD"};
inline constexpr QLatin1String LASTSEARCHCONDITION_CHAR{"LASTSEARCHCONDITION_CHAR"};
inline constexpr QLatin1String LASTSEARCHCONDITION_INT{"LASTSEARCHCONDITION_INT"};
inline constexpr QLatin1String LAST_BROWSE_TOP_LEVEL{"LAST_BROWSE_TOP_LEVEL"};

// Tag maintenance and file operations.
inline constexpr QLatin1String MASS_UPDATE_SYNC{"MASS_UPDATE_SYNC"};
inline constexpr QLatin1String LAST_MASS_UPDATE_FIELD{"LAST_MASS_UPDATE_FIELD"};
inline constexpr QLatin1String RENAME_FORMAT{"RENAME_FORMAT"};
inline constexpr QLatin1String RENAME_FORMAT_PREDEFINED{"RENAME_FORMAT_PREDEFINED"};
inline constexpr QLatin1String DISK_ORG_BASE_DIR{"DISK_ORG_BASE_DIR"};
inline constexpr QLatin1String DISK_ORG_CUSTOM_FILE_NAMES_FORMAT{"DISK_ORG_CUSTOM_FILE_NAMES_FORMAT"};
inline constexpr QLatin1String DISK_ORG_ACTION{"DISK_ORG_ACTION"};
inline constexpr QLatin1String DISK_ORG_REMOVE_EMPTY_FOLDERS{"DISK_ORG_REMOVE_EMPTY_FOLDERS"};
inline constexpr QLatin1String DISK_ORG_RANGE{"DISK_ORG_RANGE"};
inline constexpr QLatin1String DISK_ORG_FOLDER_NAME{"DISK_ORG_FOLDER_NAME"};
inline constexpr QLatin1String DISK_ORG_FILE_NAMES{"DISK_ORG_FILE_NAMES"};

// Maintenance.
inline constexpr QLatin1String CHECK_FIXED_DRIVES{"CHECK_FIXED_DRIVES"};
inline constexpr QLatin1String CHECK_NETWORK_COMPUTERS{"CHECK_NETWORK_COMPUTERS"};
inline constexpr QLatin1String CHECK_INDIVIDUAL_FILES{"CHECK_INDIVIDUAL_FILES"};
inline constexpr QLatin1String LAST_DUPLACTE_SEARCH_METHOD{"LAST_DUPLACTE_SEARCH_METHOD"};

// The player hand-off.
inline constexpr QLatin1String PLAYER_ENQUEUE_COMMAND{"PLAYER_ENQUEUE_COMMAND"};
// Deleting files from disk: 1 (default) moves them to the desktop trash, 0 deletes them.
inline constexpr QLatin1String DELETE_TO_TRASH{"DELETE_TO_TRASH"};

} // namespace kolvane::keys

namespace kolvane {

enum class SettingKind { Integer, Bool, Text, Binary };

// What an absent or malformed value means.
enum class SettingDefault {
    Value,    // the fixed default in intDefault / textDefault
    LastUsed, // restores a control to its last state; absent leaves the control as it starts
    NotOne,   // a flag that is on only when the value is exactly 1
    Special,  // described by the reader (check pending, the list's initial columns, no history)
};

struct SettingInfo {
    QLatin1String name;
    SettingKind kind;
    SettingDefault defaultKind;
    int intDefault = 0;            // for Integer/Bool values with SettingDefault::Value
    QLatin1String textDefault{""}; // for Text values with SettingDefault::Value
};

// Every value the program keeps in the settings file, with its kind and default.
const QList<SettingInfo> &settingTable();

// The entry of one name, or nothing for a name the program does not know.
std::optional<SettingInfo> findSetting(const QString &name);

// RENAME_FORMAT: "%1 - %2" when absent or empty.
QString defaultRenameFormat();

} // namespace kolvane
