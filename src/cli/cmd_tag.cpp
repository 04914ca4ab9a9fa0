// kolvane-cli tag FILE... --set FIELD=VALUE... [--remove id3v1|id3v2|ape]...
// Writes fields into each file's primary tag (the tag kind the settings choose, as the tag editor
// does) and removes other tags; an archived file's row is updated from the saved tag as the desktop
// program updates it. Exit code: 0 when every file was written, 1 when some file failed, 2 for a
// usage error or an archive that cannot be opened.
#include "commands.h"

#include "cliarchive.h"

#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "media/tagfieldwriter.h"
#include "settings/generalsettings.h"
#include "tagedit/massupdate.h"
#include "tagedit/rowrefresh.h"
#include "tagedit/tageditorrules.h"
#include "tagedit/tagwritejournal.h"
#include "volumes/presentvolumes.h"

#include <QFileInfo>

namespace kolvane::cli {

namespace {

const char kUsage[] =
    "Usage: kolvane-cli tag FILE... [--set FIELD=VALUE]... [--remove id3v1|id3v2|ape]...\n"
    "  FIELD: Album, Artist, Comment, Composer, Copyright, Encoder, Genre, Language, Link, Title, Track, Year\n";

struct FieldValue {
    MassUpdateField field;
    QString value;
};

// The largest track number any tag holds (ID3v1 and APE hold up to 255: refused per file).
constexpr int kMaxTrack = 65535;

// Sets one field of the record from its text; Track takes a whole number from 0 to 65535.
bool setField(TagFields &info, const FieldValue &fv, QString &why)
{
    const std::optional<Field> field = tags::fieldOfColumn(fv.field.column);
    if (!field) {
        why = QStringLiteral("\"%1\" is not a tag field").arg(fv.field.caption);
        return false;
    }
    if (*field == Field::Track) {
        bool ok = false;
        const int track = fv.value.toInt(&ok);
        if (!ok || track < 0 || track > kMaxTrack) {
            why = QStringLiteral("Track takes a whole number from 0 to %1, not \"%2\"").arg(kMaxTrack).arg(fv.value);
            return false;
        }
    }
    info.setValue(*field, fv.value);
    return true;
}

} // namespace

int runTag(CliContext &ctx)
{
    QStringList files;
    QList<FieldValue> sets;
    QList<int> removes;
    for (int i = 0; i < ctx.args.size(); ++i) {
        const QString &a = ctx.args.at(i);
        if (a == QLatin1String("--set") || a == QLatin1String("--remove")) {
            if (i + 1 >= ctx.args.size()) {
                print(ctx.err,
                      QStringLiteral("kolvane-cli tag: %1 needs a value\n").arg(a) + QString::fromLatin1(kUsage));
                return 2;
            }
            const QString v = ctx.args.at(++i);
            if (a == QLatin1String("--remove")) {
                const QString kind = v.toLower();
                const int type = kind == QLatin1String("id3v1")   ? TagId3v1
                                 : kind == QLatin1String("id3v2") ? TagId3v2
                                 : kind == QLatin1String("ape")   ? TagApe
                                                                  : TagNone;
                if (type == TagNone) {
                    print(ctx.err, QStringLiteral("kolvane-cli tag: unknown tag \"%1\" for --remove\n").arg(v)
                                       + QString::fromLatin1(kUsage));
                    return 2;
                }
                removes.append(type);
                continue;
            }
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? v : v.left(eq);
            const auto &fields = massUpdateFields();
            const auto it = std::find_if(fields.cbegin(), fields.cend(), [&](const MassUpdateField &f) {
                return f.caption.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (eq < 0 || it == fields.cend()) {
                print(ctx.err, QStringLiteral("kolvane-cli tag: \"%1\" is not FIELD=VALUE with a field below\n").arg(v)
                                   + QString::fromLatin1(kUsage));
                return 2;
            }
            sets.append({*it, v.mid(eq + 1)});
        } else if (a.startsWith(QLatin1String("--"))) {
            print(ctx.err,
                  QStringLiteral("kolvane-cli tag: unknown option \"%1\"\n").arg(a) + QString::fromLatin1(kUsage));
            return 2;
        } else {
            files.append(a);
        }
    }
    if (files.isEmpty() || (sets.isEmpty() && removes.isEmpty())) {
        print(ctx.err, QString::fromLatin1(kUsage));
        return 2;
    }
    TagFields info;
    QStringList fieldNames, captions;
    bool setsTrack = false;
    for (const FieldValue &fv : sets) {
        QString why;
        if (!setField(info, fv, why)) {
            print(ctx.err, QStringLiteral("kolvane-cli tag: %1\n").arg(why));
            return 2;
        }
        fieldNames.append(fv.field.column.toUpper());
        setsTrack = setsTrack || tags::fieldOfColumn(fv.field.column) == Field::Track;
        captions.append(fv.field.caption);
    }

    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    const GeneralSettings settings = loadGeneralSettings(archive.store);
    const PresentVolumes drives = listPresentVolumes();
    const JournaledTagWrites journal(archive.connection);

    int failed = 0;
    for (const QString &given : files) {
        const QFileInfo fi(given);
        const QString path = fi.canonicalFilePath();
        const auto fail = [&](const QString &why) {
            print(ctx.err, QStringLiteral("Failed: %1: %2\n").arg(given, why));
            ++failed;
        };
        if (path.isEmpty() || !fi.isFile()) {
            fail(QStringLiteral("no such file"));
            continue;
        }
        const TagEditorRules rules = tagEditorRules(path, settings);
        if (rules.tagType == TagNone) {
            fail(QStringLiteral("Kolvane has no tag to write for this file"));
            continue;
        }
        QStringList unsupported;
        for (const FieldValue &fv : sets) {
            if (!tagTypeHoldsField(rules.tagType, fv.field.column))
                unsupported.append(fv.field.caption);
        }
        if (!unsupported.isEmpty()) {
            fail(QStringLiteral("Field not supported by current tag (%1): %2")
                     .arg(tagTypeName(rules.tagType), unsupported.join(QStringLiteral(", "))));
            continue;
        }
        if (setsTrack) {
            const QString limit = trackLimitError(rules.tagType, info.track);
            if (!limit.isEmpty()) {
                fail(limit);
                continue;
            }
        }
        bool ok = true;
        for (const int type : removes) {
            QString why;
            if (!removeTagFromFile(path, type, &why)) {
                fail(QStringLiteral("the %1 tag was not removed: %2").arg(tagTypeName(type), why));
                ok = false;
                break;
            }
            print(ctx.out, QStringLiteral("Removed the %1 tag: %2\n").arg(tagTypeName(type), path));
        }
        if (!ok || sets.isEmpty())
            continue;
        QString why;
        int filledFrom = TagNone;
        // A file without its primary tag gets it whole, with the fields it is read with now.
        if (!writeFieldsCompletingTag(path, rules.tagType, settings, info, fieldNames, &filledFrom, &why)) {
            fail(QStringLiteral("Couldn't write to file (%1)").arg(why));
            continue;
        }
        if (filledFrom != TagNone)
            print(ctx.out, QStringLiteral("%1: %2\n").arg(missingTagNote(rules.tagType, filledFrom), path));
        QString archived = QStringLiteral("not in the archive");
        const PathMedium medium = mediumOfPath(drives, path);
        try {
            const int id = medium.isValid() ? findRow(archive.connection, medium.storedPath, medium.diskId) : -1;
            if (id > 0) {
                updateRowFromTag(archive.connection, id, path, rules.tagType, archive.opened.widths);
                archived = QStringLiteral("archive row %1 updated").arg(id);
            }
        } catch (const DatabaseError &e) {
            fail(QStringLiteral("the tag was written, but its archive row was not updated: ") + e.message());
            continue;
        }
        print(ctx.out, QStringLiteral("Wrote %1 (%2 tag): %3; %4\n")
                           .arg(captions.join(QStringLiteral(", ")), tagTypeName(rules.tagType), path, archived));
    }
    print(ctx.out, QStringLiteral("Files written: %1, failed: %2\n").arg(files.size() - failed).arg(failed));
    return failed > 0 ? 1 : 0;
}

} // namespace kolvane::cli
