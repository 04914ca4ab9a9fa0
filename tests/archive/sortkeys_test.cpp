// The archive's case-folding indexes are on stored keys: any SQLite tool can write and check the
// archive, and the program computes the keys of the rows the tool changed.

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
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
    Statement q(db, QStringLiteral("select count(*) from maindata where ")
                        + sortkeys::equalsCondition(QStringLiteral("dArtist")));
    q.bind(1, artist).bind(2, artist);
    return q.next() ? q.toInt(0) : -1;
}

QStringList keyObjects(Connection &db)
{
    QStringList sql;
    Statement q(db, QStringLiteral("select sql from sqlite_master where name in ('maindata_artist', 'maindata_album', "
                                   "'maindata_genre', 'maindata_keys_stale') order by name"));
    while (q.next())
        sql << q.toText(0);
    return sql;
}

TEST(SortKeys, PlainSqliteChecksAndWritesAndDroppedIndexesComeBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    QStringList objects;
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        fill(db);
        objects = keyObjects(db);
    }
    ASSERT_EQ(objects.size(), 4);
    {
        PlainSqlite plain(path);
        for (const char *check : {"PRAGMA quick_check", "PRAGMA integrity_check"})
            EXPECT_EQ(plain.lines(check), QStringList{QStringLiteral("ok")}) << check;
        // Nothing of the schema needs the program: a plain tool writes rows, changes their texts and
        // drops the indexes of the keys and their trigger.
        for (const char *sql :
             {"insert into maindata (dPath, dDriveSerialNumber, dArtist) values ('/x.mp3', 'AB', 'édith PIAF')",
              "update maindata set dArtist = 'STRASSE' where id = 1", "REINDEX", "VACUUM", "drop index maindata_artist",
              "drop index maindata_album", "drop index maindata_genre", "drop trigger maindata_keys_stale"})
            EXPECT_TRUE(plain.lines(sql).isEmpty()) << sql;
        EXPECT_EQ(plain.lines("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    }
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    EXPECT_EQ(keyObjects(db), objects);
    Statement check(db, QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.toText(0), QStringLiteral("ok"));
    EXPECT_EQ(countArtist(db, QStringLiteral("Édith Piaf")), 20); // 20 of 50 rows, less row 1, with the new row
    EXPECT_EQ(countArtist(db, QStringLiteral("STRASSE")), 11);
    // The keys the opening computed are stored: a plain tool sees them.
    db.close();
    PlainSqlite plain(path);
    EXPECT_EQ(plain.lines("select dArtistKey from maindata where dPath = '/x.mp3'"),
              QStringList{QStringLiteral("ÉDITH PIAF")});
}

// The opening computes stale keys, and only the changed text's key; while another program holds
// the write lock it opens without waiting, and the rows are still found.
TEST(SortKeys, StaleKeysAreComputedAtOpeningWithoutWaitingForAWriter)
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
        Connection db; // learns the rows' volume
        RecordingUi ui;
        openArchive(db, {path}, ui);
    }
    PlainSqlite plain(path);
    EXPECT_TRUE(plain.lines("update maindata set dArtist = 'Ärger' where id = 2").isEmpty());
    EXPECT_EQ(plain.lines("select count(*) from maindata where dArtistKey is null or dAlbumKey is null"),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(plain.lines("BEGIN IMMEDIATE").isEmpty());
    {
        Connection db;
        RecordingUi ui;
        ArchiveOpenOptions options{path};
        options.busyTimeoutMs = 100;
        openArchive(db, options, ui);
        EXPECT_EQ(countArtist(db, QStringLiteral("ärger")), 1);
    }
    EXPECT_TRUE(plain.lines("COMMIT").isEmpty());
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    Statement q(db, QStringLiteral("select dArtistKey, dAlbumKey from maindata where id = 2"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), QStringLiteral("ÄRGER"));
    EXPECT_EQ(q.toText(1), kNames[2].toUpper());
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

// Earlier archives: indexes on upper() replaced by a Unicode one, or on the program's own
// kolvane_upper(), and no keys.
TEST(SortKeys, AnArchiveIndexedOnAnUpperFunctionGetsKeysAtOpening)
{
    for (const char *function : {"upper", "kolvane_upper"}) {
        SCOPED_TRACE(function);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kolvane.db"));
        {
            Connection db;
            RecordingUi ui;
            openArchive(db, {path}, ui);
            fill(db);
        }
        {
            PlainSqlite old(path);
            sqlite3_create_function_v2(old.handle(), function, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       &replacedUpper, nullptr, nullptr, nullptr);
            // Earlier versions recorded no structure number.
            QStringList statements{QStringLiteral("PRAGMA user_version = 0"),
                                   QStringLiteral("DROP TRIGGER maindata_keys_stale")};
            for (const char *column : {"Artist", "Album", "Genre"}) {
                const QString c = QLatin1String(column);
                statements << QStringLiteral("DROP INDEX maindata_%1").arg(c.toLower())
                           << QStringLiteral("ALTER TABLE maindata DROP COLUMN d%1Key").arg(c)
                           << QStringLiteral("CREATE INDEX maindata_%1 ON maindata (%2(d%3))")
                                  .arg(c.toLower(), QLatin1String(function), c);
            }
            for (const QString &sql : statements)
                ASSERT_TRUE(old.lines(sql.toUtf8().constData()).isEmpty()) << sql.toStdString();
        }
        Connection db;
        RecordingUi ui;
        const ArchiveOpenResult r = openArchive(db, {path}, ui);
        EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
        EXPECT_TRUE(ui.events.contains(QStringLiteral("message:Updating database structure")))
            << ui.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ui.busyDepth, 0);
        const QStringList definitions = keyObjects(db);
        ASSERT_EQ(definitions.size(), 4);
        EXPECT_EQ(definitions.mid(0, 3),
                  (QStringList{QStringLiteral("CREATE INDEX maindata_album ON maindata (dAlbumKey)"),
                               QStringLiteral("CREATE INDEX maindata_artist ON maindata (dArtistKey)"),
                               QStringLiteral("CREATE INDEX maindata_genre ON maindata (dGenreKey)")}));
        EXPECT_FALSE(definitions.join(QLatin1Char(' ')).contains(QLatin1String("kolvane_")))
            << definitions.last().toStdString();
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
}

} // namespace
} // namespace kolvane
