/*
 * Makes rows and archives for tests and reads them back in forms that are easy to compare.
 * sampleRow derives its values from a number without touching a database, while createOldArchive
 * spells out the old tables in SQL, so their shape stays fixed when the current one changes.
 * dumpRows and declaredType report on rows and columns through a connection the caller has opened.
 */
#include "archivetestutil.h"

#include "archive/statement.h"

#include <gtest/gtest.h>

namespace kolvane::test {

ArchiveRow sampleRow(int n, const QString &diskId)
{
    ArchiveRow r;
    const QString s = QString::number(n);
    r.groupId = 1;
    r.format = 2;
    // For n = 25 the year is 2015, the track 5, the artist "Artist 4" and the album "Album 3". The
    // remainders make these values repeat, while title, path and file size differ for each n.
    r.year = 1990 + n % 30;
    r.track = n % 20;
    r.fileSize = 3000 + n;
    r.driveTypeNo = 2;
    r.formatVersion = 1;
    r.formatDetail = 3;
    r.mpegBitRate = 192;
    r.channelMode = 1;
    r.mpegFrequency = 44100;
    r.mpegFrames = 7000 + n;
    r.formatFlags = 0;
    r.title = QStringLiteral("Title ") + s;
    r.artist = QStringLiteral("Artist ") + QString::number(n % 7);
    r.album = QStringLiteral("Album ") + QString::number(n % 11);
    // The apostrophe would break a statement that had this text pasted in unescaped instead of
    // bound.
    r.comment = QStringLiteral("it's comment ") + s;
    r.genre = QStringLiteral("Rock");
    r.encoder = QStringLiteral("enc");
    r.composer = QStringLiteral("Composer");
    r.copyright = QStringLiteral("(c)");
    r.language = QStringLiteral("eng");
    r.link = QStringLiteral("http://example.org/") + s;
    r.path = QStringLiteral("/Music/Folder ") + QString::number(n / 100) + QStringLiteral("/track ") + s
             + QStringLiteral(".mp3");
    r.diskId = diskId;
    r.driveLabel = QStringLiteral("USB");
    r.mpegEncoder = QStringLiteral("LAME");
    r.mpegCrc = n % 2 == 0;
    r.mpegCopyright = n % 3 == 0;
    r.mpegOriginal = true;
    // A quarter is exact in binary, so the length can survive a round trip as a double and be
    // compared exactly.
    r.length = 180.25 + n;
    r.dateAdded = QDateTime(QDate(2020, 1, 1).addDays(n % 300), QTime(0, 0));
    r.fileDate = QDateTime(QDate(2019, 6, 1).addDays(n % 200), QTime(0, 0));
    return r;
}

QList<int> createOldArchive(const QString &path, int pathWidth, int diskIdWidth, bool withFileDate, int rows,
                            bool withGaps)
{
    Connection c;
    c.open(path, Connection::OpenMode::ReadWriteCreate);
    // SQLite keeps a declared width such as char(60) as part of the type's text and does not
    // enforce it, so the widths matter to code that reads the declared types.
    c.exec(
        QStringLiteral("CREATE TABLE maindata (id INTEGER PRIMARY KEY AUTOINCREMENT, dTitle char(60), "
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
    // One transaction holds all the inserts; without it SQLite would commit each row on its own,
    // which is much slower.
    c.exec(QStringLiteral("BEGIN"));
    // Columns not named here stay NULL, dFileDate among them when it exists.
    Statement ins(c, QStringLiteral("INSERT INTO maindata (dPath, dDriveSerialNumber, dArtist, dTitle, dDateAdded) "
                                    "VALUES (?, ?, ?, ?, '2004-05-06')"));
    for (int i = 1; i <= rows; ++i) {
        ins.reset();
        ins.bind(1, QStringLiteral("/old/path/%1 it's.mp3").arg(i));
        // Rows 3, 6, 9 and so on go to //SRV, the others to 1A2B3C4D.
        ins.bind(2, QStringLiteral("%1").arg(i % 3 == 0 ? QStringLiteral("//SRV") : QStringLiteral("1A2B3C4D")));
        ins.bind(3, QStringLiteral("Ärtist %1").arg(i % 5));
        ins.bind(4, QStringLiteral("title %1").arg(i));
        ins.exec();
    }
    c.exec(QStringLiteral("COMMIT"));
    // Of ten rows 3, 5, 7 and 9 go, while 1, 2, 4, 6, 8 and 10 stay, so an id no longer tells the
    // row's position.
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
    Statement q(connection, QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dArtist FROM maindata ORDER BY id"));
    while (q.next())
        rows.append(QStringList{q.toText(0), q.toText(1), q.toText(2), q.toText(3)}.join(QLatin1Char('|')));
    return rows;
}

QString declaredType(Connection &connection, const QString &column)
{
    Statement q(connection,
                QStringLiteral("SELECT type FROM pragma_table_info('maindata') WHERE name = ? COLLATE NOCASE"));
    q.bind(1, column);
    return q.next() ? q.toText(0) : QString();
}

} // namespace kolvane::test
