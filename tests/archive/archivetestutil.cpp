#include "archivetestutil.h"

#include "archive/statement.h"

#include <gtest/gtest.h>

namespace kolvane::test {

TMainDataRecComplete sampleRow(int n, const QString &diskId)
{
    TMainDataRecComplete r;
    const QString s = QString::number(n);
    r.GroupId = 1;
    r.Format = 2;
    r.Year = 1990 + n % 30;
    r.Track = n % 20;
    r.FileSize = 3000 + n;
    r.DriveTypeNo = 2;
    r.MpegVersion = 1;
    r.MpegLayer = 3;
    r.MpegBitRate = 192;
    r.ChannelMode = 1;
    r.MpegFrequency = 44100;
    r.MpegFrames = 7000 + n;
    r.MpegEmphasis = 0;
    r.Title = QStringLiteral("Title ") + s;
    r.Artist = QStringLiteral("Artist ") + QString::number(n % 7);
    r.Album = QStringLiteral("Album ") + QString::number(n % 11);
    r.Comment = QStringLiteral("it's comment ") + s;
    r.Genre = QStringLiteral("Rock");
    r.Encoder = QStringLiteral("enc");
    r.Composer = QStringLiteral("Composer");
    r.Copyright = QStringLiteral("(c)");
    r.Language = QStringLiteral("eng");
    r.Link = QStringLiteral("http://example.org/") + s;
    r.Path = QStringLiteral("/Music/Folder ") + QString::number(n / 100) + QStringLiteral("/track ") + s
             + QStringLiteral(".mp3");
    r.DiskId = diskId;
    r.DriveLabel = QStringLiteral("USB");
    r.MpegEncoder = QStringLiteral("LAME");
    r.MpegCrc = n % 2 == 0;
    r.MpegCopyright = n % 3 == 0;
    r.MpegOriginal = true;
    r.Length = 180.25 + n;
    r.DateAdded = QDateTime(QDate(2020, 1, 1).addDays(n % 300), QTime(0, 0));
    r.FileDate = QDateTime(QDate(2019, 6, 1).addDays(n % 200), QTime(0, 0));
    return r;
}

QList<int> createOldArchive(const QString &path, int pathWidth, int diskIdWidth, bool withFileDate, int rows,
                            bool withGaps)
{
    Connection c;
    c.open(path, Connection::OpenMode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE maindata (id INTEGER PRIMARY KEY AUTOINCREMENT, dTitle char(60), "
                          "dArtist char(60), dAlbum char(60), dComment char(60), dComposer char(60), dGenre char(25), "
                          "dEncoder char(50), dCopyright char(50), dLanguage char(25), dLink char(100), dYear smallint, "
                          "dTrack smallint, dPath char(%1), dDriveSerialNumber char(%2), dDriveLabel char(30), "
                          "dDriveLetter char(1), dDriveType integer, dFormat smallint, dFileSize integer, dLength double, "
                          "dMPEGVersion integer, dMPEGLayer integer, dMPEGBitrate integer, dMPEGFrequency integer, "
                          "dChannelMode integer, dMPEGFrames integer, dMPEGEmphasis smallint, dMPEGCRC smallint, "
                          "dMPEGCopyright smallint, dMPEGOriginal smallint, dMPEGEncoder char(15), dGroupId integer, "
                          "dDateAdded date, dTimeAdded time%3)")
               .arg(pathWidth)
               .arg(diskIdWidth)
               .arg(withFileDate ? QStringLiteral(", dFileDate DATE") : QString()));
    c.exec(QStringLiteral("CREATE INDEX old_path ON maindata (dPath, dDriveSerialNumber)"));
    c.exec(QStringLiteral("CREATE INDEX old_artist ON maindata (upper(dArtist))"));
    c.exec(QStringLiteral("CREATE TABLE SubColl (id INTEGER PRIMARY KEY AUTOINCREMENT, dName char(100), "
                          "dDescription char(100), dUserid char(50), dPassword char(50), dFiles integer, "
                          "dLength integer, dSize integer, dCreatedDate datetime, dUsePositions integer)"));
    c.exec(QStringLiteral("CREATE TABLE SubCollD (id INTEGER PRIMARY KEY AUTOINCREMENT, dSubCollectionId integer, "
                          "dDataId integer, dPosition double, dEnabled integer, dLogical integer)"));
    c.exec(QStringLiteral("BEGIN"));
    Statement ins(c, QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dArtist, dTitle, dDateAdded) "
                                    "VALUES (?, ?, ?, ?, '2004-05-06')"));
    for (int i = 1; i <= rows; ++i) {
        ins.reset();
        ins.bind(1, QStringLiteral("/old/path/%1 it's.mp3").arg(i));
        ins.bind(2, QStringLiteral("%1").arg(i % 3 == 0 ? QStringLiteral("//SRV") : QStringLiteral("1A2B3C4D")));
        ins.bind(3, QStringLiteral("Ärtist %1").arg(i % 5));
        ins.bind(4, QStringLiteral("title %1").arg(i));
        ins.exec();
    }
    c.exec(QStringLiteral("COMMIT"));
    if (withGaps)
        c.exec(QStringLiteral("DELETE FROM maindata WHERE id > 2 AND id % 2 = 1"));
    QList<int> ids;
    Statement q(c, QStringLiteral("SELECT id FROM maindata ORDER BY id"));
    while (q.next())
        ids.append(q.toInt(0));
    return ids;
}

QStringList dumpRows(Connection &connection)
{
    QStringList rows;
    Statement q(connection,
                QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dArtist FROM maindata ORDER BY id"));
    while (q.next())
        rows.append(QStringList{q.toText(0), q.toText(1), q.toText(2), q.toText(3)}.join(QLatin1Char('|')));
    return rows;
}

QString declaredType(Connection &connection, const QString &column)
{
    Statement q(connection, QStringLiteral("SELECT type FROM pragma_table_info('maindata') WHERE name = ? COLLATE NOCASE"));
    q.bind(1, column);
    return q.next() ? q.toText(0) : QString();
}

} // namespace kolvane::test
