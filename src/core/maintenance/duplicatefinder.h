#pragma once

#include "collections/rowdeletion.h"
#include "maintenance/maintenanceprogress.h"

#include <QList>
#include <QString>

#include <functional>

namespace kolvane {

class Connection;

// The ways of finding rows that may be the same recording.
enum class DuplicateMethod {
    Content,          // the same audio bytes, whatever the tags ("Bit pattern")
    Size,             // the same file size (kilobytes)
    ArtistTitle,      // the same title and artist
    ArtistTitleAlbum, // the same title, artist and album
    Custom,           // the fields the user ticked
};

// The fields a tag method compares; texts without regard to case.
struct DuplicateFields {
    bool artist = false;
    bool title = false;
    bool album = false;
    bool track = false;
    bool fileSize = false;
    bool any() const { return artist || title || album || track || fileSize; }
    static DuplicateFields of(DuplicateMethod method);
};

// Groups of row ids, each of two or more rows, in the order they are listed.
struct DuplicateGroups {
    QList<QList<qint32>> groups;
    qint64 absentLeftOut = 0; // content: rows whose medium is not here (cannot be read)
    qint64 unreadable = 0;    // content: files that could not be opened or read
    qint64 probed = 0;        // content: files whose head and tail were read to find their payload
    qint64 candidatesRead = 0;
    qint64 bytesRead = 0;
    qint64 groupCount = 0; // content: the groups found (also when they were handed over one by one)
    bool cancelled = false;
};

// One statement grouping `maindata` by the chosen fields (texts upper-cased with the archive's
// own case folding); an absent value counts as the empty text (or 0). A row whose chosen texts
// are all empty (an untagged file) is left out: it says nothing about the recording. Groups are
// ordered by the first chosen field (texts descending, numbers ascending), then the rest; the rows
// of a group by id.
DuplicateGroups findDuplicatesByTags(Connection &connection, const DuplicateFields &fields);

// One listed row of a duplicate group, with where its file is stored.
struct DuplicateRow {
    qint32 group = 0; // 1 for the first group listed
    qint32 id = 0;
    QString path; // dPath
    QString diskId;
    QString label;
};

// The groups of findDuplicatesByTags, row by row in the same order, handed to `take` as they are
// read (only one row is ever held back: the first of a value until a second shares it). Returns
// the number of groups. With `progress`, the rows walked and listed are shown (stage
// ComparingFiles, the archive's rows as maximum) and a cancel stops the walk: the groups handed
// over so far stay, and `cancelled` (when given) is set.
qint64 forEachDuplicateByTags(Connection &connection, const DuplicateFields &fields,
                              const std::function<void(const DuplicateRow &)> &take,
                              MaintenanceProgress *progress = nullptr, bool *cancelled = nullptr);

// A file to compare by content. `streamKey` stands for what the archive knows of the file's audio
// stream (format, MPEG header, frames, length): the same payload gives the same key, so files whose
// key no other file shares are never opened. Files without a key all share 0.
struct ContentCandidate {
    qint32 id = 0;
    QString path;
    quint64 streamKey = 0;
};

// Groups files by stream key, then by the size of their audio payload, then reads and hashes
// (XXH3) only those whose key and payload size another file shares; every set of equal payloads is
// one group. Files without audio bytes are never grouped. With a second core the files are shared
// between two threads; progress and cancelling stay on the calling thread.
DuplicateGroups groupByContent(const QList<ContentCandidate> &files, MaintenanceProgress &progress);

// The stream key of an archived row from its `maindata` columns dFormat, dMPEGVersion, dMPEGLayer,
// dMPEGBitrate, dMPEGFrequency, dChannelMode, dMPEGFrames and dLength: a 64-bit hash of them, so
// two different streams rarely share a key (and when they do, their files are only compared).
quint64 streamKeyOf(qint64 format, qint64 version, qint64 layer, qint64 bitRate, qint64 frequency, qint64 channelMode,
                    qint64 frames, double length);

// The content method over the archive: rows whose medium is present (see `locate`) are compared,
// the others are counted in absentLeftOut. The rows' stream columns are the stream keys: a row
// whose stored stream no longer matches its file (changed after it was read) may miss its group.
// With `take`, the listed rows are handed to it (path: the full path that was read) group by group
// instead of being collected in `groups`.
DuplicateGroups findDuplicatesByContent(Connection &connection, const RowLocator &locate, MaintenanceProgress &progress,
                                        const std::function<void(const DuplicateRow &)> &take = {});

} // namespace kolvane
