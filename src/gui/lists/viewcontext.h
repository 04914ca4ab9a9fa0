#pragma once

#include "collections/rowdeletion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kolvane {
enum class Subfolders;
class AddProgress;
class SettingsStore;
} // namespace kolvane

namespace kolvane::gui {

// Which lines of a list an export takes.
enum class ExportedLines { All, Selected };

class MediaState;
class FilePlayer;
class ResultList;
struct CollectionServices;
class RowSource;
struct SearchServices;

// A file the tag editor is opened on: its path now and its archive row.
struct TaggedFile {
    QString path;
    qint32 rowId = 0;
};

// A collection the add-to-collection menus offer.
struct CollectionChoice {
    qint32 id = 0;
    QString name;
};

// What every list window is given by the main window: the settings, the archive rows, the
// media present now, the collections of the main window's collections box and the adding
// operations of the core. The lists reach the tag windows, the collections and the player only
// through it (the wiring in commands/ fills it).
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
    // The tag editor on `files` from `start` (its entries are disabled without it); each file
    // whose tag was saved has its archive row updated from the tag, then rowUpdated(index).
    std::function<void(QWidget *parent, const QList<TaggedFile> &files, int start,
                       const std::function<void(int index)> &rowUpdated)>
        editTags;
    // The mass update of the rows (its entry is disabled without it); true when rows changed.
    std::function<bool(QWidget *parent, const QList<qint32> &rowIds)> modifyTags;
    // The file operations of the list menus: renaming the selected files, the File Organizer
    // with the list as its selection source. Unset: the entries stay disabled.
    std::function<void(ResultList &list)> renameFiles;
    std::function<void(ResultList &list)> organizeFiles;
    // The export dialog on the list: every line, or the selected lines.
    std::function<void(ResultList &list, ExportedLines lines)> exportList;
    // Plays and enqueues files in the desktop's player (the entries are disabled without it).
    FilePlayer *player = nullptr;
    // Removes the selected rows from the archive, or deletes their files from disk too; the
    // failures reach the window through the list's message signal. Unset: the entries stay disabled.
    std::function<void(ResultList &list, DeleteFrom from)> deleteRows;
    // Collections: what the collection windows and the manager are given.
    const CollectionServices *collections = nullptr;
    // The add-to-collection menus of the lists (their entries are disabled without them): the
    // collections offered, a new collection (its id, or nullopt when cancelled), and adding rows
    // to a collection, whose window then shows them (failures are shown over `parent`).
    std::function<QList<CollectionChoice>()> collectionChoices;
    std::function<std::optional<qint32>(QWidget *parent)> newCollection;
    std::function<void(QWidget *parent, qint32 collectionId, const QList<qint32> &rowIds)> addToCollection;
};

} // namespace kolvane::gui
