#pragma once

#include <QDate>
#include <QString>

namespace kolvane::gui {

// What one line of a result list shows and carries: the used columns of one maindata row.
struct ListRow {
    qint32 Id = 0;
    qint32 Format = 0;
    qint32 Year = 0;
    qint32 Track = 0;
    qint32 FileSize = 0;
    qint32 DriveTypeNo = 0;
    qint32 MpegVersion = 0;
    qint32 MpegLayer = 0;
    qint32 MpegBitRate = 0;
    qint32 ChannelMode = 0;
    qint32 MpegFrequency = 0;
    qint32 MpegFrames = 0;
    qint32 MpegEmphasis = 0;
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
    QString Path;
    QString DiskId;
    QString DriveLabel;
    QString MpegEncoder;
    bool MpegCrc = false;
    bool MpegCopyright = false;
    bool MpegOriginal = false;
    double Length = 0;
    QDate DateAdded;    // null for the date value 0
    QDate FileDate;     // null for the date value 0
    // Collection rows only.
    qint32 MemberId = 0;
    double Position = 0;
    qint32 CollectionId = -1;
};

} // namespace kolvane::gui
