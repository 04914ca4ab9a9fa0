#pragma once

#include <QString>
#include <QStringList>

#include "generalsettings.h"

namespace kolvane {

class SettingsStore;

// The user's answer to a confirmation: "&Ok" gives ok; the box "Don't show this message
// anymore" gives dontAskAgain.
struct ConfirmationAnswer {
    bool ok = false;
    bool dontAskAgain = false;
};

// Asks a confirmation (the desktop program shows the "Confirm" dialog; tests answer directly).
class ConfirmationAsker
{
public:
    virtual ~ConfirmationAsker() = default;
    // helpContext < 0: no help topic ("&Help" disabled).
    virtual ConfirmationAnswer askConfirmation(const QString &message, int helpContext) = 0;
};

// One confirmation that the user can switch off: the general setting that enables it, the text
// and the help topic.
struct ConfirmationRequest {
    bool GeneralSettings::*setting;
    QString text;
    int helpContext;
};

// The confirmations of the program, with their texts.
ConfirmationRequest confirmDeleteFiles(int count);
ConfirmationRequest confirmDeleteFilesInCollections(const QStringList &collectionNames);
ConfirmationRequest confirmRemoveFromCollection();
ConfirmationRequest confirmDeleteTag();
ConfirmationRequest confirmMassUpdate(int count);
ConfirmationRequest confirmRenameFiles(int count);
ConfirmationRequest confirmOrganizeFiles(int count);

// The shared rule: when the request's setting is off, go on without asking. Otherwise ask;
// not ok: return false (the operation does not run). Ok with the box checked: switch the
// setting off, write the general settings, return true. Ok with the box clear: return true.
bool confirmOperation(const ConfirmationRequest &request, GeneralSettings &settings, SettingsStore &store,
                      ConfirmationAsker &asker);

} // namespace kolvane
