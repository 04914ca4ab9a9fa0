#pragma once

namespace kolvane {

class ArchiveUi;
class Connection;

// The command "Pack database": asks, closes the archive windows, compacts the file (VACUUM,
// which needs the archive to itself) and reports the outcome; true when the file was packed.
// A window that does not close keeps the archive in use: nothing is packed then, and the user is
// told that the archive is needed to itself. Nothing is lost when it fails.
bool packArchive(Connection &connection, ArchiveUi &ui);

// The command "Empty database": after two questions, deletes every row of `maindata` and every
// collection member; the collections stay, empty.
void emptyArchive(Connection &connection, ArchiveUi &ui);

} // namespace kolvane
