#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kolvane {

// One archive row with every column of `maindata` that the program uses (a plain value).
// Dates: a null QDateTime stands for the empty date (date value 0).
struct ArchiveRow {
    int32_t id = 0;
    int32_t groupId = 0;
    int32_t format = 0;
    int32_t year = 0;
    int32_t track = 0;
    int32_t fileSize = 0; // kilobytes
    int32_t driveTypeNo = 0;
    // Three values whose meaning depends on the format (columns dMPEGVersion, dMPEGLayer and
    // dMPEGEmphasis); the accessors below name them for each format.
    //            formatVersion          formatDetail          formatFlags
    //   MP3      MPEG version           layer                 emphasis
    //   WAV      format tag (1 = PCM)   block align (bytes)   0
    //   APE      version (3990 = 3.99)  peak level            format flags
    //   Ogg      0                      0                     0
    int32_t formatVersion = 0;
    int32_t formatDetail = 0;
    int32_t mpegBitRate = 0;
    int32_t channelMode = 0;
    int32_t mpegFrequency = 0;
    int32_t mpegFrames = 0;
    int32_t formatFlags = 0;
    QString title;
    QString artist;
    QString album;
    QString comment;
    QString genre;
    QString encoder;
    QString composer;
    QString copyright;
    QString language;
    QString link;
    QString path;   // below the volume, "/"-separated, or a whole network path
    QString diskId; // dDriveSerialNumber
    QString driveLabel;
    QString driveLetter = QStringLiteral(" "); // never read from the row: always one blank
    QString mpegEncoder;
    bool mpegCrc = false;
    bool mpegCopyright = false;
    bool mpegOriginal = false;
    double length = 0; // seconds
    QDateTime dateAdded;
    QDateTime fileDate;
    qint64 fileModified = 0; // the file's modification time when it was last read, ms since the epoch; 0 unknown
    qint64 fileChanged = 0;  // its status-change time then (no program can set it back), ms; 0 unknown

    int32_t mpegVersion() const { return formatVersion; }
    int32_t mpegLayer() const { return formatDetail; }
    int32_t mpegEmphasis() const { return formatFlags; }
    int32_t wavFormatTag() const { return formatVersion; }
    int32_t wavBlockAlign() const { return formatDetail; }
    int32_t apeVersion() const { return formatVersion; }
    int32_t apePeakLevel() const { return formatDetail; }
    int32_t apeFormatFlags() const { return formatFlags; }
};

} // namespace kolvane
