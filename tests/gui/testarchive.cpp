#include "testarchive.h"

#include "archive/archiveschema.h"
#include "archive/recordaccess.h"

TestArchive::TestArchive()
{
    m_connection.open(m_dir.path() + QStringLiteral("/kolvane.db"), kolvane::Connection::OpenMode::ReadWriteCreate);
    kolvane::archiveschema::createSchema(m_connection);
}

int TestArchive::add(const TestRow &r)
{
    kolvane::TMainDataRecComplete rec;
    rec.Artist = r.artist;
    rec.Title = r.title;
    rec.Album = r.album;
    rec.Genre = r.genre;
    rec.Path = r.path;
    rec.DiskId = r.diskId;
    rec.Format = r.format;
    rec.Year = r.year;
    rec.Length = r.length;
    rec.MpegBitRate = 128;
    rec.MpegFrequency = 44100;
    rec.DriveTypeNo = 3;
    rec.DateAdded = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    const int id = kolvane::AppendRow(m_connection, rec);
    if (r.artist.isNull())
        exec(QStringLiteral("update maindata set dArtist = null where id = %1").arg(id));
    return id;
}
