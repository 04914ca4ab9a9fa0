#pragma once

#include "collections/collectionstore.h"
#include "settings/confirmation.h"
#include "settings/tipkinds.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

// How a collection window is opened: by an add-to-collection command (its first load stores the
// totals) or otherwise.
enum class CollectionOpenMode { Plain, AfterAdding };

// Whether opening a collection that is open already makes its window store its totals.
enum class StoreTotals { No, Yes };

// Whether the brief help is shown although its kind was switched off (a button asked for it).
enum class TipShow { IfWanted, Always };

// A collection of the main window's list: its id and name.
struct CollectionEntry {
    qint32 id = 0;
    QString name;
};

// What the collection windows, the manager and the add-to-collection menus are given by the
// main window.
struct CollectionServices {
    Connection *connection = nullptr;
    // The collections of the main window's box, ordered by name.
    std::function<QList<CollectionEntry>()> list;
    // The new-collection dialog; the id of the collection made, or nullopt when cancelled.
    std::function<std::optional<qint32>(QWidget *parent)> create;
    // Opens a collection's window, or brings an open one to the front and reloads it; with
    // StoreTotals::Yes an open window stores its totals.
    std::function<void(qint32 id, CollectionOpenMode mode, StoreTotals totals)> open;
    // A collection created in the manager: its window opens at the right half of the frame, the
    // browse window (opened when needed) and an open search window share the left half.
    std::function<void(qint32 id)> openCreated;
    // A collection was created, renamed, deleted or its totals stored: the managers and the main
    // window's box reload.
    std::function<void()> collectionsChanged;
    // A collection was deleted: its window closes.
    std::function<void(qint32 id)> collectionDeleted;
    // The confirmations the user can switch off.
    std::function<bool(const ConfirmationRequest &request)> confirm;
    // The brief-help window (left out when the kind is switched off).
    std::function<void(const QString &title, const QString &text, TipKind kind, TipShow when)> showTip;
    // The properties dialog (the new-collection dialog captioned "Collection properties"): false
    // when cancelled.
    std::function<bool(QWidget *parent, QString &name, CollectionKind &kind)> editProperties;
    // The save dialog of "Save as playlist" (a seam for the tests); empty when cancelled.
    std::function<QString(QWidget *parent, const QString &proposedName)> choosePlaylistFile;
    // The chosen playlist is added to the recent playlists (unset: nothing).
    std::function<void(const QString &file)> playlistSaved;
};

} // namespace kolvane::gui
