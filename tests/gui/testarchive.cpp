/*
 * Creates a throwaway archive database in a temporary folder and fills it row by row through the
 * program's own append function.
 */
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
    kolvane::ArchiveRow rec;
    rec.artist = r.artist;
    rec.title = r.title;
    rec.album = r.album;
    rec.genre = r.genre;
    rec.path = r.path;
    rec.diskId = r.diskId;
    rec.format = r.format;
    rec.year = r.year;
    rec.length = r.length;
    rec.mpegBitRate = 128;
    rec.mpegFrequency = 44100;
    rec.driveTypeNo = 3;
    rec.dateAdded = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    const int id = kolvane::appendRow(m_connection, rec);
    // A null artist is stored as SQL NULL by a second statement; an empty but non-null string
    // keeps whatever appendRow wrote.
    if (r.artist.isNull())
        exec(QStringLiteral("update maindata set dArtist = null where id = %1").arg(id));
    return id;
}
