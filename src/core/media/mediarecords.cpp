/*
 * Small stateless rules for media records: fitting texts and numbers to stored limits, telling a
 * file's format from its name, and choosing which tag kind speaks for that format. Control runs
 * from the format through primaryTagType, which weighs the user's settings, to a tag type; the
 * field table then tells whether that type holds a given column. The format comes from the
 * extension alone, without opening the file.
 */
#include "mediarecords.h"

#include "settings/generalsettings.h"

namespace kolvane {

void clearCommentInfo(TagFields &info)
{
    info = TagFields{};
}

void clearEncoderInfo(StreamInfo &info)
{
    info = StreamInfo{};
}

QString cutText(const QString &text, int width)
{
    if (width <= 0)
        return {};
    // A character takes one or two UTF-16 units, so a text with no more units than the width
    // cannot have too many characters.
    if (text.size() <= width)
        return text;
    // Count characters, not UTF-16 units.
    qsizetype units = 0;
    int characters = 0;
    while (units < text.size() && characters < width) {
        if (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
            units += 2;
        else
            units += 1;
        ++characters;
    }
    return text.left(units);
}

int clampInt(long long value, int limit)
{
    if (limit < 0)
        limit = -limit;
    if (value > limit)
        return limit;
    if (value < -static_cast<long long>(limit))
        return -limit;
    return int(value);
}

int formatOfFile(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A slash after the last dot puts that dot in a folder name: "/music.d/track" has no
    // extension.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return FormatUnknown;
    const QString ext = path.mid(dot + 1).toUpper();
    if (ext == QLatin1String("MP3"))
        return FormatMp3;
    if (ext == QLatin1String("WAV"))
        return FormatWav;
    if (ext == QLatin1String("OGG"))
        return FormatOgg;
    if (ext == QLatin1String("APE") || ext == QLatin1String("MAC"))
        return FormatMonkey;
    return FormatUnknown;
}

QString tagTypeName(int tagType)
{
    switch (tagType) {
    case TagId3v2:
        return QStringLiteral("Id3v2");
    case TagOgg:
        return QStringLiteral("Ogg tag");
    case TagId3v1:
        return QStringLiteral("Id3v1");
    case TagApe:
        return QStringLiteral("Ape v1.0");
    default:
        return {};
    }
}

int primaryTagType(int format, const GeneralSettings &settings, int defaultType)
{
    switch (format) {
    case FormatMp3:
        // Any value but 0 selects ID3v1, whereas the Monkey's Audio branch below sends unknown
        // values to defaultType.
        return settings.mp3PrimaryTag == 0 ? TagId3v2 : TagId3v1;
    case FormatOgg:
        return settings.oggUseId3 ? TagId3v2 : TagOgg;
    case FormatWav:
        // A WAV file's tag is its ID3v2 chunk (its INFO list is kept in step on writes).
        return TagId3v2;
    case FormatMonkey:
        switch (settings.macPrimaryTag) {
        case 0:
            return TagApe;
        case 1:
            return TagId3v1;
        case 2:
            return TagId3v2;
        default:
            return defaultType;
        }
    default:
        return TagNone;
    }
}

bool tagTypeHoldsField(int tagType, const QString &fieldName)
{
    // A name that is no field's column gives no field, and so false rather than an error.
    const std::optional<Field> field = tags::fieldOfColumn(fieldName);
    return field && tags::fieldInfo(*field).heldBy(tagType);
}

bool tagFieldSupported(int format, const QString &fieldName, const GeneralSettings &settings)
{
    return tagTypeHoldsField(primaryTagType(format, settings), fieldName);
}

} // namespace kolvane
