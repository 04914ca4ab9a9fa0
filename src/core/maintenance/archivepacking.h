#pragma once

#include <QString>

namespace kolvane {

class ArchiveUi;
class Connection;

// The command "Pack database": asks, closes the archive windows, compacts the file (VACUUM,
// which needs the archive to itself) and reports the outcome; true when the file was packed.
// A window that does not close keeps the archive in use: nothing is packed then, and the user is
// told that the archive is needed to itself. Nothing is lost when it fails.
bool packArchive(Connection &connection, ArchiveUi &ui);

// The steps of packArchive, for a program that packs on a thread of its own.
QString packQuestionText();
QString exclusiveRightsText();
struct PackOutcome {
    bool packed = false;
    int failure = 0; // the engine's error code when not packed (SQLITE_INTERRUPT: cancelled)
    QString engineMessage;
};
// Compacts the archive on `connection`, which must be the only one open on it (else SQLITE_BUSY).
PackOutcome packArchiveFile(Connection &connection);
// The box that tells the outcome; nothing for a cancelled pack (nothing was changed).
void reportPackOutcome(const PackOutcome &outcome, ArchiveUi &ui);

// The command "Empty database": after two questions, deletes every row of `maindata` and every
// collection member; the collections stay, empty.
void emptyArchive(Connection &connection, ArchiveUi &ui);

// The steps of emptyArchive: its two questions (true when both were answered "Yes"), and the
// deletion itself, in one transaction.
bool confirmEmptying(ArchiveUi &ui);
void emptyArchiveRows(Connection &connection);

} // namespace kolvane
