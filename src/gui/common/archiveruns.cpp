/*
 * Joins a count of live scope objects with the core's busy flag into one answer for callers.
 */
#include "archiveruns.h"

#include "tagedit/reread.h"

namespace kolvane::gui {

namespace {

// Overlapping scopes add up: with two open, ending one leaves 1, which still counts as active.
int gOrganizingRuns = 0;

} // namespace

OrganizingRunScope::OrganizingRunScope()
{
    ++gOrganizingRuns;
}

OrganizingRunScope::~OrganizingRunScope()
{
    --gOrganizingRuns;
}

bool archiveRunActive()
{
    return gOrganizingRuns > 0 || ExclusiveRun::isBusy();
}

QString archiveRunActiveText()
{
    return QStringLiteral("Files are being added, re-read or organized. The field size can be changed when that has "
                          "finished.");
}

} // namespace kolvane::gui
