// Another SQLite tool (python's sqlite3 module, which knows none of the program's functions) writes,
// checks, reindexes and vacuums the archive; the program then shows its rows as its own.

#include "archive/archiveopen.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"
#include "recordingui.h"
#include "search/picklists.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolvane {
namespace {

using test::RecordingUi;

QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Inserts a row, changes the texts of row 1, deletes row 2, then checks, reindexes and vacuums;
// prints each check's answer.
constexpr char kScript[] = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN")
db.execute("INSERT INTO maindata (dPath, dDriveSerialNumber, dTitle, dArtist, dAlbum, dGenre) "
           "VALUES ('/py/new.mp3', 'ABCD1234', 'Written by python', '\u00e9clair', 'stra\u00dfe', 'jazz')")
db.execute("UPDATE maindata SET dArtist = '\u00fcber', dAlbum = '\u00e0 part' WHERE id = 1")
db.execute("UPDATE maindata SET dGenre = 'Blues' WHERE id = 3")
db.execute("DELETE FROM maindata WHERE id = 2")
db.execute("COMMIT")
print(db.execute("PRAGMA integrity_check").fetchone()[0])
db.execute("REINDEX")
db.execute("VACUUM")
print(db.execute("PRAGMA integrity_check").fetchone()[0])
)py";

QStringList column(Connection &db, const QString &sql, const QList<QVariant> &values = {})
{
    Statement q(db, sql);
    int i = 0;
    for (const QVariant &v : values)
        q.bind(++i, v.toString());
    QStringList out;
    while (q.next())
        out << q.toText(0);
    return out;
}

QStringList searchIds(Connection &db, const QString &caption, const QString &condition, const QString &value)
{
    SimpleSearch s;
    s.field = searchFieldIndex(caption);
    s.condition = int(searchConditions(searchKindOfCaption(caption)).indexOf(condition));
    s.value = value;
    QStringList ids;
    runSearch(db, simpleSearchStatement(s), [&ids](const Statement &row) { ids << row.toText(QStringLiteral("Id")); });
    ids.sort();
    return ids;
}

// What the program shows of the archive: ids sorted by artist, the artist and genre pick lists,
// and the rows found by an exact artist, an exact genre and a "contains" title.
struct Shown {
    QStringList byArtist, artists, genres, exactArtist, exactGenre, titleContains;
    bool operator==(const Shown &) const = default;
};

Shown shown(Connection &db)
{
    Shown s;
    s.byArtist = column(db, QStringLiteral("select id from maindata order by dArtistKey, id"));
    s.artists = column(db, SearchPickLists::statement(SearchPickLists::pickListOfColumn(QStringLiteral("dArtist"))));
    s.genres = column(db, SearchPickLists::statement(SearchPickLists::pickListOfColumn(QStringLiteral("dGenre"))));
    s.exactArtist = searchIds(db, QStringLiteral("Artist"), QStringLiteral("Exact match"), QStringLiteral("ÉCLAIR"));
    s.exactGenre = searchIds(db, QStringLiteral("Genre"), QStringLiteral("Exact match"), QStringLiteral("BLUES"));
    s.titleContains = searchIds(db, QStringLiteral("Title"), QStringLiteral("Contains"), QStringLiteral("by PYTHON"));
    return s;
}

TEST(SqliteTools, PythonWritesChecksAndVacuumsAndTheProgramShowsItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    {
        Connection db;
        RecordingUi ui;
        openArchive(db, {path}, ui);
        for (int i = 1; i <= 4; ++i) {
            ArchiveRow r = test::sampleRow(i);
            r.artist = QStringLiteral("zeta %1").arg(i);
            appendRow(db, r);
        }
    }
    const test::RunResult run = test::runProgram(python(), {QStringLiteral("-c"), QLatin1String(kScript), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("ok\nok\n"));

    // Row 5 is python's "éclair"; row 1 is now "über"; row 2 is gone. "É" and "Ü" follow "Z".
    const Shown expected{
        {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("1")},
        {QStringLiteral("ZETA 3"), QStringLiteral("ZETA 4"), QStringLiteral("ÉCLAIR"), QStringLiteral("ÜBER")},
        {QStringLiteral("BLUES"), QStringLiteral("JAZZ"), QStringLiteral("ROCK")},
        {QStringLiteral("5")},
        {QStringLiteral("3")},
        {QStringLiteral("5")},
    };
    // Opened as it is, the archive is not written, and the stale keys are computed as they are read.
    const QByteArray before = test::readFile(path);
    {
        Connection db;
        RecordingUi ui;
        ArchiveOpenOptions options{path};
        options.access = ArchiveAccess::ReadAsItIs;
        const ArchiveOpenResult r = openArchive(db, options, ui);
        EXPECT_EQ(r.widths.artist, 100); // the declared widths show through the keys' view
        const Shown readOnly = shown(db);
        EXPECT_EQ(readOnly.byArtist, expected.byArtist);
        EXPECT_EQ(readOnly.artists, expected.artists);
        EXPECT_EQ(readOnly.genres, expected.genres);
        EXPECT_EQ(readOnly.exactArtist, expected.exactArtist);
        EXPECT_EQ(readOnly.exactGenre, expected.exactGenre);
        EXPECT_EQ(readOnly.titleContains, expected.titleContains);
    }
    EXPECT_EQ(test::readFile(path), before);

    // Opened for writing, the keys are computed once and stored.
    Connection db;
    RecordingUi ui;
    openArchive(db, {path}, ui);
    EXPECT_EQ(column(db, QStringLiteral("select count(*) from maindata where dArtistKey is not kolvane_upper(dArtist) "
                                        "or dAlbumKey is not kolvane_upper(dAlbum) or dGenreKey is not "
                                        "kolvane_upper(dGenre)")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(column(db, QStringLiteral("select dAlbumKey from maindata where id in (1, 5) order by id")),
              (QStringList{QStringLiteral("À PART"), QStringLiteral("STRASSE")}));
    const Shown healed = shown(db);
    EXPECT_EQ(healed.byArtist, expected.byArtist);
    EXPECT_EQ(healed.artists, expected.artists);
    EXPECT_EQ(healed.genres, expected.genres);
    EXPECT_EQ(healed.exactArtist, expected.exactArtist);
    EXPECT_EQ(healed.exactGenre, expected.exactGenre);
    EXPECT_EQ(healed.titleContains, expected.titleContains);
    EXPECT_EQ(column(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

} // namespace
} // namespace kolvane
