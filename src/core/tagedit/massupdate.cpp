/*
 * Sets one tag field to one value in many files and then in their archive rows. runMassUpdate
 * first visits the rows one by one, writes the tags and collects the ids whose archive row may
 * change; only then does it update the archive in batches. The policy decides whether a failed tag
 * write keeps an id out of that list. Because the archive step comes after the loop, a cancelled
 * run still stores the rows it has visited.
 */
#include "massupdate.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "media/rowfields.h"
#include "media/tagfieldwriter.h"
#include "tagedit/tagwritejournal.h"

#include <algorithm>
#include <optional>

namespace kolvane {

const QList<MassUpdateField> &massUpdateFields()
{
    // Every tag field, offered by caption.
    static const QList<MassUpdateField> fields = [] {
        QList<MassUpdateField> all;
        for (const tags::FieldInfo &f : tags::fieldTable())
            all.append({f.columnName(), f.captionText(), f.storedAsNumber()});
        std::sort(all.begin(), all.end(),
                  [](const MassUpdateField &a, const MassUpdateField &b) { return a.caption < b.caption; });
        return all;
    }();
    return fields;
}

QList<ArchiveRow> loadRowsById(Connection &connection, const QList<int> &ids)
{
    QHash<int, ArchiveRow> byId;
    QList<int> rest = ids;
    while (!rest.isEmpty()) {
        // The loop ends because nextIdBatch takes the ids it returns out of rest, which is why a
        // copy of ids is used.
        Statement q(connection, QStringLiteral("select * from maindata where id in ") + nextIdBatch(rest));
        while (q.next()) {
            ArchiveRow row;
            readRowComplete(row, q);
            byId.insert(row.id, row);
        }
    }
    // SQL promises no order for "in", so the rows are put in the order of ids here. An id given
    // twice yields its row twice.
    QList<ArchiveRow> rows;
    for (const int id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            rows.append(*it);
    }
    return rows;
}

MassUpdateResult runMassUpdate(Connection &connection, const QList<ArchiveRow> &rows, const MassUpdateRequest &request,
                               const GeneralSettings &settings, const MountedVolumes &volumes,
                               const ColumnWidths &widths, const std::function<bool(int)> &onRow)
{
    MassUpdateResult result;
    // The column enters the statement by name: only the offered fields are taken.
    const std::optional<Field> requested = tags::fieldOfColumn(request.column);
    if (!requested) {
        result.messages.append(QStringLiteral("\"%1\" is not a field the tags can be updated in").arg(request.column));
        result.reasons.append(QString());
        return result;
    }
    const tags::FieldInfo &info = tags::fieldInfo(*requested);
    const QString column = info.columnName();
    const QString field = column.toUpper();
    const bool numeric = info.storedAsNumber();
    TagFields value;
    // The tag takes the number as text, while the archive statement below binds it as an integer.
    value.setValue(*requested, numeric ? QString::number(request.number) : request.text);

    // Lives until the function returns, so it spans the tag writes and the archive updates.
    const JournaledTagWrites journal(connection);
    QList<int> toUpdate;
    int index = 0;
    for (const ArchiveRow &row : rows) {
        // Asked before anything is done for the row, so the row at which the run stops counts
        // neither as written nor as not written.
        if (onRow && !onRow(index)) {
            result.cancelled = true;
            break;
        }
        ++index;
        const QString path = rowFullPath(row, volumes);
        const int tagType = primaryTagType(row.format, settings);
        const bool supported = tagFieldSupported(row.format, field, settings);
        bool written = false;
        QString why;
        // A track number the tag cannot hold is refused (not wrapped), and said whatever the policy.
        const QString limit = *requested == Field::Track ? trackLimitError(tagType, request.number) : QString();
        // The limit comes first, so a refused number never reaches the file. An absent medium or
        // unsupported field leaves written false with why empty.
        if (!limit.isEmpty()) {
            why = limit;
        } else if (!path.isEmpty() && supported) {
            // A file without its primary tag gets it whole, with the fields it is read with now.
            written = writeFieldsCompletingTag(path, tagType, settings, value, QStringList{field}, nullptr, &why);
        }
        if (written)
            ++result.written;
        else
            ++result.notWritten;
        // Only for UpdateArchiveAlways, because the KeepInSync block below reports the same
        // refusal and the file would be listed twice.
        if (!limit.isEmpty() && supported && request.policy == MassUpdatePolicy::UpdateArchiveAlways) {
            result.messages.append(QStringLiteral("Couldn't write to file: ") + (path.isEmpty() ? row.path : path));
            result.reasons.append(limit);
        }
        if (!written && request.policy == MassUpdatePolicy::KeepInSync) {
            if (supported) {
                result.messages.append(QStringLiteral("Couldn't write to file: ") + (path.isEmpty() ? row.path : path));
                result.reasons.append(path.isEmpty() ? QStringLiteral("its medium is not present") : why);
            } else {
                result.messages.append(QStringLiteral("Field not supported by current tag (") + tagTypeName(tagType)
                                       + QStringLiteral("): ") + (path.isEmpty() ? row.path : path));
                result.reasons.append(QString());
            }
            // Skipping the append is what keeps the archive row unchanged.
            continue;
        }
        toUpdate.append(row.id);
    }

    if (!toUpdate.isEmpty()) {
        // Cut once for all batches; the tags above were given the whole text.
        const QString stored = numeric ? QString() : cutText(request.text, storedWidth(*requested, widths));
        while (!toUpdate.isEmpty()) {
            const QString batch = nextIdBatch(toUpdate);
            // The batch is a bracketed list, so its commas give its size: "(4,9,12)" has 2 commas
            // and counts 3. This counts ids, not rows the database reports as changed.
            const int count = int(batch.count(QLatin1Char(','))) + 1;
            Statement q(connection,
                        QStringLiteral("update maindata set ") + column + QStringLiteral(" = ?1 where id in ") + batch);
            if (numeric)
                q.bind(1, request.number);
            else
                q.bind(1, stored);
            q.exec();
            ++result.statements;
            result.archived += count;
        }
        // Done once after the last batch, and only for a column that has a sort key, since the
        // statements above set the column alone.
        if (!sortkeys::keyColumnOf(column).isEmpty())
            sortkeys::healStaleKeys(connection);
    }
    markPickListsStale(connection);
    return result;
}

} // namespace kolvane
