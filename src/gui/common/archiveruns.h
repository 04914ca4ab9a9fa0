#pragma once

#include <QString>

namespace kolvane::gui {

// The runs that change many archive rows from files and hold the archive for a while: adding,
// re-reading tags (both claim the core's ExclusiveRun) and organizing files (counted here while
// it runs). Changing the structure of `maindata` waits until none is under way.
class OrganizingRunScope
{
public:
    OrganizingRunScope();
    ~OrganizingRunScope();
    OrganizingRunScope(const OrganizingRunScope &) = delete;
    OrganizingRunScope &operator=(const OrganizingRunScope &) = delete;
};

// Whether an adding, re-reading or organizing run is under way in the program.
bool archiveRunActive();

// The message shown when a change of the archive's structure has to wait for such a run.
QString archiveRunActiveText();

} // namespace kolvane::gui
