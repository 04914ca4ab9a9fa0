/*
 * Fills callbacks of a view context so that the lists can open the tag editor, run the mass update
 * and add rows to collections without knowing those parts. The stored functions hold a reference
 * to the services object and run long after the providing call has returned. Errors while a row is
 * updated from its tag or added to a collection are shown in a message box and end that step.
 */
#include "commands/listservices.h"

#include "collections/collectionservices.h"
#include "collections/collectionstore.h"
#include "common/messageboxes.h"
#include "lists/viewcontext.h"
#include "tagedit/massupdatedialog.h"
#include "tagedit/rowrefresh.h"
#include "tagedit/tageditordialog.h"
#include "tagedit/tageditservices.h"

#include <exception>

namespace kolvane::gui {

void provideTagEditing(ViewContext &context, const TagEditServices &services)
{
    context.editTags = [&services](QWidget *parent, const QList<TaggedFile> &files, int start,
                                   const std::function<void(int index)> &rowUpdated) {
        QList<TagEditorFile> edited;
        for (const TaggedFile &f : files)
            edited.append({f.path, f.rowId});
        TagEditorDialog dialog(services, parent);
        dialog.setFiles(edited, start);
        // Each saved tag updates the file's archive row while the dialog is still open. The lambda
        // may take its surroundings by reference, since the connection ends with `dialog`, a local
        // of the same call. With row id 0 or no connection the archive is left alone, and
        // `rowUpdated` is not called either.
        QObject::connect(&dialog, &TagEditorDialog::tagSaved, parent, [&](int index, int tagType) {
            const TagEditorFile &file = edited[index];
            if (!services.connection || file.rowId == 0)
                return;
            try {
                updateRowFromTag(*services.connection, file.rowId, file.path, tagType, services.widths());
            } catch (const std::exception &e) {
                showErrorBox(parent, QString::fromUtf8(e.what()));
                return;
            }
            if (rowUpdated)
                rowUpdated(index);
        });
        dialog.run();
    };
    context.modifyTags = [&services](QWidget *parent, const QList<qint32> &rowIds) {
        MassUpdateDialog dialog(services, parent);
        dialog.loadRows(QList<int>(rowIds.begin(), rowIds.end()));
        dialog.exec();
        return dialog.modified();
    };
}

void provideCollections(ViewContext &context, const CollectionServices &services)
{
    context.collections = &services;
    // The presence of `list` and `create` is tested once, here, so both must be set before this
    // call; `open` is looked up at each use.
    if (services.list) {
        context.collectionChoices = [&services] {
            QList<CollectionChoice> choices;
            for (const CollectionEntry &c : services.list())
                choices.append({c.id, c.name});
            return choices;
        };
    }
    if (services.create)
        context.newCollection = [&services](QWidget *parent) { return services.create(parent); };
    context.addToCollection = [&services](QWidget *parent, qint32 collectionId, const QList<qint32> &rowIds) {
        if (!services.connection)
            return;
        try {
            addToCollection(*services.connection, collectionId, rowIds);
        } catch (const std::exception &e) {
            showErrorBox(parent, QString::fromUtf8(e.what()));
            return;
        }
        if (services.open)
            services.open(collectionId, CollectionOpenMode::AfterAdding, StoreTotals::Yes);
    };
}

} // namespace kolvane::gui
