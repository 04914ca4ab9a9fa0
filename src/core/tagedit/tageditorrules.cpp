/*
 * Works out what the tag editor may do with a file, and finds or removes the tags in it. The rules
 * come from the file's format and the settings alone, while the presence check opens the file, so
 * an import or removal that is offered does not mean the tag exists. Both sides use the same tag
 * type codes, which the naming functions turn into texts for the user.
 */
#include "tageditorrules.h"

#include "media/mediarecords.h"
#include "tags/apetag.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/wavfile.h"

namespace kolvane {

using namespace kolvane::tags;

TagEditorRules tagEditorRules(const QString &path, const GeneralSettings &settings)
{
    TagEditorRules r;
    const int format = formatOfFile(path);
    // An unknown format becomes 0 and gets no tag type; the settings are then not consulted.
    r.format = format == FormatUnknown ? 0 : format;
    r.tagType = r.format == 0 ? TagNone : primaryTagType(r.format, settings);
    switch (r.tagType) {
    case TagId3v2:
        r.tagTypeCaption = QStringLiteral("ID3V2");
        break;
    case TagOgg:
        r.tagTypeCaption = QStringLiteral("Ogg tag");
        break;
    case TagId3v1:
        r.tagTypeCaption = QStringLiteral("ID3V1");
        break;
    case TagApe:
        r.tagTypeCaption = QStringLiteral("APE 1.0");
        break;
    default:
        r.tagTypeCaption = QStringLiteral("N/A");
        break;
    }
    const FieldMask held = tags::fieldsHeldBy(r.tagType);
    // A file without a tag type is left out here, so its year is not marked read-only.
    r.yearReadOnly = r.tagType != TagNone && !held.has(Field::Year);
    // Composer stands for its whole group: link, language and encoder follow the same flag.
    r.id3v2OnlyReadOnly = !held.has(Field::Composer);
    r.copyrightReadOnly = !held.has(Field::Copyright);
    r.genreFromListOnly = r.tagType == TagId3v1;

    const bool ogg = r.format == FormatOgg;
    const bool monkey = r.format == FormatMonkey;
    const bool mp3 = r.format == FormatMp3;
    const bool wav = r.format == FormatWav;
    // A WAV file keeps its one tag in a chunk of its own: there is nothing else to import or remove.
    r.importId3v1 = r.tagType != TagId3v1 && !ogg && !wav;
    r.importId3v2 = r.tagType != TagId3v2;
    // Offered only when the settings make another tag the primary one of an Ogg file.
    r.importOgg = ogg && r.tagType != TagOgg;
    // MP3 files may carry an APE tag too.
    r.importApe = (monkey || mp3) && r.tagType != TagApe;
    // Removal depends on the format, not on the tag being edited, so that tag can be removed too.
    r.removeId3v1 = !ogg && !wav;
    r.removeId3v2 = !wav;
    r.removeApe = monkey || mp3;
    return r;
}

PresentTags detectPresentTags(const QString &path)
{
    PresentTags p;
    const int format = formatOfFile(path);
    if (format == FormatWav) {
        WavFile wav;
        p.id3v2 = wav.readFile(path) && wav.hasTag();
        return p;
    }
    // Checked before the Ogg branch returns, so an Ogg file can report both an ID3v2 tag and its
    // comments.
    Id3v2Tag v2;
    p.id3v2 = v2.readFile(path) && v2.present();
    if (format == FormatOgg) {
        p.ogg = true;
        return p;
    }
    Id3v1Tag v1;
    p.id3v1 = v1.readFile(path) && v1.present();
    ApeTag ape;
    // The format is tested first, so other files are not searched for an APE tag.
    p.ape = (format == FormatMonkey || format == FormatMp3) && ape.readFile(path) && ape.present();
    return p;
}

QString loadedTagName(int tagType)
{
    switch (tagType) {
    case TagId3v2:
        return QStringLiteral("Id3v2");
    case TagOgg:
        return QStringLiteral("Ogg tag");
    case TagId3v1:
        return QStringLiteral("Id3v1");
    case TagApe:
        return QStringLiteral("Ape 1.0");
    default:
        return QString();
    }
}

bool holdsTag(const PresentTags &present, int tagType)
{
    switch (tagType) {
    case TagId3v2:
        return present.id3v2;
    case TagId3v1:
        return present.id3v1;
    case TagApe:
        return present.ape;
    case TagOgg:
        return present.ogg;
    default:
        return false;
    }
}

namespace {

QString kindName(int tagType)
{
    switch (tagType) {
    case TagId3v2:
        return QStringLiteral("ID3v2");
    case TagId3v1:
        return QStringLiteral("ID3v1");
    case TagApe:
        return QStringLiteral("APE");
    case TagOgg:
        return QStringLiteral("Ogg");
    default:
        return QString();
    }
}

} // namespace

// A negative source means that no tag gave the fields. A tag type unknown to kindName would leave
// a gap in the sentence.
QString missingTagNote(int tagType, int sourceTagType)
{
    QString note = QStringLiteral("No %1 tag yet").arg(kindName(tagType));
    if (sourceTagType >= 0 && sourceTagType != tagType)
        note += QStringLiteral(": the fields come from the %1 tag").arg(kindName(sourceTagType));
    return note;
}

bool removeTagFromFile(const QString &path, int tagType, QString *error)
{
    switch (tagType) {
    case TagId3v1:
        return Id3v1Tag::removeFromFile(path, error);
    case TagId3v2:
        // Tested before the general ID3v2 removal, which would otherwise be run on the WAV file.
        if (formatOfFile(path) == FormatWav) {
            if (error)
                *error = QStringLiteral("a WAV file's tag chunk is not removed");
            return false;
        }
        return Id3v2Tag::removeFromFile(path, error);
    case TagApe: {
        ApeTag tag;
        if (tag.removeFromFile(path))
            return true;
        if (error)
            *error = tag.errorString();
        return false;
    }
    // Ogg comments end up here too, in line with the rules, which have no removal flag for them.
    default:
        if (error)
            *error = QStringLiteral("this tag cannot be removed");
        return false;
    }
}

} // namespace kolvane
