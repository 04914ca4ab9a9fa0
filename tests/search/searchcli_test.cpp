/*
 * Runs the search command of the command line program as a separate process on an archive of four
 * rows, and checks its exit code, its standard output and its standard error. The rows are added
 * in a fixed order and get the ids 1 to 4, which the expected values refer to. A test that needs
 * other values changes the rows through the archive's connection, or writes a settings file,
 * before it starts the search. Table output is compared line by line, and JSON output is parsed
 * first.
 */
#include "searcharchive.h"

#include "testsupport.h"

#include "archive/connection.h"
#include "columns/columncells.h"
#include "volumes/presentvolumeview.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// The framework builds a new object for each test, so changes to the rows or the settings in one
// test do not reach the next.
class SearchCliTest : public ::testing::Test
{
protected:
    // Empty at first, so the command starts with its default columns until a test writes
    // Kolvane/Kolvane.conf below it.
    QTemporaryDir config;
    SearchArchive archive;

    void SetUp() override
    {
        // The command reads its column choice from the settings below this folder, not the user's.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QDate day(2024, 1, 5);
        // Id 1. Together with id 4 it is what a search for "beat" finds.
        archive.add({QStringLiteral("The Beatles"),
                     QStringLiteral("Let It Be"),
                     QStringLiteral("Let It Be"),
                     QStringLiteral("Rock"),
                     1970,
                     128,
                     day,
                     {}});
        // Id 2. The apostrophe, percent sign and underscore have a meaning in SQL texts or LIKE
        // patterns. Its year, 7, is the only one below 10.
        archive.add({QStringLiteral("O'Brien"),
                     QStringLiteral("100% Pure"),
                     QStringLiteral("a_b"),
                     QStringLiteral("Folk"),
                     7,
                     128,
                     day,
                     {}});
        // Id 3. The artist and title are outside ASCII, so matching "чайк" needs case folding
        // beyond A to Z. The album axb differs from a_b only at the place of the underscore.
        archive.add({QString::fromUtf8("Чайковский"),
                     QString::fromUtf8("東京"),
                     QStringLiteral("axb"),
                     QStringLiteral("Classical"),
                     1893,
                     320,
                     day,
                     {}});
        // Id 4. The artist and genre are in small letters, unlike those of id 1, so a search that
        // minded case would find only one of the two.
        archive.add({QStringLiteral("beatles tribute"),
                     QStringLiteral("Say \"Hi\""),
                     QStringLiteral("Tribute"),
                     QStringLiteral("rock"),
                     2000,
                     128,
                     day,
                     {}});
    }

    RunResult search(QStringList args)
    {
        // Each prepend goes in front of the one before, so the command line reads --archive, the
        // path, search, and then the arguments.
        args.prepend(QStringLiteral("search"));
        args.prepend(archive.path());
        args.prepend(QStringLiteral("--archive"));
        return runProgram(cliPath(), args);
    }

    // The ids and artists of a --json search.
    QList<int> jsonIds(const QStringList &args)
    {
        const RunResult r = search(args + QStringList{QStringLiteral("--json")});
        // ASSERT returns without a value and so cannot be used in a function that returns a list.
        // After a failure here the list simply comes back empty or short.
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QList<int> ids;
        for (const QJsonValue &row : o.value(QStringLiteral("rows")).toArray())
            ids << row.toObject().value(QStringLiteral("Id")).toInt();
        EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), ids.size());
        // Sorted so that the callers compare which rows were found, not their order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

} // namespace

TEST_F(SearchCliTest, TableWithTheVisibleColumnsAndTheWindowCaption)
{
    const RunResult r = search({QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("beat")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line, two rows and the caption.
    ASSERT_EQ(lines.size(), 4);
    // A first start shows every column but Copyright, Encoder, Language, Link and Track.
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Artist "))) << lines[0].toStdString();
    for (const char *shown :
         {"Title", "Album", "Bit rate", "Date added", "Drive letter", "Filename", "File date", "Length (m:s)",
          "Sample rate (Hz)", "Serialno. media", "Size (KB)", "Volume label", "Year"})
        EXPECT_TRUE(lines[0].contains(QLatin1String(shown))) << shown;
    for (const char *hidden : {"Copyright", "Encoder", "Language", "Link", "Track"})
        EXPECT_FALSE(lines[0].contains(QLatin1String(hidden))) << hidden;
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("The Beatles")));
    // 200.5 seconds: the half rounds to the even second, as the window and the export show it.
    EXPECT_TRUE(lines[1].contains(QLatin1String("03:20"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("beatles tribute")));
    EXPECT_EQ(lines[3], QStringLiteral("\"Artist Contains beat\" - found 2 rows"));

    // Columns hidden in the settings stay hidden.
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("Kolvane"))));
    // The title column is switched off here, while the artist column stays on so that the row can
    // still be recognised.
    writeFile(config.filePath(QStringLiteral("Kolvane/Kolvane.conf")), "[General]\nFIELD_ARTIST=1\nFIELD_TITLE=0\n");
    // The fraction is cut off, not rounded: 7.9 becomes 7 and finds id 2, where 8 would find
    // nothing. The field name is accepted in small letters, and the caption gives it in its usual
    // form.
    const RunResult hidden = search({QStringLiteral("year"), QStringLiteral("="), QStringLiteral("7.9")});
    ASSERT_EQ(hidden.exitCode, 0) << hidden.err.constData();
    EXPECT_FALSE(hidden.out.contains("Title"));
    EXPECT_TRUE(hidden.out.contains("O'Brien"));
    EXPECT_TRUE(hidden.out.endsWith("\"Year = 7\" - found 1 row\n")) << hidden.out.constData();
}

TEST_F(SearchCliTest, SameRowsAsTheWindowForOddValues)
{
    struct Case {
        QStringList args;
        // In ascending order, as jsonIds returns them.
        QList<int> expected;
    };
    // The underscore acts as a wildcard, so a_b finds axb too. AND binds before OR: "beat" gives 1
    // and 4, year below 10 and folk together give 2, so the result is 1, 2 and 4, where working
    // from left to right would leave only 2. IGNORE ends the criteria: the year 1970 after it
    // would have left only id 1, and an artist with x would have left none.
    const QList<Case> cases{
        {{"Artist", "contains", "o'brien"}, {2}},
        {{"Title", "Contains", "\"hi\""}, {4}},
        {{"Album", "Contains", "a_b"}, {2, 3}},
        {{"Artist", "Exact match", "the beatles"}, {1}},
        {{"Artist", "Contains", QString::fromUtf8("чайк")}, {3}},
        {{"Artist", "Contains", QString(5000, QLatin1Char('x'))}, {}},
        {{"Year", "=", "12abc"}, {}},
        {{"Date Added", "=", "2024-01-05"}, {1, 2, 3, 4}},
        {{"--where", "Artist", "Contains", "beat", "OR", "--where", "Year", "<", "10", "AND", "--where", "Genre",
          "Exact match", "folk"},
         {1, 2, 4}},
        {{"--where", "Artist", "Contains", "beat", "and", "--where", "Genre", "Exact match", "rock", "IGNORE",
          "--where", "Year", "=", "1970"},
         {1, 4}},
        {{"--where", "Year", ">", "1900", "IGNORE", "--where", "Artist", "Contains", "x"}, {1, 4}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonIds(c.args), c.expected) << c.args.join(QLatin1Char(' ')).left(80).toStdString();
}

TEST_F(SearchCliTest, GridCorrectionsAreToldAndBadInputRefused)
{
    // A condition that does not fit the field is replaced in the --where form, with a warning and
    // exit code 0. With "=" in place of "<=" only the year 7 matches, hence the count of 1.
    const RunResult corrected = search({QStringLiteral("--where"), QStringLiteral("Year"), QStringLiteral("<="),
                                        QStringLiteral("7"), QStringLiteral("--json")});
    EXPECT_EQ(corrected.exitCode, 0);
    EXPECT_TRUE(corrected.err.contains("warning: Row 1: \"<=\" is not a condition for Year; \"=\" is used."))
        << corrected.err.constData();
    // The warning goes to standard error, so standard output still parses as JSON.
    EXPECT_EQ(QJsonDocument::fromJson(corrected.out).object().value(QStringLiteral("count")).toInt(), 1);

    struct Refused {
        QStringList args;
        const char *message;
    };
    // Without --where a condition that does not fit is refused, not replaced, as the second row
    // shows. The --limit option is refused both with a negative number and with none at all.
    const QList<Refused> refused{
        {{"Nope", "Contains", "x"}, "\"Nope\" is not a field"},
        {{"Artist", "=", "x"}, "\"=\" is not a condition for Artist"},
        {{"Date Added", "=", "05/01/2024x"}, "is not a date"},
        {{"Artist", "Contains"}, "expected FIELD CONDITION VALUE"},
        {{"--where", "Artist", "Contains"}, "--where needs FIELD CONDITION VALUE"},
        {{"--where", "Artist", "Contains", "a", "--where", "Year", "=", "1"}, "AND, OR or IGNORE must follow"},
        {{"--where", "Artist", "Contains", "a", "XOR"}, "unexpected \"XOR\""},
        {{"--bogus"}, "unknown option"},
        {{"Artist", "Contains", "x", "--json", "--count"}, "give either --json or --count"},
        {{"Artist", "Contains", "x", "--limit", "-1"}, "--limit needs a number"},
        {{"Artist", "Contains", "x", "--limit"}, "--limit needs a number"},
    };
    for (const Refused &r : refused) {
        const RunResult out = search(r.args);
        // Exit code 2 stands for a command line that is wrong in itself. The missing archive below
        // gives 1, because there the command line is well formed and the work fails.
        EXPECT_EQ(out.exitCode, 2) << r.message;
        EXPECT_TRUE(out.err.contains(r.message)) << out.err.constData();
    }

    // Called directly because search() always names the fixture's own archive.
    const RunResult missing = runProgram(cliPath(),
                                         {QStringLiteral("--archive"), config.filePath(QStringLiteral("none.db")),
                                          QStringLiteral("search"), QStringLiteral("Artist"),
                                          QStringLiteral("Contains"), QStringLiteral("x")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("there is no archive at"));
}

TEST_F(SearchCliTest, LimitCountAndTheJsonDocument)
{
    const QStringList beat{QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("beat")};
    // --count: the number alone; with --limit at most that many.
    for (const auto &[extra, expected] :
         {std::pair{QStringList{}, QByteArray("2\n")},
          std::pair{QStringList{QStringLiteral("--limit"), QStringLiteral("1")}, QByteArray("1\n")},
          std::pair{QStringList{QStringLiteral("--limit"), QStringLiteral("0")}, QByteArray("0\n")}}) {
        const RunResult r = search(beat + QStringList{QStringLiteral("--count")} + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // The whole output is compared, so no header or caption may surround the number. A limit
        // of 0 means no rows, not no limit.
        EXPECT_EQ(r.out, expected) << extra.join(QLatin1Char(' ')).toStdString();
    }
    // The years 1970 and 2000 are above 1900, while 7 and 1893 are not.
    EXPECT_EQ(search({QStringLiteral("--where"), QStringLiteral("Year"), QStringLiteral(">"), QStringLiteral("1900"),
                      QStringLiteral("--count")})
                  .out,
              QByteArray("2\n"));

    // --limit: the first rows in the archive's order, the caption counting what was listed.
    const RunResult first = search(beat + QStringList{QStringLiteral("--limit"), QStringLiteral("1")});
    const QStringList lines = QString::fromUtf8(first.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header, the one row allowed by the limit, and the caption. The caption says 1 although
    // two rows match.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("The Beatles")));
    EXPECT_EQ(lines[2], QStringLiteral("\"Artist Contains beat\" - found 1 row"));
    // With no row to list, the header line is left out as well and only the caption remains.
    EXPECT_EQ(search(beat + QStringList{QStringLiteral("--limit"), QStringLiteral("0")}).out,
              QByteArray("\"Artist Contains beat\" - found 0 rows\n"));

    // JSON: the rows, then caption, criteria (advanced form) and count; texts escaped.
    const RunResult json = search(
        {QStringLiteral("Title"), QStringLiteral("Contains"), QStringLiteral("\"hi\""), QStringLiteral("--json")});
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(json.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.constData();
    // QJsonObject returns its keys in alphabetical order, so this shows which keys exist, not
    // where they stand in the text. The criteria key is missing because the search was given
    // without --where.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("caption"), QStringLiteral("count"), QStringLiteral("rows")}));
    // The quotes of the search value stand inside the caption's own quotes unchanged. The escapes
    // of the JSON text are already gone after parsing.
    EXPECT_EQ(o.value(QStringLiteral("caption")).toString(), QStringLiteral("\"Title Contains \"hi\"\" - found 1 row"));
    EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), 1);
    const QJsonObject row = o.value(QStringLiteral("rows")).toArray().first().toObject();
    EXPECT_EQ(row.value(QStringLiteral("Id")).toInt(), 4);
    EXPECT_EQ(row.value(QStringLiteral("Title")).toString(), QStringLiteral("Say \"Hi\""));
    EXPECT_EQ(row.value(QStringLiteral("Year")).toInt(), 2000);
    // Checked on the raw text, since the parsed object no longer knows the order of its keys.
    EXPECT_TRUE(json.out.endsWith("    \"count\": 1\n}\n")) << json.out.constData(); // the count after the rows

    const RunResult none = search({QStringLiteral("--where"), QStringLiteral("Artist"), QStringLiteral("Contains"),
                                   QStringLiteral("nobody"), QStringLiteral("--json")});
    const QJsonObject empty = QJsonDocument::fromJson(none.out).object();
    EXPECT_EQ(empty.value(QStringLiteral("rows")).toArray().size(), 0);
    // The --where form adds the criteria in parentheses, with the value in capitals and single
    // quotes, even when nothing is found.
    EXPECT_EQ(empty.value(QStringLiteral("criteria")).toString(), QStringLiteral("(Artist Contains 'NOBODY')"));
    EXPECT_EQ(empty.value(QStringLiteral("count")).toInt(), 0);
}

TEST_F(SearchCliTest, AnArchiveWithoutTheTextIndexIsSearchedAsItIs)
{
    // A search only reads: an archive of an earlier version is not upgraded, and finds the same rows.
    archive.connection().exec(QStringLiteral(
        "DROP TRIGGER maindata_text_insert; DROP TRIGGER maindata_text_delete; DROP TRIGGER maindata_text_update; "
        "DROP TABLE maindata_text; DROP TABLE maindata_text_pending"));
    // The same two ids as with the index in place, so the search must have a way to match that
    // does without the dropped tables.
    EXPECT_EQ(jsonIds({QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("beat")}),
              (QList<int>{1, 4}));
    // The count has to work without the index too, not just the listing of rows.
    EXPECT_EQ(search({QStringLiteral("Artist"), QStringLiteral("Contains"), QStringLiteral("beat"),
                      QStringLiteral("--count")})
                  .out,
              QByteArray("2\n"));
}

TEST_F(SearchCliTest, JsonValuesAreTheArchiveValuesRowByRow)
{
    // Values the JSON writer takes different ways: ASCII straight, other text through Unicode, control
    // characters escaped, NULL as "", and computed columns (dates, lengths) that repeat or change.
    Connection &db = archive.connection();
    // The C++ escapes put a real tab and a single backslash into the statement, and char(1) adds a
    // control character inside SQLite. With the quotes, the comment then holds four kinds of
    // characters that JSON has to escape. A length of 61.4 seconds is shown as 01:01.
    db.exec(QStringLiteral("UPDATE maindata SET dComment = 'tab\there' || char(1) || '\"q\"\\', dLength = 61.4, "
                           "dDateAdded = '2023-03-04' WHERE id = 1"));
    // The date and length repeat those of id 1, and id 3 then changes both. A text carried over
    // from the row before would show up there as a wrong value.
    db.exec(
        QStringLiteral("UPDATE maindata SET dComment = NULL, dLength = 61.4, dDateAdded = '2023-03-04' WHERE id = 2"));
    // 3599.6 seconds round up to 3600 and are shown as 60:00: the minutes run on past 59 and no
    // hours appear.
    db.exec(QStringLiteral("UPDATE maindata SET dComment = 'Ünï', dLength = 3599.6, dDateAdded = '1999-12-31' "
                           "WHERE id = 3"));
    // Halves round to the even second, as the lists and the export round them.
    db.exec(QStringLiteral("UPDATE maindata SET dLength = 90.5 WHERE id = 4"));
    // The lowest year is 7, so this condition matches all four rows.
    const RunResult r = search({QStringLiteral("--where"), QStringLiteral("Year"), QStringLiteral(">"),
                                QStringLiteral("0"), QStringLiteral("--json")});
    QJsonParseError error{};
    const QJsonArray rows = QJsonDocument::fromJson(r.out, &error).object().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    ASSERT_EQ(rows.size(), 4);
    // The started program inherits this process's environment, so both should form short dates by
    // the same system locale.
    const QLocale locale = QLocale::system();
    struct Expected {
        QString title, comment, length;
        QDate added;
    };
    // In the order of the ids. Id 4 keeps the date from SetUp, and its 90.5 seconds round to the
    // even 90, so 01:30 and not 01:31.
    const Expected expected[] = {
        {QStringLiteral("Let It Be"), QStringLiteral("tab\there\x01\"q\"\\"), QStringLiteral("01:01"),
         QDate(2023, 3, 4)},
        {QStringLiteral("100% Pure"), QString(), QStringLiteral("01:01"), QDate(2023, 3, 4)},
        {QString::fromUtf8("東京"), QString::fromUtf8("Ünï"), QStringLiteral("60:00"), QDate(1999, 12, 31)},
        {QStringLiteral("Say \"Hi\""), QString(), QStringLiteral("01:30"), QDate(2024, 1, 5)},
    };
    // Rows are looked up by id, so the test does not depend on the order in which they are listed.
    // A QMap also returns its keys sorted, as the next check expects.
    QMap<int, QJsonObject> byId;
    for (const QJsonValue &row : rows)
        byId.insert(row.toObject().value(QStringLiteral("Id")).toInt(), row.toObject());
    ASSERT_EQ(byId.keys(), (QList<int>{1, 2, 3, 4}));
    for (int i = 0; i < 4; ++i) {
        // Adds the index to each failure message, which would otherwise not tell which row
        // differed.
        SCOPED_TRACE(i);
        const QJsonObject row = byId.value(i + 1);
        EXPECT_EQ(row.value(QStringLiteral("Title")).toString(), expected[i].title);
        // A null QString equals an empty one, so the rows without a comment match the "" in the
        // JSON.
        EXPECT_EQ(row.value(QStringLiteral("Comment")).toString(), expected[i].comment);
        EXPECT_EQ(row.value(QStringLiteral("Length (m:s)")).toString(), expected[i].length);
        EXPECT_EQ(row.value(QStringLiteral("Date added")).toString(),
                  locale.toString(expected[i].added, QLocale::ShortFormat));
    }
}

// The "Drive letter" cells are the window's: a network path is "-" whatever its identifier, a
// mounted volume is found whatever the case of its identifier, an absent one is "?".
TEST_F(SearchCliTest, DriveLettersAsTheWindowShowsThem)
{
    // The volumes are those of the machine that runs the test, so the checks for id 1 have to hold
    // with or without a usable one.
    const PresentVolumeView view = learnPresentVolumes(&archive.connection(), listPresentVolumes(), SeenVolumes::Leave);
    QString local; // a mounted volume rows are resolved with
    for (const MountedVolume &v : view.trusted) {
        // Volumes with a share prefix or an identifier that begins with // are passed over, since
        // id 1 is to stand for a local file. If several fit, the last one is kept, and if none
        // does, the text stays empty.
        if (v.sharePrefix.isEmpty() && !v.diskId.startsWith(QLatin1String("//")))
            local = v.diskId;
    }
    Connection &db = archive.connection();
    // Gives a row a path and a volume identifier. Rows 1 to 3 each take one of the cases, and row
    // 4 stays as SetUp made it.
    const auto set = [&db](int id, const QString &path, const QString &diskId) {
        db.exec(QStringLiteral("UPDATE maindata SET dPath = '%1', dDriveSerialNumber = '%2' WHERE id = %3")
                    .arg(path, diskId)
                    .arg(id));
    };
    set(1, QStringLiteral("/a.mp3"), local.toLower());
    set(2, QStringLiteral("//NAS/music/b.mp3"), QStringLiteral("ABCD0001"));
    set(3, QStringLiteral("/c.mp3"), QStringLiteral("0BAD0BAD"));
    const RunResult r = search({QStringLiteral("--where"), QStringLiteral("Year"), QStringLiteral(">"),
                                QStringLiteral("0"), QStringLiteral("--json")});
    // Checked before parsing, so that a failed search shows its own error text and not just an
    // empty map.
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QMap<int, QString> shown;
    for (const QJsonValue &row : QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toArray())
        shown.insert(row.toObject().value(QStringLiteral("Id")).toInt(),
                     row.toObject().value(QStringLiteral("Drive letter")).toString());
    ASSERT_EQ(shown.size(), 4) << r.out.constData();
    // The identifier was stored in small letters, so anything but "?" shows that the volume was
    // found without regard to case. With no local volume there is nothing to find.
    if (!local.isEmpty())
        EXPECT_NE(shown.value(1), QStringLiteral("?"));
    // The expected text comes from driveLetterText with the same volumes, path and identifier, so
    // the check holds whatever this machine calls its volume.
    EXPECT_EQ(shown.value(1), driveLetterText(view.trusted, QStringLiteral("/a.mp3"), local.toLower()));
    // The path begins with //, which decides the cell before the identifier matters.
    EXPECT_EQ(shown.value(2), QStringLiteral("-"));
    EXPECT_EQ(shown.value(3), QStringLiteral("?"));
}
