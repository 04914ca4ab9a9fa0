#pragma once

#include "archive/archiverow.h"
#include "archive/columnwidths.h"
#include "archive/mountedvolume.h"
#include "settings/generalsettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kolvane {

class Connection;

// A field the mass update can set.
struct MassUpdateField {
    QString column;  // "dAlbum"
    QString caption; // "Album"
    bool numeric = false;
};

// The fields offered, in the order offered: Album, Artist, Comment, Composer, Copyright, Encoder,
// Genre, Language, Link, Title, Track, Year.
const QList<MassUpdateField> &massUpdateFields();

// The rows with these ids (read at most 50 ids per statement), in the order of the ids; ids
// without a row are left out.
QList<ArchiveRow> loadRowsById(Connection &connection, const QList<int> &ids);

enum class MassUpdatePolicy {
    UpdateArchiveAlways, // "Update tag if possible. Always update database."
    KeepInSync,          // "Keep tags and database synchronized. Update both or none."
};

struct MassUpdateRequest {
    QString column; // one of massUpdateFields()
    QString text;   // the new value of a text field
    int number = 0; // the new value of Track or Year
    MassUpdatePolicy policy = MassUpdatePolicy::UpdateArchiveAlways;
};

struct MassUpdateResult {
    int written = 0;        // files whose tag took the value
    int notWritten = 0;     // files whose tag did not (absent, unsupported, failed)
    int archived = 0;       // rows updated in the archive
    int statements = 0;     // update statements run (at most 50 ids each)
    QStringList messages;   // under KeepInSync: one line per file left unchanged; under either
                            // policy: one per file refused a track number its tag cannot hold
    QStringList reasons;    // beside each message: why the write failed (may be empty)
    bool cancelled = false; // stopped before the last row: the rows after it were not visited
};

// Sets one field to one value in the primary tag of each row's file and in the archive. Under
// KeepInSync a file whose tag could not take the value keeps its row unchanged and gets a line
// ("Couldn't write to file: " and its path, or "Field not supported by current tag (" ...);
// under UpdateArchiveAlways every row is updated. A file that does not hold its primary tag yet
// gets it whole: the other fields as the file is read now. Texts are stored cut to their columns as
// adding cuts them; the files keep the whole text. `onRow` is called before each row with its
// index; when it returns false the run stops there, and the rows visited until then are still
// updated in the archive as their files were, so tags and archive agree. Tag writes are
// journaled; the connection must not be inside a transaction.
MassUpdateResult runMassUpdate(Connection &connection, const QList<ArchiveRow> &rows, const MassUpdateRequest &request,
                               const GeneralSettings &settings, const MountedVolumes &volumes,
                               const ColumnWidths &widths, const std::function<bool(int)> &onRow = {});

} // namespace kolvane
