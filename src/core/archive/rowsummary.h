#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kolvane {

// The short record that each line of a result list carries: what the technical panel and the
// list operations need without another query. The member fields are read only for the rows of
// a collection (collectionId >= 0).
struct RowSummary {
    int32_t id = 0;
    int32_t format = 0;
    int32_t mpegVersion = 0;
    int32_t mpegLayer = 0;
    int32_t mpegBitRate = 0;
    int32_t channelMode = 0;
    int32_t mpegFrequency = 0;
    int32_t mpegFrames = 0;
    int32_t mpegEmphasis = 0;
    QString driveLetter = QStringLiteral(" ");
    QString mpegEncoder;
    bool mpegCrc = false;
    bool mpegCopyright = false;
    bool mpegOriginal = false;
    double length = 0;
    QDateTime dateAdded;
    QDateTime fileDate;
    int32_t memberId = 0; // the SubCollD id of the member (column Id_1)
    int32_t dataId = 0;   // the maindata id again
    double position = 0;  // dPosition
    bool enabled = false;
    int32_t logical = 0;
    int32_t collectionId = -1;  // -1 outside collections
    int32_t duplicateGroup = 0; // set only by the duplicate finder
};

} // namespace kolvane
