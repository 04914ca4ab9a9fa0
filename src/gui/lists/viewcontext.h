#pragma once

#include "collections/rowdeletion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

class QObject;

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

class BackgroundTask;

// What an adding run ended with.
struct AddOutcome {
    // The run did not start (another run adds meanwhile): `error` says why.
    bool refused = false;
    // Why a folder could not be scanned (no identity), or why the run was refused.
    QString error;
    // The engine error that ended the run, empty without one.
    QString failure;
    // The failures of dropped files, one line each.
    QStringList messages;
    // The rows the run added and kept, in the order they were added (also after a cancel or an
    // engine error).
    QList<qint32> addedIds;
};
using AddFinished = std::function<void(const AddOutcome &outcome)>;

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
    // The adding operations run on a task of their own, a child of `owner` that deletes itself once
    // it has ended. `done` receives what the run ended with on the window thread, after its last
    // report; a run refused at once (another run adds) gets no task: `done` is called before the
    // call returns. The reports of the scans go to `progress` on the window thread (it must live
    // as long as `owner`); while the task runs, cancelling it stops the run at its next file.
    // Adds files dropped on a window to the archive (the failures in AddOutcome::messages).
    std::function<BackgroundTask *(QObject *owner, const QStringList &paths, AddFinished done)> addFiles;
    // Scans folders, one after the other, and adds what they hold; the folders without an
    // identity are named in AddOutcome::error.
    std::function<BackgroundTask *(QObject *owner, const QStringList &folders, Subfolders subfolders,
                                   const QStringList &masks, AddProgress *progress, AddFinished done)>
        addFolder;
    // Scans every local volume and adds what it finds.
    std::function<BackgroundTask *(QObject *owner, const QStringList &masks, AddProgress *progress, AddFinished done)>
        addAllDrives;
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
