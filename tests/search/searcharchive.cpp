/*
 * Makes a throwaway archive with the archive's own schema and fills it with rows whose ids and
 * values a test can predict.
 */
#include "searcharchive.h"

#include "archive/archiveschema.h"
#include "archive/statement.h"

namespace kolvane::test {

// The folder is declared before the connection, so it exists first and outlives the open file.
SearchArchive::SearchArchive() : m_path(m_dir.filePath(QStringLiteral("kolvane.db")))
{
    m_connection.open(m_path, Connection::OpenMode::ReadWriteCreate);
    archiveschema::createSchema(m_connection);
}

int SearchArchive::add(const Row &row)
{
    // Tests count on these constants: the length 200.5 is listed as 03:21.
    Statement q(m_connection,
                QStringLiteral(
                    "insert into maindata (dArtist, dTitle, dAlbum, dGenre, dYear, dMPEGBitrate, "
                    "dMPEGFrequency, dDateAdded, dFileDate, dPath, dDriveSerialNumber, dDriveLabel, "
                    "dDriveLetter, dDriveType, dFormat, dFileSize, dLength) "
                    "values (?, ?, ?, ?, ?, ?, 44100, ?, ?, ?, 'ABCD1234', 'MUSIC', ' ', 3, 2, 1000, 200.5)"));
    // Serves the default path alone; the id returned comes from the database.
    const int id = rowCount() + 1;
    q.bind(1, row.artist).bind(2, row.title).bind(3, row.album).bind(4, row.genre);
    q.bind(5, row.year).bind(6, row.bitrate).bind(7, row.dateAdded).bind(8, row.dateAdded);
    q.bind(9, row.path.isEmpty() ? QStringLiteral("/music/%1.mp3").arg(id) : row.path);
    q.exec();
    return int(m_connection.lastInsertRowId());
}

int SearchArchive::rowCount()
{
    Statement q(m_connection, QStringLiteral("select count(*) from maindata"));
    q.next();
    return q.toInt(0);
}

} // namespace kolvane::test
