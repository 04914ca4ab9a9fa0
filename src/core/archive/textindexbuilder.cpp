/*
 * A producer thread hands batches of appended rows to a worker thread, which writes their index
 * text into a scratch database. That index is later copied into the archive as raw table blocks.
 * The row counters and the update hook belong to the connection's thread and need no lock, while
 * the queue and the outcome flags are shared under m_mutex. Calls run startFor(), add() for each
 * batch in id order, the commit of the rows, then install(), which joins the worker before it
 * looks at the result.
 */
#include "archive/textindexbuilder.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QDir>

#include <sqlite3.h>

#include <cstring>
#include <string_view>

namespace kolvane {

namespace {

// Rows handed over and not yet indexed, at most: the thread indexes faster than files are read,
// so this only keeps memory flat on a machine whose other threads starve it.
constexpr qint64 kMostQueuedRows = 8192;

// SQLite changes this number when another connection commits to the file, but not for the
// connection's own commits. Equal values at the start and at install therefore mean that nobody
// else wrote.
qint64 dataVersion(Connection &connection)
{
    Statement q(connection, QStringLiteral("PRAGMA main.data_version"));
    return q.next() ? q.toInt64(0) : -1;
}

// Whether a statement of the connection is still stepping (and so may hold an old snapshot).
bool hasBusyStatement(sqlite3 *db)
{
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<TextIndexBuilder> TextIndexBuilder::startFor(Connection &connection)
{
    // Autocommit is off inside a transaction, where uncommitted changes could still be rolled back
    // after the check below.
    if (connection.isReadOnly() || sqlite3_get_autocommit(connection.handle()) == 0 || !textindex::exists(connection))
        return nullptr;
    // The version first: whatever another program commits after it is seen at the end.
    const qint64 version = dataVersion(connection);
    Statement q(connection, QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM maindata) AND NOT EXISTS (SELECT 1 "
                                           "FROM maindata_text_pending)"));
    if (!q.next() || q.toInt(0) == 0)
        return nullptr;
    // The constructor already starts the thread and sets the hook, unless the scratch folder could
    // not be made. In that case neither exists and the builder is simply dropped.
    std::unique_ptr<TextIndexBuilder> builder(new TextIndexBuilder(connection, version));
    if (!builder->m_scratchFolder.isValid())
        return nullptr;
    return builder;
}

TextIndexBuilder::TextIndexBuilder(Connection &connection, qint64 dataVersion)
    : m_connection(connection),
      m_dataVersion(dataVersion),
      m_scratchFolder(QDir::tempPath() + QStringLiteral("/kolvane-index-XXXXXX"))
{
    // Finds each indexed column's position among the appended texts once, so the thread can pick
    // texts by number for every row.
    for (const QString &column : textindex::columns()) {
        size_t n = 0;
        while (n < AppendedTexts::count() && AppendedTexts::column(n) != column)
            ++n;
        Q_ASSERT(n < AppendedTexts::count()); // every indexed column is a text an append binds
        m_textOfColumn.push_back(n);
    }
    if (!m_scratchFolder.isValid())
        return;
    m_scratchPath = m_scratchFolder.filePath(QStringLiteral("index.db"));
    // A connection has one update hook, so this replaces any set before; stopThread() clears it
    // again.
    sqlite3_update_hook(m_connection.handle(), &TextIndexBuilder::onRowChanged, this);
    m_hooked = true;
    // Started last, because run() reads the scratch path and the column positions without a lock.
    m_thread = std::thread([this] { run(); });
}

TextIndexBuilder::~TextIndexBuilder()
{
    // Abandoning first makes the thread drop its queue; stopThread() alone would let it index
    // everything still waiting.
    abandon();
    stopThread();
}

// SQLite calls this while a statement of the connection is stepping, so it only counts and sets
// flags. An insert that is later rolled back stays counted; the row count in archiveMatches()
// catches that.
void TextIndexBuilder::onRowChanged(void *self, int operation, const char *database, const char *table, qint64)
{
    auto *builder = static_cast<TextIndexBuilder *>(self);
    if (std::strcmp(database, "main") != 0)
        return;
    if (std::strcmp(table, "maindata") == 0) {
        if (operation == SQLITE_INSERT)
            ++builder->m_insertsSeen;
        else
            builder->m_rowsChanged = true;
    } else if (std::strcmp(table, "maindata_text_data") == 0) {
        builder->m_rowsChanged = true; // the connection indexed rows itself (a commit of a few)
    }
}

void TextIndexBuilder::add(const QList<int> &ids, std::vector<AppendedTexts> texts)
{
    Q_ASSERT(size_t(ids.size()) == texts.size());
    if (ids.isEmpty())
        return;
    // m_lastId starts at 0, so the first batch needs ids from 1 upwards. Later ones must begin
    // above the last id taken.
    if (ids.front() <= m_lastId || m_rowsChanged) {
        abandon(); // what is built would not be installed
        return;
    }
    if (m_rows == 0)
        m_firstId = ids.front();
    m_lastId = ids.back();
    m_rows += ids.size();
    std::unique_lock lock(m_mutex);
    if (m_abandoned || m_failed)
        return;
    // The limit is tested before the batch is added, so it can be overshot: with 8191 rows queued,
    // a batch of 500 still goes in and makes 8691. m_failed is part of the condition because a
    // failed thread takes no more rows and the wait would never end.
    m_wakeAdder.wait(lock, [&] { return m_queuedRows < kMostQueuedRows || m_failed; });
    m_queuedRows += ids.size();
    m_queue.push_back({ids, std::move(texts)});
    m_wakeBuilder.notify_one();
}

void TextIndexBuilder::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_queue.clear();
    m_wakeBuilder.notify_one();
}

// Can run twice, from install() and then from the destructor: the join and the unhooking are each
// skipped once done. m_finishing lets the thread empty its queue before it ends.
void TextIndexBuilder::stopThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_wakeBuilder.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_hooked && m_connection.isOpen()) {
        sqlite3_update_hook(m_connection.handle(), nullptr, nullptr);
        m_hooked = false;
    }
}

void TextIndexBuilder::run()
{
    // An exception leaving a thread's function would end the whole program, so everything is
    // caught here and turned into m_failed.
    try {
        Connection scratch;
        scratch.open(m_scratchPath, Connection::OpenMode::ReadWriteCreate);
        // Scratch data: lost with the program, never read again.
        scratch.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"));
        for (const QString &sql : textindex::indexTableStatements())
            scratch.exec(sql);
        // One transaction spans all batches, which spares a commit per row.
        scratch.exec(QStringLiteral("BEGIN"));
        {
            Statement insert(scratch, QStringLiteral("INSERT INTO maindata_text (rowid, texts) VALUES (?, ?)"));
            std::vector<std::string_view> values(m_textOfColumn.size());
            for (;;) {
                Batch batch;
                {
                    std::unique_lock lock(m_mutex);
                    m_wakeBuilder.wait(lock, [&] { return !m_queue.empty() || m_finishing || m_abandoned; });
                    // Leaves without COMMIT and with m_built still false, so install() refuses the
                    // result.
                    if (m_abandoned)
                        return;
                    // The queue is empty and nothing was abandoned, so the wait ended because of
                    // m_finishing: all rows handed over are indexed.
                    if (m_queue.empty())
                        break;
                    batch = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                for (qsizetype r = 0; r < batch.ids.size(); ++r) {
                    const AppendedTexts &texts = batch.texts.at(size_t(r));
                    // These are views into the batch's texts, which stay alive until the loop
                    // takes the next batch.
                    for (size_t c = 0; c < values.size(); ++c)
                        values[c] = texts.at(m_textOfColumn[c]);
                    const std::string text = textindex::indexText(values.data(), values.size());
                    insert.bind(1, qint64(batch.ids.at(r))).bindUtf8Static(2, text);
                    insert.exec();
                    insert.reset();
                }
                std::lock_guard lock(m_mutex);
                // Subtracted only after indexing, so the batch in hand still counts towards the
                // limit in add().
                m_queuedRows -= batch.ids.size();
                m_wakeAdder.notify_one();
            }
        }
        scratch.exec(QStringLiteral("COMMIT"));
        // Set after COMMIT has succeeded, so a failure there ends in m_failed instead.
        std::lock_guard lock(m_mutex);
        m_built = true;
    } catch (...) { // an archive error or no memory: the queue is indexed as usual
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_queue.clear();
        m_wakeAdder.notify_one();
    }
}

bool TextIndexBuilder::archiveMatches(Connection &copy)
{
    // Inserts seen but not handed over give a mismatch, such as 501 against 500. A statement still
    // stepping could pin an old snapshot, and the version read next would then miss a newer
    // commit.
    if (m_rowsChanged || m_insertsSeen != m_rows || hasBusyStatement(m_connection.handle()))
        return false;
    // The copy holds the write lock: nothing can be committed between these checks and the install.
    if (dataVersion(m_connection) != m_dataVersion)
        return false;
    // On an empty queue min and max are NULL and become 0. count(indexed) counts the rows where
    // that column is not NULL, and a single one is enough to refuse.
    Statement queued(copy, QStringLiteral("SELECT count(*), ifnull(min(id), 0), ifnull(max(id), 0), count(indexed) "
                                          "FROM main.maindata_text_pending"));
    if (!queued.next() || queued.toInt64(0) != m_rows || queued.toInt64(1) != m_firstId || queued.toInt64(2) != m_lastId
        || queued.toInt64(3) != 0)
        return false;
    // If 500 rows were handed over and 100 of them rolled back, both counters say 500 but the
    // table holds 400.
    Statement rows(copy, QStringLiteral("SELECT count(*) FROM main.maindata"));
    if (!rows.next() || rows.toInt64(0) != m_rows)
        return false;
    // Both indexes made by the same library with the same settings.
    const QString differing = QStringLiteral("SELECT count(*) FROM (SELECT k, v FROM %1.maindata_text_config EXCEPT "
                                             "SELECT k, v FROM %2.maindata_text_config)");
    // EXCEPT finds only what the left side has extra, so it is taken both ways. If one side has a
    // setting more, the counts are 1 and 0, and the sum 1 refuses the install.
    Statement settings(copy, QStringLiteral("SELECT (%1) + (%2)")
                                 .arg(differing.arg(QStringLiteral("main"), QStringLiteral("kolvane_built")),
                                      differing.arg(QStringLiteral("kolvane_built"), QStringLiteral("main"))));
    return settings.next() && settings.toInt64(0) == 0;
}

bool TextIndexBuilder::install()
{
    // After the join the scratch database is committed and its connection closed, so the file can
    // be attached.
    stopThread();
    {
        std::lock_guard lock(m_mutex);
        if (!m_built || m_abandoned || m_failed || m_rows == 0)
            return false;
    }
    try {
        // Another connection writes the index: this one sees the archive changed and reads the
        // index afresh, instead of trusting what it may hold of the empty one.
        Connection copy;
        copy.open(m_connection.path(), Connection::OpenMode::ReadWrite, m_connection.busyTimeoutMs());
        Statement attach(copy, QStringLiteral("ATTACH DATABASE ? AS kolvane_built"));
        attach.bind(1, m_scratchPath);
        attach.exec();
        bool installed = false;
        {
            Transaction t(copy, Transaction::Kind::Immediate);
            // On a mismatch nothing is committed: the transaction rolls back at the end of its
            // scope and the queue stays as it was.
            if (archiveMatches(copy)) {
                // Copying the finished blocks avoids splitting the texts into trigrams again. The
                // queue is emptied in the same transaction, so its rows are never both installed
                // and still waiting; commit() then finds nothing left to index.
                copy.exec(QStringLiteral(
                    "DELETE FROM main.maindata_text_data; DELETE FROM main.maindata_text_idx; "
                    "INSERT INTO main.maindata_text_data (id, block) SELECT id, block FROM "
                    "kolvane_built.maindata_text_data; "
                    "INSERT INTO main.maindata_text_idx (segid, term, pgno) SELECT segid, term, pgno FROM "
                    "kolvane_built.maindata_text_idx; "
                    "DELETE FROM main.maindata_text_pending"));
                t.commit();
                installed = true;
            }
        }
        copy.exec(QStringLiteral("DETACH DATABASE kolvane_built"));
        return installed;
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace kolvane
