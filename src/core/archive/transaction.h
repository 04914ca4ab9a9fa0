#pragma once

namespace kolvane {

class Connection;

// A scoped transaction: begun by the constructor, rolled back by the destructor unless
// commit() was called.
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

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
};

} // namespace kolvane
