#pragma once

#include "archive/columnwidths.h"
#include "archive/mountedvolume.h"
#include "settings/confirmation.h"
#include "settings/generalsettings.h"

#include <QString>

#include <functional>

namespace kolvane {
class Connection;
class SettingsStore;
} // namespace kolvane

namespace kolvane::gui {

// What the tag windows need of the program: the archive (its tag-write journal lives there), the
// settings now, the widths of the resizable columns, the mounted media, and the confirmation
// pattern. The main window fills one; the tests fill their own.
struct TagEditServices {
    Connection *connection = nullptr;
    SettingsStore *store = nullptr;
    std::function<GeneralSettings()> settings = [] { return setGeneralDefaults(); };
    std::function<ColumnWidths()> widths = [] { return ColumnWidths{}; };
    std::function<MountedVolumes()> volumes = [] { return MountedVolumes{}; };
    // The confirmation pattern (the "Confirm" dialog with its box); true when the operation may run.
    std::function<bool(const ConfirmationRequest &request)> confirm = [](const ConfirmationRequest &) { return true; };
    // A network computer that files were read from counts as reachable.
    std::function<void(const QString &computer)> addComputer;
};

} // namespace kolvane::gui
