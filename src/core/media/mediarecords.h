#pragma once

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

// Tag types.
enum TagType : int {
    TagNone = -1,
    TagId3v2 = 0,
    TagOgg = 1,
    TagId3v1 = 2,
    TagApe = 3,
};

// One file found on disk by the scanner.
struct TMediaFileRec {
    QString FileName;       // full path of the file
    int SizeKb = 0;         // bytes / 1024, the fraction dropped; 0 when the scan knew the file
                            // to be regular from its folder's listing (the reader takes the size)
    int DriveTypeCode = 0;  // drive-type code of its volume
    QString DiskId;         // 8 hex digits, or "//SERVER" for a network file
    QString DriveLabel;
    QString DriveLetter;    // the mount point of its volume; empty for a network file
    QString StoredPath;     // the path as the archive stores it (below the mount point, or //SERVER/share/...)
};

// The textual tag fields.
struct TCommentInfoType {
    QString Album;
    QString Artist;
    QString Comment;
    QString Composer;
    QString Copyright;
    QString Encoder;    // the tag's encoded-by text
    QString Genre;
    QString Language;
    QString Link;
    QString Title;
    QString Year;
    int Track = 0;
};

// The stream fields; their meaning depends on the format (see AppendFileRow).
struct TEncoderInfoType {
    int Layer = 0;
    int Version = 0;
    int BitRate = 0;
    int SampleRate = 0;
    int ChannelMode = 0;
    QString EncoderText;
    double Duration = 0.0;
    int FrameCount = 0;
    int Crc = 0;
    int CopyrightBit = 0;
    int OriginalBit = 0;
    int Emphasis = 0;
};

void ClearCommentInfo(TCommentInfoType &info);
void ClearEncoderInfo(TEncoderInfoType &info);

// The text cut to its first `width` characters (code points; never half a surrogate pair).
QString CutText(const QString &text, int width);

// The value limited to -limit..limit.
int ClampInt(long long value, int limit);

// The format of a file from its extension, compared without regard to case:
// .MP3 2, .WAV 5, .OGG 11, .APE and .MAC 13, anything else -1.
int FormatOfFile(const QString &path);

// "Id3v2", "Ogg tag", "Id3v1", "Ape v1.0"; empty for other types.
QString TagTypeName(int tagType);

// The primary tag type of a format under the user's settings; `defaultType` for a Monkey's
// Audio file with an unknown MAC_PRIMARY_TAG value; -1 for formats without a tag.
int PrimaryTagType(int format, const GeneralSettings &settings, int defaultType = TagNone);

// Whether the primary tag of the format holds the field ("DTITLE", "DYEAR", ..., compared upper-cased).
bool TagFieldSupported(int format, const QString &fieldName, const GeneralSettings &settings);

// Whether a tag type holds the field.
bool TagTypeHoldsField(int tagType, const QString &fieldName);

} // namespace kolvane
