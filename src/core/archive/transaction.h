#pragma once

#include <QElapsedTimer>

namespace kolvane {

class Connection;

// A scoped transaction: begun by the constructor, rolled back by the destructor unless
// commit() was called. A transaction that held the write lock for kLongHoldMs or more steps
// aside for kStepAsideMs after its commit, so that another program waiting for the lock gets it
// between the back-to-back transactions of a long run (an adding run commits every second).
//
//   Transaction t(conn);
//   ... statements ...
//   t.commit();
class Transaction
{
public:
    enum class Kind {
        Deferred,  // takes the write lock at the first write
        Immediate, // takes the write lock now (waits up to the busy time-out)
    };

    explicit Transaction(Connection &connection, Kind kind = Kind::Immediate);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    static constexpr int kLongHoldMs = 100;
    static constexpr int kStepAsideMs = 10;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
    QElapsedTimer m_begun;
};

} // namespace kolvane
