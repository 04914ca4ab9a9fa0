#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kolvane {

// One archive row with every column of `maindata` that the program uses (a plain value).
// Dates: a null QDateTime stands for the empty date (date value 0).
struct TMainDataRecComplete
{
    int32_t Id = 0;
    int32_t GroupId = 0;
    int32_t Format = 0;
    int32_t Year = 0;
    int32_t Track = 0;
    int32_t FileSize = 0;        // kilobytes
    int32_t DriveTypeNo = 0;
    int32_t MpegVersion = 0;
    int32_t MpegLayer = 0;
    int32_t MpegBitRate = 0;
    int32_t ChannelMode = 0;
    int32_t MpegFrequency = 0;
    int32_t MpegFrames = 0;
    int32_t MpegEmphasis = 0;
    QString Title;
    QString Artist;
    QString Album;
    QString Comment;
    QString Genre;
    QString Encoder;
    QString Composer;
    QString Copyright;
    QString Language;
    QString Link;
    QString Path;                // below the volume, "/"-separated, or a whole network path
    QString DiskId;              // dDriveSerialNumber
    QString DriveLabel;
    QString DriveLetter = QStringLiteral(" ");   // never read from the row: always one blank
    QString MpegEncoder;
    bool MpegCrc = false;
    bool MpegCopyright = false;
    bool MpegOriginal = false;
    double Length = 0;           // seconds
    QDateTime DateAdded;
    QDateTime FileDate;
};

// The short record that each line of a result list carries: what the technical panel and the
// list operations need without another query. The member fields are read only for the rows of
// a collection (CollectionId >= 0).
struct TMainDataRec
{
    int32_t Id = 0;
    int32_t Format = 0;
    int32_t MpegVersion = 0;
    int32_t MpegLayer = 0;
    int32_t MpegBitRate = 0;
    int32_t ChannelMode = 0;
    int32_t MpegFrequency = 0;
    int32_t MpegFrames = 0;
    int32_t MpegEmphasis = 0;
    QString DriveLetter = QStringLiteral(" ");
    QString MpegEncoder;
    bool MpegCrc = false;
    bool MpegCopyright = false;
    bool MpegOriginal = false;
    double Length = 0;
    QDateTime DateAdded;
    QDateTime FileDate;
    int32_t MemberId = 0;        // the SubCollD id of the member (column Id_1)
    int32_t DataId = 0;          // the maindata id again
    double Position = 0;         // dPosition
    bool Enabled = false;
    int32_t Logical = 0;
    int32_t CollectionId = -1;   // -1 outside collections
    int32_t DuplicateGroup = 0;  // set only by the duplicate finder
};

} // namespace kolvane
