#include "testarchive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

TestArchive::TestArchive()
{
    const QByteArray file = (m_dir.path() + QStringLiteral("/kolvane.db")).toUtf8();
    EXPECT_EQ(sqlite3_open(file.constData(), &m_db), SQLITE_OK);
    exec(QStringLiteral(
        "create table maindata (id integer primary key autoincrement, dTitle char(200), dArtist char(200),"
        " dAlbum char(200), dComment char(200), dComposer char(200), dGenre char(25), dEncoder char(50),"
        " dCopyright char(50), dLanguage char(25), dLink char(100), dYear smallint, dTrack smallint,"
        " dPath char(230), dDriveSerialNumber char(19), dDriveLabel char(200), dDriveLetter char(1),"
        " dDriveType integer, dFormat smallint, dFileSize integer, dLength double, dMPEGVersion integer,"
        " dMPEGLayer integer, dMPEGBitrate integer, dMPEGFrequency integer, dChannelMode integer,"
        " dMPEGFrames integer, dMPEGEmphasis smallint, dMPEGCRC smallint, dMPEGCopyright smallint,"
        " dMPEGOriginal smallint, dMPEGEncoder char(15), dGroupId integer, dDateAdded date, dTimeAdded time,"
        " dFileDate date)"));
}

TestArchive::~TestArchive()
{
    sqlite3_close(m_db);
}

void TestArchive::exec(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

int TestArchive::add(const TestRow &r)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_db,
                       "insert into maindata (dArtist, dTitle, dAlbum, dGenre, dPath, dDriveSerialNumber, dFormat,"
                       " dYear, dLength, dFileDate, dDateAdded, dMPEGBitrate, dMPEGFrequency, dDriveType)"
                       " values (?,?,?,?,?,?,?,?,?,?, '2026-12-01', 128, 44100, 3)",
                       -1, &st, nullptr);
    const QString texts[] = {r.artist, r.title, r.album, r.genre, r.path, r.diskId};
    QByteArray keep[6];
    for (int i = 0; i < 6; ++i) {
        if (texts[i].isNull()) {
            sqlite3_bind_null(st, i + 1);
        } else {
            keep[i] = texts[i].toUtf8();
            sqlite3_bind_text(st, i + 1, keep[i].constData(), int(keep[i].size()), SQLITE_STATIC);
        }
    }
    sqlite3_bind_int(st, 7, r.format);
    sqlite3_bind_int(st, 8, r.year);
    sqlite3_bind_double(st, 9, r.length);
    const QByteArray date = r.fileDate.toUtf8();
    if (r.fileDate.isEmpty())
        sqlite3_bind_null(st, 10);
    else
        sqlite3_bind_text(st, 10, date.constData(), int(date.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    return int(sqlite3_last_insert_rowid(m_db));
}
