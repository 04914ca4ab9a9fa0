#pragma once

#include "fileops/fileopjournal.h"

#include <optional>

namespace kolvane {

// How a file of a run goes: by one rename(), by a copy whose source is removed once the row
// points at it (a move across file systems), or by a copy that keeps its source (a copy run).
enum class EntryKind { Rename, MoveByCopy, Copy };

// What the start of a program finds of a file a run or an undo left in flight.
struct EntryFacts {
    EntryState state = EntryState::Pending;
    EntryKind kind = EntryKind::Rename;
    bool atOld = false;
    bool atNew = false;
    bool atTemp = false;   // the temporary name of the move exists
    bool replaced = false; // the move replaced a file at its new place
    bool oneFile = false;  // the old and the new path name one file (both exist)
    bool caseOnly = false; // the old and the new path differ in letter case only
};

// What is done to the files (besides removing the temporary copy).
enum class FileFix { None, RemoveNew, RemoveOld, TemporaryToOld, TemporaryToNew };

// What is done to the file's archive row.
enum class RowFix { Keep, ToNew, ToOld, DropCopy };

// How one file is brought in step with its row: the files removed or renamed, the row set to the
// place the file is at, and the entry's new state (none: the file is at neither place).
struct Reconciliation {
    bool removeTemporary = false; // a temporary copy, when there is one, goes
    FileFix file = FileFix::None;
    RowFix row = RowFix::Keep;
    std::optional<EntryState> state;

    friend bool operator==(const Reconciliation &, const Reconciliation &) = default;
};

// The reconciliation of a file from what the journal says of it and which of its paths exist.
Reconciliation reconciliationOf(const EntryFacts &facts);

} // namespace kolvane
