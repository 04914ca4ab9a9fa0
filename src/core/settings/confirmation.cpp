/*
 * Builds the confirmation questions and applies one rule for asking them. A request carries a
 * pointer to the GeneralSettings flag that governs it, so confirmOperation can test and clear the
 * right flag without knowing which operation is meant. Both collection questions share one flag,
 * so switching off either silences the other.
 */
#include "confirmation.h"

#include "settingsstore.h"

namespace kolvane {

ConfirmationRequest confirmDeleteFiles(int count)
{
    return {&GeneralSettings::confirmDelete,
            QStringLiteral("Remove ") + QString::number(count) + QStringLiteral(" file references from the archive?"),
            18};
}

ConfirmationRequest confirmDeleteFilesInCollections(const QStringList &collectionNames)
{
    QStringList quoted;
    for (const QString &name : collectionNames)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    const bool one = quoted.size() == 1;
    // The plural form also covers an empty list. Each arg() runs on its own literal before the
    // names are added, so a collection named "%1" appears unchanged.
    return {&GeneralSettings::confirmDeleteIfInCollections,
            QStringLiteral("The items are part of the following %1: ")
                    .arg(one ? QStringLiteral("collection") : QStringLiteral("collections"))
                + quoted.join(QLatin1Char(','))
                + QStringLiteral(". If you delete the items, the items will also be removed from %1. Do you still "
                                 "want to delete?")
                      .arg(one ? QStringLiteral("this collection") : QStringLiteral("these collections")),
            18};
}

ConfirmationRequest confirmRemoveFromCollection()
{
    return {&GeneralSettings::confirmDeleteIfInCollections, QStringLiteral("Remove selected items from collection?"),
            -1};
}

ConfirmationRequest confirmDeleteTag()
{
    return {&GeneralSettings::confirmDeleteTag, QStringLiteral("Remove tag?"), 18};
}

namespace {

// "1 file", "7 files".
QString filesText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

} // namespace

ConfirmationRequest confirmMassUpdate(int count)
{
    return {&GeneralSettings::confirmMassUpdate, QStringLiteral("Update ") + filesText(count) + QLatin1Char('?'), 4};
}

ConfirmationRequest confirmRenameFiles(int count)
{
    return {&GeneralSettings::confirmRenameFiles, QStringLiteral("Rename ") + filesText(count) + QLatin1Char('?'), 19};
}

ConfirmationRequest confirmOrganizeFiles(int count)
{
    return {&GeneralSettings::confirmOrganizeFiles,
            QStringLiteral("Start organizing ") + filesText(count) + QLatin1Char('?'), 4};
}

bool confirmOperation(const ConfirmationRequest &request, GeneralSettings &settings, SettingsStore &store,
                      ConfirmationAsker &asker)
{
    if (!(settings.*request.setting))
        return true;
    const ConfirmationAnswer answer = asker.askConfirmation(request.text, request.helpContext);
    if (!answer.ok)
        return false;
    // The box counts only together with Ok; a cancelled question leaves the flag on. The flag is
    // cleared in memory before the write, so even if storing fails, the question stays off for as
    // long as this settings object is used, and the operation still goes ahead.
    if (answer.dontAskAgain) {
        settings.*request.setting = false;
        writeGeneralSettings(store, settings); // a failure is reported by the store
    }
    return true;
}

} // namespace kolvane
