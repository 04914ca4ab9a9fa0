#include "archive/recordaccess.h"

#include "archive/connection.h"
#include "archive/statement.h"

namespace kolvane {

namespace {

bool isNetworkId(const QString &diskId)
{
    return diskId.startsWith(QLatin1String("//"));
}

QString stripDriveLetter(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128)
        return path.mid(2);
    return path;
}

// Joins a mount point and a path below it without doubling the "/".
QString joinBelow(const QString &mountPoint, const QString &below)
{
    QString base = mountPoint;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (below.isEmpty())
        return base.isEmpty() ? QStringLiteral("/") : base;
    if (below.startsWith(QLatin1Char('/')))
        return base + below;
    return base + QLatin1Char('/') + below;
}

} // namespace

void MarkPickListsStale(Connection &connection)
{
    connection.notifyContentsChanged();
}

void RunStatement(Connection &connection, const QString &sql, MarkStale mark)
{
    connection.exec(sql);
    if (mark == MarkStale::Yes)
        MarkPickListsStale(connection);
}

int GetMaxId(Connection &connection)
{
    Statement q(connection, QStringLiteral("select max(id) from maindata"));
    return q.next() ? q.toInt(0) : 0;
}

int FindRow(Connection &connection, const QString &path, const QString &diskId)
{
    Statement &q = connection.cachedStatement(
        QStringLiteral("select id from maindata where dPath = ?1 and dDriveSerialNumber = ?2"));
    q.bind(1, stripDriveLetter(path));
    q.bind(2, diskId);
    const int id = q.next() ? q.toInt(0) : -1;
    q.reset();
    return id;
}

int AppendRow(Connection &connection, const TMainDataRecComplete &rec)
{
    Statement &q = connection.cachedStatement(QStringLiteral(
        "insert into maindata (dTitle, dArtist, dAlbum, dComment, dComposer, dGenre, dEncoder, dCopyright, "
        "dLanguage, dLink, dYear, dTrack, dPath, dDriveSerialNumber, dDriveLabel, dDriveLetter, dDriveType, "
        "dFormat, dFileSize, dLength, dMPEGVersion, dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, "
        "dMPEGFrames, dMPEGEmphasis, dMPEGCRC, dMPEGCopyright, dMPEGOriginal, dMPEGEncoder, dGroupId, "
        "dDateAdded, dTimeAdded, dFileDate) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35)"));
    int i = 0;
    for (const QString *text : {&rec.Title, &rec.Artist, &rec.Album, &rec.Comment, &rec.Composer, &rec.Genre,
                                &rec.Encoder, &rec.Copyright, &rec.Language, &rec.Link})
        q.bind(++i, *text);
    q.bind(++i, int(rec.Year));
    q.bind(++i, int(rec.Track));
    q.bind(++i, rec.Path);
    q.bind(++i, rec.DiskId);
    q.bind(++i, rec.DriveLabel);
    q.bind(++i, rec.DriveLetter);
    for (int32_t n : {rec.DriveTypeNo, rec.Format, rec.FileSize})
        q.bind(++i, int(n));
    q.bind(++i, rec.Length);
    for (int32_t n : {rec.MpegVersion, rec.MpegLayer, rec.MpegBitRate, rec.MpegFrequency, rec.ChannelMode,
                      rec.MpegFrames, rec.MpegEmphasis})
        q.bind(++i, int(n));
    for (bool flag : {rec.MpegCrc, rec.MpegCopyright, rec.MpegOriginal})
        q.bind(++i, flag ? 1 : 0);
    q.bind(++i, rec.MpegEncoder);
    q.bind(++i, int(rec.GroupId));
    q.bindDateOnly(++i, rec.DateAdded);
    if (isZeroDate(rec.DateAdded))
        q.bind(++i, nullptr);
    else
        q.bind(++i, rec.DateAdded.time());
    q.bindDateOnly(++i, rec.FileDate);
    q.exec();
    return int(connection.lastInsertRowId());
}

int DeleteRow(Connection &connection, const TMainDataRec *rec)
{
    if (!rec)
        return 0;
    Statement q(connection, QStringLiteral("delete from maindata where id = ?"));
    q.bind(1, int(rec->Id));
    q.exec();
    MarkPickListsStale(connection);
    return 0;
}

namespace {

// The columns that both records carry.
template<typename Rec>
void readSharedColumns(Rec &rec, const Statement &row)
{
    rec.Id = row.toInt(QStringLiteral("Id"));
    rec.Format = row.toInt(QStringLiteral("dFormat"));
    rec.MpegVersion = row.toInt(QStringLiteral("dMPEGVersion"));
    rec.MpegLayer = row.toInt(QStringLiteral("dMPEGLayer"));
    rec.MpegBitRate = row.toInt(QStringLiteral("dMPEGBitRate"));
    rec.ChannelMode = row.toInt(QStringLiteral("dChannelMode"));
    rec.MpegFrequency = row.toInt(QStringLiteral("dMPEGFrequency"));
    rec.MpegFrames = row.toInt(QStringLiteral("dMPEGFrames"));
    rec.MpegEmphasis = row.toInt(QStringLiteral("dMPEGEmphasis"));
    rec.DriveLetter = QStringLiteral(" ");
    rec.MpegEncoder = row.toText(QStringLiteral("dMPEGEncoder"));
    rec.MpegCrc = row.toInt(QStringLiteral("dMPEGCRC")) == 1;
    rec.MpegCopyright = row.toInt(QStringLiteral("dMPEGCopyright")) == 1;
    rec.MpegOriginal = row.toInt(QStringLiteral("dMPEGOriginal")) == 1;
    rec.Length = row.toDouble(QStringLiteral("dLength"));
    rec.DateAdded = row.toDateTime(QStringLiteral("dDateAdded"));
    rec.FileDate = row.toDateTime(QStringLiteral("dFileDate"));
}

} // namespace

void ReadRowComplete(TMainDataRecComplete &rec, const Statement &row)
{
    readSharedColumns(rec, row);
    rec.GroupId = row.toInt(QStringLiteral("dGroupId"));
    rec.Year = row.toInt(QStringLiteral("dYear"));
    rec.Track = row.toInt(QStringLiteral("dTrack"));
    rec.FileSize = row.toInt(QStringLiteral("dFileSize"));
    rec.DriveTypeNo = row.toInt(QStringLiteral("dDriveType"));
    rec.Title = row.toText(QStringLiteral("dTitle"));
    rec.Artist = row.toText(QStringLiteral("dArtist"));
    rec.Album = row.toText(QStringLiteral("dAlbum"));
    rec.Comment = row.toText(QStringLiteral("dComment"));
    rec.Genre = row.toText(QStringLiteral("dGenre"));
    rec.Encoder = row.toText(QStringLiteral("dEncoder"));
    rec.Composer = row.toText(QStringLiteral("dComposer"));
    rec.Copyright = row.toText(QStringLiteral("dCopyright"));
    rec.Language = row.toText(QStringLiteral("dLanguage"));
    rec.Link = row.toText(QStringLiteral("dLink"));
    rec.Path = row.toText(QStringLiteral("dPath"));
    rec.DiskId = row.toText(QStringLiteral("dDriveSerialNumber"));
    rec.DriveLabel = row.toText(QStringLiteral("dDriveLabel"));
}

void ReadRow(TMainDataRec &rec, const Statement &row, int collectionId)
{
    readSharedColumns(rec, row);
    rec.CollectionId = collectionId;
    if (collectionId >= 0) {
        rec.MemberId = row.toInt(QStringLiteral("Id_1"));
        rec.DataId = row.toInt(QStringLiteral("Id"));
        rec.Position = row.toDouble(QStringLiteral("dPosition"));
        rec.Enabled = true;
        rec.Logical = 0;
    }
}

QString FullPath(const QString &path, const QString &diskId, const MountedVolumes &volumes)
{
    if (isNetworkId(diskId)) {
        for (const MountedVolume &v : volumes) {
            if (v.sharePrefix.isEmpty() || v.diskId.compare(diskId, Qt::CaseInsensitive) != 0)
                continue;
            QString prefix = v.sharePrefix;
            while (prefix.endsWith(QLatin1Char('/')))
                prefix.chop(1);
            if (!path.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString rest = path.mid(prefix.size());
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
                continue;   // "//SERVER/share2" does not lie below "//SERVER/share"
            return joinBelow(v.mountPoint, rest);
        }
        return QString();
    }
    for (const MountedVolume &v : volumes) {
        if (isNetworkId(v.diskId) || v.diskId != diskId)
            continue;
        if (v.sharePrefix.isEmpty())
            return joinBelow(v.mountPoint, path);
        // A folder of the volume mounted on its own (bind mount, btrfs subvolume): the rows below it.
        if (path.startsWith(v.sharePrefix)
            && (path.size() == v.sharePrefix.size() || path.at(v.sharePrefix.size()) == QLatin1Char('/')))
            return joinBelow(v.mountPoint, path.mid(v.sharePrefix.size()));
    }
    return QString();
}

QString RowFullPath(const TMainDataRecComplete &rec, const MountedVolumes &volumes)
{
    return FullPath(rec.Path, rec.DiskId, volumes);
}

} // namespace kolvane
