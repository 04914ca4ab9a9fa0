#pragma once

#include "archive/recordaccess.h"

#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kolvane {

class Connection;

// Builds the search index of the rows an adding run appends to an archive that holds none, on a
// thread and in a scratch database of its own, while the run reads and inserts; when the run is
// over, install() puts that index into the archive in one transaction. Indexing the queue
// afterwards would leave the thread holding the archive's write lock to do it alone, after
// everything else.
//
// The index is installed only when it is exactly the one the queue asks for: every row of the
// archive was appended by the run and handed over here, and none has changed since, on this
// connection or any other. Otherwise install() leaves the queue for textindex::indexPendingStep().
// While it lives, the builder watches the connection's changes through its update hook.
class TextIndexBuilder
{
public:
    // Null unless the archive has the search index and neither holds nor queues a row. Call it
    // outside a transaction, on the thread that uses the connection.
    static std::unique_ptr<TextIndexBuilder> startFor(Connection &connection);
    ~TextIndexBuilder();
    TextIndexBuilder(const TextIndexBuilder &) = delete;
    TextIndexBuilder &operator=(const TextIndexBuilder &) = delete;

    // Rows just appended on the connection (their ids above every one handed over before), with
    // the texts they were appended with. Waits while the thread is far behind.
    void add(const QList<int> &ids, std::vector<AppendedTexts> texts);
    // Rows were appended some other way or lost: nothing built is installed.
    void abandon();
    // Waits for the rows handed over to be indexed and installs the index, once the run has
    // committed its rows (outside a transaction of the connection). True when it was installed.
    bool install();

private:
    TextIndexBuilder(Connection &connection, qint64 dataVersion);
    struct Batch {
        QList<int> ids;
        std::vector<AppendedTexts> texts;
    };
    void run();
    void stopThread();
    bool archiveMatches(Connection &copy);
    static void onRowChanged(void *self, int operation, const char *database, const char *table, qint64 rowid);

    Connection &m_connection;
    const qint64 m_dataVersion; // the connection's data_version when the run began
    QTemporaryDir m_scratchFolder;
    QString m_scratchPath;
    std::vector<size_t> m_textOfColumn; // for each indexed column, its place among the appended texts

    // Kept by the connection's thread.
    qint64 m_rows = 0;
    qint64 m_firstId = 0;
    qint64 m_lastId = 0;
    qint64 m_insertsSeen = 0;   // rows inserted into maindata on the connection since the start
    bool m_rowsChanged = false; // a row of maindata updated or deleted, or the index written, on the connection
    bool m_hooked = false;

    std::mutex m_mutex;
    std::condition_variable m_wakeBuilder;
    std::condition_variable m_wakeAdder;
    std::deque<Batch> m_queue;
    qint64 m_queuedRows = 0;
    bool m_finishing = false;
    bool m_abandoned = false;
    bool m_built = false;
    bool m_failed = false;
    std::thread m_thread;
};

} // namespace kolvane
