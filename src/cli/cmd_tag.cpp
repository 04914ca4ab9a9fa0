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

// Turns the command line into one list of fields and one list of tag kinds, then applies both to
// each file in turn. runTag checks the whole command line first, so a usage error stops it before
// the archive is opened or a file touched. After that a problem with one file is printed and
// counted, and the loop goes on to the next. Within a file the order is checks, removals, tag
// write, archive row. The fields sit in a single TagFields record filled by setField and shared by
// all files.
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
    // An empty result means the column has no counterpart among the tag fields. It must be tested
    // before *field is read below.
    const std::optional<Field> field = tags::fieldOfColumn(fv.field.column);
    if (!field) {
        why = QStringLiteral("\"%1\" is not a tag field").arg(fv.field.caption);
        return false;
    }
    if (*field == Field::Track) {
        bool ok = false;
        const int track = fv.value.toInt(&ok);
        // toInt clears ok for text such as "3/12" or a number too big for an int. "70000" does
        // parse, but is over 65535 and is refused by the range test.
        if (!ok || track < 0 || track > kMaxTrack) {
            // The user's text is put in by the last arg call, so a "%1" typed in it is printed as
            // it stands and not taken for a place marker.
            why = QStringLiteral("Track takes a whole number from 0 to %1, not \"%2\"").arg(kMaxTrack).arg(fv.value);
            return false;
        }
    }
    info.setValue(*field, fv.value);
    return true;
}

constexpr CliOption kOptions[] = {
    {"--set", "FIELD=VALUE"},
    {"--remove", "id3v1, id3v2 or ape", 1, "id3v1 id3v2 ape"},
};

QString help()
{
    return QString::fromLatin1(kUsage)
           + QStringLiteral("\nWrites fields into each file's primary tag (or removes a tag kind) and updates the\n"
                            "file's archive row. A write cut short is undone the next time the archive is opened.\n\n"
                            "--set FIELD=VALUE  the field's new text (Track: a whole number); may be repeated\n"
                            "--remove KIND      remove the file's id3v1, id3v2 or ape tag; may be repeated\n");
}

int runTag(CliContext &ctx)
{
    const QStringList &files = ctx.args;
    QList<FieldValue> sets;
    QList<int> removes;
    for (const CliArgument &a : ctx.given) {
        // Entries without an option are plain arguments; the file names are read from ctx.args
        // instead.
        if (a.option.isEmpty())
            continue;
        // Relies on --set and --remove having come through the argument parser with a value, since
        // first() must not be called on an empty list.
        const QString &v = a.values.first();
        if (a.option == QLatin1String("--remove")) {
            const QString kind = v.toLower();
            const int type = kind == QLatin1String("id3v1")   ? TagId3v1
                             : kind == QLatin1String("id3v2") ? TagId3v2
                             : kind == QLatin1String("ape")   ? TagApe
                                                              : TagNone;
            if (type == TagNone)
                return usageError(ctx, QStringLiteral("unknown tag \"%1\" for --remove").arg(v));
            removes.append(type);
            continue;
        }
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        // Without "=" the whole text is taken as the name, which only keeps the lookup valid; the
        // eq < 0 test below refuses it even if the name matches a field.
        const QString name = eq < 0 ? v : v.left(eq);
        const auto &fields = massUpdateFields();
        const auto it = std::find_if(fields.cbegin(), fields.cend(), [&](const MassUpdateField &f) {
            return f.caption.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (eq < 0 || it == fields.cend())
            return usageError(ctx, QStringLiteral("\"%1\" is not FIELD=VALUE with a field below").arg(v));
        // Only the first "=" divides name from value: "Title=a=b" sets Title to "a=b", and
        // "Title=" sets it to empty text.
        sets.append({*it, v.mid(eq + 1)});
    }
    if (files.isEmpty())
        return usageError(ctx, QStringLiteral("FILE is needed"));
    if (sets.isEmpty() && removes.isEmpty())
        return usageError(ctx, QStringLiteral("--set or --remove is needed"));
    TagFields info;
    QStringList fieldNames, captions;
    bool setsTrack = false;
    // The record is filled once, before any file is looked at, so a bad value ends the command
    // with nothing changed. fieldNames tells the writer which fields of the record to write;
    // captions holds the same fields by the names shown to the user.
    for (const FieldValue &fv : sets) {
        QString why;
        if (!setField(info, fv, why)) {
            print(ctx.err, QStringLiteral("kolvane-cli tag: %1\n").arg(why));
            return 2;
        }
        fieldNames.append(fv.field.column.toUpper());
        // An empty optional never equals Field::Track, so this needs no test of its own.
        setsTrack = setsTrack || tags::fieldOfColumn(fv.field.column) == Field::Track;
        captions.append(fv.field.caption);
    }

    CliArchive archive;
    if (!openCliArchive(ctx, archive))
        return 2;
    const GeneralSettings settings = loadGeneralSettings(archive.store);
    const PresentVolumes drives = listPresentVolumes();
    // No later statement names this object; what matters is that it lives until runTag returns,
    // around all the tag writes below. Declared after archive, it is destroyed before the
    // connection it was given.
    const JournaledTagWrites journal(archive.connection);

    int failed = 0;
    for (const QString &given : files) {
        const QFileInfo fi(given);
        const QString path = fi.canonicalFilePath();
        // Prints the reason and counts the file as failed. Each use must be followed by leaving
        // this file's turn, so that a file is counted once at most and the sum in the last line
        // holds. The path is shown as the user typed it.
        const auto fail = [&](const QString &why) {
            print(ctx.err, QStringLiteral("Failed: %1: %2\n").arg(given, why));
            ++failed;
        };
        // canonicalFilePath is empty for a path that does not exist and resolves symbolic links
        // otherwise, so everything below works on the real file. A directory has a canonical path
        // too, hence isFile.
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
        // This check and the track check come before the removals, so a file refused by either of
        // them keeps all its tags. One unsupported field refuses the whole file; the others are
        // not written alone.
        for (const FieldValue &fv : sets) {
            if (!tagTypeHoldsField(rules.tagType, fv.field.column))
                unsupported.append(fv.field.caption);
        }
        if (!unsupported.isEmpty()) {
            fail(QStringLiteral("Field not supported by current tag (%1): %2")
                     .arg(tagTypeName(rules.tagType), unsupported.join(QStringLiteral(", "))));
            continue;
        }
        // Asked per file because the limit depends on the tag kind: Track=300 passes setField, yet
        // is refused for a file whose primary tag is ID3v1. Without --set Track the record's track
        // is not the user's and is not judged.
        if (setsTrack) {
            const QString limit = trackLimitError(rules.tagType, info.track);
            if (!limit.isEmpty()) {
                fail(limit);
                continue;
            }
        }
        bool ok = true;
        // Kinds are removed in the order given. If the second fails, the first stays removed and
        // its line is already printed; the file counts as failed and its fields are not written.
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
        // This text stays when the file's volume can't be told or no row matches; the tag write is
        // still a success.
        QString archived = QStringLiteral("not in the archive");
        const PathMedium medium = mediumOfPath(drives, path);
        try {
            const int id = medium.isValid() ? findRow(archive.connection, medium.storedPath, medium.diskId) : -1;
            if (id > 0) {
                // Must follow the tag write, because the row is filled from the tag in the file
                // and not from info.
                updateRowFromTag(archive.connection, id, path, rules.tagType, archive.opened.widths);
                archived = QStringLiteral("archive row %1 updated").arg(id);
            }
        } catch (const DatabaseError &e) {
            // The new tag stays in the file at this point, yet the file counts as failed, so the
            // exit code tells a script that file and archive differ.
            fail(QStringLiteral("the tag was written, but its archive row was not updated: ") + e.message());
            continue;
        }
        // "Id3v2 tag", "Ape v1.0 tag"; the Ogg tag's name says "tag" already.
        QString kind = tagTypeName(rules.tagType);
        if (!kind.endsWith(QLatin1String(" tag")))
            kind += QLatin1String(" tag");
        print(ctx.out,
              QStringLiteral("Wrote %1 (%2): %3; %4\n").arg(captions.join(QStringLiteral(", ")), kind, path, archived));
    }
    print(ctx.out, QStringLiteral("Files written: %1, failed: %2\n").arg(files.size() - failed).arg(failed));
    return failed > 0 ? 1 : 0;
}

} // namespace

// The declaration in commands.h gives this constant external linkage; without it a const at
// namespace scope is private to its source file and the command table could not link. kOptions,
// help and runTag stay in the unnamed namespace, so other commands can use the same names.
const CliCommand tagCommand{"tag",
                            "tag FILE... [--set FIELD=VALUE]... [--remove id3v1|id3v2|ape]...\n"
                            "                            write fields into each file's primary tag and update its "
                            "archive row",
                            kOptions, help, runTag};

} // namespace kolvane::cli
