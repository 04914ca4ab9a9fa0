// The archive's case-folding indexes use a function of the program's own name, so that any other
// SQLite tool either computes what Kolvane computes or fails loudly.

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kolvane {
namespace {

using test::RecordingUi;

// A connection of plain SQLite: no application function registered.
class PlainSqlite
{
public:
    explicit PlainSqlite(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~PlainSqlite() { sqlite3_close_v2(m_db); }
    PlainSqlite(const PlainSqlite &) = delete;
    PlainSqlite &operator=(const PlainSqlite &) = delete;

    // Every line of every row of the result, or the error message as one line "error: ...".
    QStringList lines(const char *sql, const QString &argument = QString())
    {
        sqlite3_stmt *stmt = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        if (!argument.isNull()) {
            const QByteArray a = argument.toUtf8();
            sqlite3_bind_text(stmt, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (rc != SQLITE_DONE)
            out << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return out;
    }

    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

const QString kNames[] = {QStringLiteral("édith piaf"), QStringLiteral("ÉDITH PIAF"), QStringLiteral("Ärtist"),
                          QStringLiteral("straße"), QStringLiteral("plain")};

void fill(Connection &db)
{
    for (int i = 0; i < 50; ++i) {
        ArchiveRow r = test::sampleRow(i + 1);
        r.artist = kNames[i % 5];
        r.album = kNames[(i + 1) % 5];
        r.genre = kNames[(i + 2) % 5];
        appendRow(db, r);
    }
}

int countArtist(Connection &db, const QString &artist)
{
    Statement q(db, QStringLiteral("select count(*) from maindata where kolvane_upper(dArtist) = kolvane_upper(?)"));
    q.bind(1, artist);
    return q.next() ? q.toInt(0) : -1;
}

TEST(OwnUpper, PlainSqliteSeesNoDamagedIndexAndCannotWriteWrongEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        fill(db);
    }
    {
        PlainSqlite plain(path);
        EXPECT_EQ(plain.lines("PRAGMA quick_check"), QStringList{QStringLiteral("ok")});
        // Without the program's function the full check cannot compute the indexes and says so;
        // it never reports an index entry as missing or wrong.
        const QStringList check = plain.lines("PRAGMA integrity_check");
        ASSERT_EQ(check.size(), 1) << check.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(check.first() == QLatin1String("ok") || check.first().contains(QLatin1String("kolvane_upper")))
            << check.first().toStdString();
        // SQLite's own upper() is what a plain tool computes, and the archive does not depend on it.
        EXPECT_EQ(plain.lines("select count(*) from maindata where upper(dArtist) = 'ÉDITH PIAF'"),
                  QStringList{QStringLiteral("10")});
        // A row written by a plain tool is refused rather than indexed wrongly.
        const QStringList insert =
            plain.lines("insert into maindata (dPath, dDriveSerialNumber, dArtist) values ('/x.mp3', 'AB', 'é')");
        ASSERT_EQ(insert.size(), 1);
        EXPECT_TRUE(insert.first().contains(QLatin1String("kolvane_upper"))) << insert.first().toStdString();
    }
    Connection db;
    db.open(path);
    Statement check(db, QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.toText(0), QStringLiteral("ok"));
    EXPECT_EQ(countArtist(db, QStringLiteral("Édith Piaf")), 20);
    EXPECT_EQ(countArtist(db, QStringLiteral("STRASSE")), 10);
}

// upper() replaced by a Unicode one, as earlier versions of the program did.
void replacedUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray up =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).toUpper().toUtf8();
    sqlite3_result_text(ctx, up.constData(), int(up.size()), SQLITE_TRANSIENT);
}

TEST(OwnUpper, AnArchiveIndexedOnAReplacedUpperIsMovedAtOpening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        fill(db);
    }
    {
        // Bring it to the earlier shape: the same indexes on an upper() that folds Unicode.
        PlainSqlite old(path);
        sqlite3_create_function_v2(old.handle(), "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &replacedUpper, nullptr, nullptr, nullptr);
        for (const char *sql : {"DROP INDEX maindata_artist", "DROP INDEX maindata_album", "DROP INDEX maindata_genre",
                                "CREATE INDEX maindata_artist ON maindata (upper(dArtist))",
                                "CREATE INDEX maindata_album ON maindata (upper(dAlbum))",
                                "CREATE INDEX maindata_genre ON maindata (upper(dGenre))"})
            ASSERT_TRUE(old.lines(sql).isEmpty()) << sql;
    }
    Connection db;
    RecordingUi ui;
    const ArchiveOpenResult r = openArchive(db, {path}, ui);
    EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
    EXPECT_TRUE(ui.events.contains(QStringLiteral("message:Updating database structure")))
        << ui.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.busyDepth, 0);
    QStringList definitions;
    {
        Statement q(db, QStringLiteral("select sql from sqlite_master where type = 'index' and sql is not null "
                                       "and name in ('maindata_artist', 'maindata_album', 'maindata_genre') "
                                       "order by name"));
        while (q.next())
            definitions << q.toText(0);
    }
    EXPECT_EQ(definitions,
              (QStringList{QStringLiteral("CREATE INDEX maindata_album ON maindata (kolvane_upper(dAlbum))"),
                           QStringLiteral("CREATE INDEX maindata_artist ON maindata (kolvane_upper(dArtist))"),
                           QStringLiteral("CREATE INDEX maindata_genre ON maindata (kolvane_upper(dGenre))")}));
    Statement check(db, QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.toText(0), QStringLiteral("ok"));
    check.reset();
    EXPECT_EQ(countArtist(db, QStringLiteral("édith PIAF")), 20);

    // Once moved, a second opening changes nothing.
    db.close();
    RecordingUi again;
    openArchive(db, {path}, again);
    EXPECT_FALSE(again.events.contains(QStringLiteral("message:Updating database structure")));
}

} // namespace
} // namespace kolvane
