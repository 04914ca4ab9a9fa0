#include "massupdate.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "media/mediafile.h"
#include "tagedit/tagwritejournal.h"

namespace kolvane {

const QList<MassUpdateField> &massUpdateFields()
{
    static const QList<MassUpdateField> fields{
        {QStringLiteral("dAlbum"), QStringLiteral("Album"), false},
        {QStringLiteral("dArtist"), QStringLiteral("Artist"), false},
        {QStringLiteral("dComment"), QStringLiteral("Comment"), false},
        {QStringLiteral("dComposer"), QStringLiteral("Composer"), false},
        {QStringLiteral("dCopyright"), QStringLiteral("Copyright"), false},
        {QStringLiteral("dEncoder"), QStringLiteral("Encoder"), false},
        {QStringLiteral("dGenre"), QStringLiteral("Genre"), false},
        {QStringLiteral("dLanguage"), QStringLiteral("Language"), false},
        {QStringLiteral("dLink"), QStringLiteral("Link"), false},
        {QStringLiteral("dTitle"), QStringLiteral("Title"), false},
        {QStringLiteral("dTrack"), QStringLiteral("Track"), true},
        {QStringLiteral("dYear"), QStringLiteral("Year"), true},
    };
    return fields;
}

QList<ArchiveRow> loadRowsById(Connection &connection, const QList<int> &ids)
{
    QHash<int, ArchiveRow> byId;
    QList<int> rest = ids;
    while (!rest.isEmpty()) {
        Statement q(connection, QStringLiteral("select * from maindata where id in ") + nextIdBatch(rest));
        while (q.next()) {
            ArchiveRow row;
            readRowComplete(row, q);
            byId.insert(row.id, row);
        }
    }
    QList<ArchiveRow> rows;
    for (const int id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            rows.append(*it);
    }
    return rows;
}

namespace {

// The width a text column stores.
int columnWidth(const QString &column, const ColumnWidths &widths)
{
    const int resizable = widths.widthOf(column);
    if (resizable >= 0)
        return resizable;
    const QString c = column.toUpper();
    if (c == QLatin1String("DGENRE") || c == QLatin1String("DLANGUAGE"))
        return 25;
    if (c == QLatin1String("DENCODER") || c == QLatin1String("DCOPYRIGHT"))
        return 50;
    return 100; // dLink
}

} // namespace

MassUpdateResult runMassUpdate(Connection &connection, const QList<ArchiveRow> &rows, const MassUpdateRequest &request,
                               const GeneralSettings &settings, const MountedVolumes &volumes,
                               const ColumnWidths &widths, const std::function<void(int)> &onRow)
{
    MassUpdateResult result;
    // The column enters the statement by name: only the offered fields are taken.
    QString column;
    for (const MassUpdateField &f : massUpdateFields()) {
        if (f.column.compare(request.column, Qt::CaseInsensitive) == 0)
            column = f.column;
    }
    if (column.isEmpty()) {
        result.messages.append(QStringLiteral("\"%1\" is not a field the tags can be updated in").arg(request.column));
        result.reasons.append(QString());
        return result;
    }
    const QString field = column.toUpper();
    const bool numeric = field == QLatin1String("DTRACK") || field == QLatin1String("DYEAR");
    TagFields value;
    for (QString *text : {&value.album, &value.artist, &value.comment, &value.composer, &value.copyright,
                          &value.encoder, &value.genre, &value.language, &value.link, &value.title})
        *text = request.text;
    value.year = QString::number(request.number);
    value.track = request.number;

    const JournaledTagWrites journal(connection);
    QList<int> toUpdate;
    int index = 0;
    for (const ArchiveRow &row : rows) {
        if (onRow)
            onRow(index);
        ++index;
        const QString path = rowFullPath(row, volumes);
        const int tagType = primaryTagType(row.format, settings);
        const bool supported = tagFieldSupported(row.format, field, settings);
        bool written = false;
        QString why;
        // A track number the tag cannot hold is refused (not wrapped), and said whatever the policy.
        const QString limit = field == QLatin1String("DTRACK") ? trackLimitError(tagType, request.number) : QString();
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
            continue;
        }
        toUpdate.append(row.id);
    }

    if (!toUpdate.isEmpty()) {
        const QString stored = numeric ? QString() : cutText(request.text, columnWidth(column, widths));
        while (!toUpdate.isEmpty()) {
            const QString batch = nextIdBatch(toUpdate);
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
        if (!sortkeys::keyColumnOf(column).isEmpty())
            sortkeys::healStaleKeys(connection);
    }
    markPickListsStale(connection);
    return result;
}

} // namespace kolvane
