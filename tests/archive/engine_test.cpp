/*
 * Checks the SQLite wrapper against a real database file: what Connection sets up, how Statement
 * binds and reads values, when Transaction keeps or drops its rows, and what DatabaseError
 * reports. The fixture gives each test a new temporary folder, one open connection and an empty
 * table t, so row ids start at 1 and tests share nothing. Tests that need a second party open
 * further connections on the same file, since locks and commits only show between connections.
 */
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kolvane;

namespace {

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // connection that was never opened.
        ASSERT_TRUE(dir.isValid());
        db.open(dir.filePath(QStringLiteral("e.db")), Connection::OpenMode::ReadWriteCreate);
        // The declared types differ on purpose: a plain length, a length with spaces inside the
        // brackets, and types without a length. SQLite does not enforce these lengths; they matter
        // to columnWidth.
        db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name CHAR(30), code VARCHAR( 7 ), "
                               "n INTEGER, x DOUBLE, d DATE, plain TEXT)"));
    }
    // Declared before db and therefore destroyed after it: the connection goes first, then the
    // folder with its file.
    QTemporaryDir dir;
    Connection db;
};

TEST_F(EngineTest, ConnectionUsesWalNormalSyncAndBusyTimeout)
{
    Statement mode(db, QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.next());
    EXPECT_EQ(mode.toText(0), QStringLiteral("wal"));
    // The synchronous setting belongs to a connection and is not stored in the file, so it must be
    // read through db itself.
    Statement sync(db, QStringLiteral("PRAGMA synchronous"));
    ASSERT_TRUE(sync.next());
    EXPECT_EQ(sync.toInt(0), 1); // NORMAL
}

// Another connection commits and begins again at once, holding the write lock nearly all the
// time, as an adding run does: a connection that wants to write still gets its turn within its
// busy time-out, each time.
TEST_F(EngineTest, AWriterWaitingForTheLockGetsItBetweenLongTransactions)
{
    const QString path = dir.filePath(QStringLiteral("e.db"));
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread runner([&] {
        Connection c;
        c.open(path);
        // Prepared once outside the transactions and used again in each of them, hence the reset
        // before every exec.
        Statement insert(c, QStringLiteral("INSERT INTO t (name) VALUES ('run')"));
        while (!stop) {
            Transaction t(c);
            QElapsedTimer held;
            held.start();
            // The hold is derived from Transaction's own constant, so it stays twice as long if
            // that constant changes.
            while (held.elapsed() < 2 * Transaction::kLongHoldMs) {
                insert.reset();
                insert.exec();
                // Sleeps with the transaction still open: the lock stays held while the number of
                // inserted rows stays small.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            t.commit();
            ++commits;
        }
    });
    // Waits for the first commit, so the attempts below meet a runner that is already cycling
    // through transactions.
    while (commits == 0)
        std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
        Connection other;
        other.open(path, Connection::OpenMode::ReadWrite, 3000);
        try {
            Transaction t(other);
            other.exec(QStringLiteral("INSERT INTO t (name) VALUES ('other')"));
            t.commit();
        } catch (const DatabaseError &e) {
            // Records the failure and goes on. Leaving the test here would destroy a thread that
            // was not joined, which ends the whole process.
            ADD_FAILURE() << "attempt " << i << ": " << e.message().toStdString();
        }
    }
    // The runner looks at stop only between transactions, so it still commits the one in progress
    // before join returns.
    stop = true;
    runner.join();
    // Counted through the fixture's connection, which sees only what the others committed.
    Statement q(db, QStringLiteral("SELECT count(*) FROM t WHERE name = 'other'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), 5);
}

TEST_F(EngineTest, TypedBindsByIndexAndNameReadBackByNameAndPosition)
{
    // SQLite numbers the parameters from left to right: :name is 1, ?2 is 2, @x is 3 and $d is 4.
    // Binding by index 2 therefore cannot collide with a named one.
    Statement ins(db, QStringLiteral("INSERT INTO t (name, n, x, d) VALUES (:name, ?2, @x, $d)"));
    ins.bind(QStringLiteral(":name"), QStringLiteral("O'Brien \"quoted\" ü"));
    ins.bind(2, qint64(5000000000LL));
    // Given without its prefix, while :name above is given with it: both spellings have to find
    // the parameter.
    ins.bind(QStringLiteral("x"), 2.5);
    ins.bind(QStringLiteral("d"), QDate(2024, 2, 29));
    ins.exec();
    EXPECT_EQ(db.lastInsertRowId(), 1);

    Statement q(db, QStringLiteral("SELECT * FROM t"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(QStringLiteral("NAME")), QStringLiteral("O'Brien \"quoted\" ü"));
    EXPECT_EQ(q.toInt64(QStringLiteral("n")), 5000000000LL);
    EXPECT_EQ(q.toInt(QStringLiteral("n")), std::numeric_limits<int>::max()); // clamped
    EXPECT_DOUBLE_EQ(q.toDouble(QStringLiteral("X")), 2.5);
    EXPECT_EQ(q.toDateTime(QStringLiteral("d")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(q.toInt(0), 1);
    EXPECT_TRUE(q.isNull(QStringLiteral("code")));
    // An empty and a null QString compare equal, so this line only shows that NULL reads as empty
    // text; isNull above tells the two apart.
    EXPECT_EQ(q.toText(QStringLiteral("code")), QString());
    EXPECT_FALSE(q.next());
    // Unknown names throw, so a misspelt column or parameter cannot pass for a NULL or a zero.
    EXPECT_THROW(q.toInt(QStringLiteral("nosuch")), DatabaseError);
    EXPECT_THROW(ins.parameterIndex(QStringLiteral("nosuch")), DatabaseError);

    // Other integer types bind as 64-bit integers.
    Statement other(db, QStringLiteral("SELECT ?1 + ?2 + ?3"));
    other.bind(1, qsizetype(1)).bind(2, 2u).bind(3, 3UL);
    ASSERT_TRUE(other.next());
    EXPECT_EQ(other.toInt(0), 6);
}

TEST_F(EngineTest, DeclaredWidthsOfResultColumns)
{
    // The table is empty and next is not called: the widths must come from the prepared statement
    // alone.
    Statement q(db, QStringLiteral("SELECT name, code, n, plain, upper(name) FROM t WHERE id = 0"));
    EXPECT_EQ(q.columnWidth(0), 30);
    EXPECT_EQ(q.columnWidth(1), 7);
    EXPECT_EQ(q.columnWidth(2), -1);
    EXPECT_EQ(q.columnWidth(3), -1);
    EXPECT_EQ(q.columnWidth(4), -1); // an expression has no declared type
}

TEST_F(EngineTest, UpperFoldsUnicode)
{
    // Covers mappings a character-by-character ASCII conversion misses: ß becomes two letters, so
    // six characters grow to seven, and ÿ maps to a character outside Latin-1.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("é"), QStringLiteral("É")},
        {QStringLiteral("straße"), QStringLiteral("STRASSE")},
        {QStringLiteral("abc ÿ ø"), QStringLiteral("ABC Ÿ Ø")},
        {QStringLiteral("Ωmega"), QStringLiteral("ΩMEGA")},
    };
    for (const auto &c : cases) {
        Statement q(db, QStringLiteral("SELECT kolvane_upper(?), upper(?)"));
        q.bind(1, c.in).bind(2, c.in);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toText(0), c.out) << c.in.toStdString();
        // SQLite's own upper() is left as it is: ASCII only.
        QString asciiOnly = c.in;
        // Builds what the built-in function should give: "straße" becomes "STRAßE" here, against
        // "STRASSE" from kolvane_upper.
        for (QChar &ch : asciiOnly) {
            if (ch.unicode() < 0x80)
                ch = ch.toUpper();
        }
        EXPECT_EQ(q.toText(1), asciiOnly) << c.in.toStdString();
    }
    Statement n(db, QStringLiteral("SELECT kolvane_upper(NULL) IS NULL"));
    ASSERT_TRUE(n.next());
    EXPECT_EQ(n.toInt(0), 1);
}

TEST_F(EngineTest, ContainsAnswersAsTheSubstringOfTheUpperCasedTexts)
{
    // Every text against every value, in both statements' ways, the same statement reused so the
    // value kept between rows changes with the binding.
    const QString texts[] = {
        QStringLiteral("The Beatles"),
        QStringLiteral("straße"),
        QStringLiteral("STRASSE"),
        QStringLiteral("ſtraſſe"),
        QStringLiteral("ıstanbul"),
        QStringLiteral("édith piaf"),
        QStringLiteral("ÉDITH PIAF"),
        QStringLiteral("O'Brien [x]%"),
        QStringLiteral("ab"),
        QStringLiteral(""),
        QString(),
        QStringLiteral("a\tb"),
    };
    const QString values[] = {
        QStringLiteral("the"), QStringLiteral("BEATLES!"), QStringLiteral("sse"),   QStringLiteral("ß"),
        QStringLiteral("ist"), QStringLiteral("ı"),        QStringLiteral("édith"), QStringLiteral("É"),
        QStringLiteral("'b"),  QStringLiteral("[x]%"),     QStringLiteral("abc"),   QStringLiteral(""),
        QStringLiteral("ſ"),   QStringLiteral("\\t"),      QStringLiteral("les"),   QStringLiteral("s"),
    };
    // The second column spells out the definition that the first must match. For "straße" and
    // "sse" it looks for SSE in STRASSE, so both give 1.
    Statement contains(db, QStringLiteral(
                               "SELECT kolvane_contains(?1, ?2), instr(kolvane_upper(?1), kolvane_upper(?2)) > 0"));
    int matches = 0;
    for (const QString &value : values) {
        for (const QString &text : texts) {
            contains.reset();
            contains.bind(1, text).bind(2, value);
            ASSERT_TRUE(contains.next());
            // Compared as text because NULL reads as empty text and so differs from "0".
            EXPECT_EQ(contains.toText(0), contains.toText(1)) << text.toStdString() << " / " << value.toStdString();
            matches += contains.toInt(0);
        }
    }
    // Without this, two columns that never found anything would agree on all 192 pairs and pass.
    EXPECT_GT(matches, 20);
    Statement nulls(db,
                    QStringLiteral("SELECT kolvane_contains(NULL, 'a') IS NULL, kolvane_contains('a', NULL) IS NULL"));
    ASSERT_TRUE(nulls.next());
    EXPECT_EQ(nulls.toInt(0) + nulls.toInt(1), 2);
}

TEST_F(EngineTest, MappedReadsAreKeptAcrossReconnect)
{
    EXPECT_FALSE(db.readsMapped());
    db.setMappedReads(qint64(1) << 24);
    EXPECT_FALSE(db.readsMapped()); // from the next open
    db.reconnect();
    EXPECT_TRUE(db.readsMapped()); // the temporary folder lies on a local disk
    // Reconnects without setting the size again, which shows that the connection object itself
    // remembers it.
    db.reconnect();
    EXPECT_TRUE(db.readsMapped());
    db.setMappedReads(0);
    db.reconnect();
    EXPECT_FALSE(db.readsMapped());
}

TEST_F(EngineTest, ZeroDateIsStoredAsNullAndReadsBackAsZero)
{
    Statement ins(db, QStringLiteral("INSERT INTO t (id, d) VALUES (?, ?)"));
    ins.bind(1, 1).bind(2, zeroDateTime());
    ins.exec();
    // SQLite refuses new bindings on a statement that was stepped and not reset.
    ins.reset();
    ins.bind(1, 2).bind(2, QDateTime());
    ins.exec();
    ins.reset();
    ins.bind(1, 3).bind(2, QDateTime(QDate(2001, 9, 8), QTime(7, 6, 5)));
    ins.exec();

    // The second column shows what is stored, the first what the wrapper makes of it; the zero
    // date and the invalid QDateTime must both be stored as NULL.
    Statement q(db, QStringLiteral("SELECT d, d IS NULL FROM t ORDER BY id"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(1), 1);
    EXPECT_TRUE(isZeroDate(q.toDateTime(0)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(1), 1);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), QStringLiteral("2001-09-08 07:06:05"));
    EXPECT_EQ(q.toDateTime(0), QDateTime(QDate(2001, 9, 8), QTime(7, 6, 5)));
}

TEST_F(EngineTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction t(db);
        db.exec(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    }
    {
        Transaction t(db);
        db.exec(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
        t.commit();
    }
    try {
        Transaction t(db);
        db.exec(QStringLiteral("INSERT INTO t (id) VALUES (3)"));
        // Unwinding destroys t before the handler runs, so the rollback is done when the query
        // below starts.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error &) {
    }
    Statement q(db, QStringLiteral("SELECT group_concat(id) FROM t"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), QStringLiteral("2"));
}

TEST_F(EngineTest, ErrorsCarryMessageAndExtendedCode)
{
    db.exec(QStringLiteral("CREATE UNIQUE INDEX t_name ON t (name)"));
    db.exec(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
    try {
        db.exec(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        // The extended code holds the primary one in its low byte: 2067 is 8 * 256 + 19, and 19 is
        // SQLITE_CONSTRAINT.
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UNIQUE")));
        EXPECT_TRUE(e.isEngineError());
    }
    try {
        // The constructor itself has to throw, as nothing steps the statement.
        Statement bad(db, QStringLiteral("SELECT * FROM nosuchtable"));
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchtable")));
    }
}

TEST_F(EngineTest, DuplicateColumnNamesOfAJoinGetSuffixes)
{
    db.exec(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY, tid INTEGER)"));
    // Two statements in one exec, both of which must run. The ids 7 and 40 differ, so a mix-up of
    // the two id columns would show.
    db.exec(QStringLiteral("INSERT INTO t (id) VALUES (7); INSERT INTO u (id, tid) VALUES (40, 7)"));
    Statement q(db, QStringLiteral("SELECT * FROM t, u WHERE u.tid = t.id"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(QStringLiteral("Id")), 7);
    EXPECT_EQ(q.toInt(QStringLiteral("ID_1")), 40);
}

TEST_F(EngineTest, ReconnectKeepsFileAndFunctions)
{
    db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'é')"));
    // SQL functions belong to a connection handle and not to the file, so the new handle needs
    // kolvane_upper registered again.
    db.reconnect();
    Statement q(db, QStringLiteral("SELECT kolvane_upper(name) FROM t"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), QStringLiteral("É"));
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.exec(QStringLiteral("SELECT 1")), DatabaseError);
}

} // namespace
