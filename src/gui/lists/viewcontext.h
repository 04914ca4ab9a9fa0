#pragma once

#include "collections/rowdeletion.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace kolvane {
enum class Subfolders;
class AddProgress;
class SettingsStore;
} // namespace kolvane

namespace kolvane::gui {

// Which lines of a list an export takes.
enum class ExportedLines { All, Selected };

class MediaState;
class PlayerLauncher;
class ResultList;
struct CollectionServices;
class RowSource;
struct SearchServices;
struct TagEditServices;

// What every list window is given by the main window: the settings, the archive rows, the
// media present now, the collections of the main window's collections box and the adding
// operations of the core.
struct ViewContext {
    SettingsStore *settings = nullptr;
    RowSource *rows = nullptr;
    const MediaState *media = nullptr;
    std::function<QStringList()> collectionNames;
    // The highest row id now (rows added later have greater ids).
    std::function<int()> maxId;
    // The adding operations put the ids of the rows they added and kept into `addedIds` (when
    // given), also when an engine error ends them.
    // Adds files dropped on a window to the archive; returns the failure texts.
    std::function<QStringList(const QStringList &paths, QList<qint32> *addedIds)> addFiles;
    // Scans a folder and adds what it finds; false with the reason when the folder has no identity.
    std::function<bool(const QString &folder, Subfolders subfolders, const QStringList &masks, AddProgress &progress,
                       QString *error, QList<qint32> *addedIds)>
        addFolder;
    // Scans every local volume and adds what it finds.
    std::function<void(const QStringList &masks, AddProgress &progress, QList<qint32> *addedIds)> addAllDrives;
    // What search windows in search mode share (the forms are built only with it).
    const SearchServices *search = nullptr;
    // What the tag editor and the mass update need (their entries are disabled without it).
    const TagEditServices *tagEdit = nullptr;
    // The file operations of the list menus: renaming the selected files, the File Organizer
    // with the list as its selection source. Unset: the entries stay disabled.
    std::function<void(ResultList &list)> renameFiles;
    std::function<void(ResultList &list)> organizeFiles;
    // The export dialog on the list: every line, or the selected lines.
    std::function<void(ResultList &list, ExportedLines lines)> exportList;
    // Plays and enqueues files in the desktop's player (the entries are disabled without it).
    PlayerLauncher *player = nullptr;
    // Removes the selected rows from the archive, or deletes their files from disk too; the
    // failures reach the window through the list's message signal. Unset: the entries stay disabled.
    std::function<void(ResultList &list, DeleteFrom from)> deleteRows;
    // Collections: the add-to-collection menus and the collection windows.
    const CollectionServices *collections = nullptr;
};

} // namespace kolvane::gui
