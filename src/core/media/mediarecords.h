#pragma once

#include "tags/fieldtable.h"

#include <QString>

namespace kolvane {

class SettingsStore;
struct GeneralSettings;

// Format codes stored in dFormat.
enum MediaFormat : int {
    FormatUnknown = -1,
    FormatMp3 = 2,
    FormatWav = 5,
    FormatOgg = 11,
    FormatMonkey = 13,
};

// Tag types and the tag fields: see tags/fieldtable.h.
using tags::Field;
using tags::FieldMask;
using tags::TagApe;
using tags::TagFields;
using tags::TagId3v1;
using tags::TagId3v2;
using tags::TagNone;
using tags::TagOgg;
using tags::TagType;

// One file found on disk by the scanner.
struct FoundFile {
    QString fileName;      // full path of the file
    int sizeKb = 0;        // bytes / 1024, the fraction dropped; 0 when the scan knew the file
                           // to be regular from its folder's listing (the reader takes the size)
    int driveTypeCode = 0; // drive-type code of its volume
    QString diskId;        // 8 hex digits, or "//SERVER" for a network file
    QString driveLabel;
    QString mountPoint; // of its volume; empty for a network file
    QString storedPath; // the path as the archive stores it (below the mount point, or //SERVER/share/...)
};

// The stream fields; their meaning depends on the format (see appendFileRow).
struct StreamInfo {
    int layer = 0;
    int version = 0;
    int bitRate = 0;
    int sampleRate = 0;
    int channelMode = 0;
    QString encoderText;
    double duration = 0.0;
    int frameCount = 0;
    int crc = 0;
    int copyrightBit = 0;
    int originalBit = 0;
    int emphasis = 0;
};

void clearCommentInfo(TagFields &info);
void clearEncoderInfo(StreamInfo &info);

// The text cut to its first `width` characters (code points; never half a surrogate pair).
QString cutText(const QString &text, int width);

// The value limited to -limit..limit.
int clampInt(long long value, int limit);

// The format of a file from its extension, compared without regard to case:
// .MP3 2, .WAV 5, .OGG 11, .APE and .MAC 13, anything else -1.
int formatOfFile(const QString &path);

// "Id3v2", "Ogg tag", "Id3v1", "Ape v1.0"; empty for other types.
QString tagTypeName(int tagType);

// The primary tag type of a format under the user's settings; `defaultType` for a Monkey's
// Audio file with an unknown MAC_PRIMARY_TAG value; -1 for formats without a tag.
int primaryTagType(int format, const GeneralSettings &settings, int defaultType = TagNone);

// Whether the primary tag of the format holds the field (its column, any case).
bool tagFieldSupported(int format, const QString &fieldName, const GeneralSettings &settings);

// Whether a tag type holds the field stored in the column ("dTitle", any case).
bool tagTypeHoldsField(int tagType, const QString &fieldName);

} // namespace kolvane
