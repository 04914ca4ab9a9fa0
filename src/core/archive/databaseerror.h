#pragma once

#include <QString>

#include <stdexcept>

namespace kolvane {

// An error of the archive engine or of the archive layer over it.
// code() is SQLite's primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...) and extendedCode()
// its extended code; both are 0 for errors raised by the archive layer itself (a missing
// column name, a file that is not an archive). message() is the text for the user; what()
// returns it as UTF-8.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString &message, int extendedCode = 0);

    const QString &message() const { return m_message; }
    int code() const { return m_extendedCode & 0xff; }
    int extendedCode() const { return m_extendedCode; }
    // True when the engine raised the error (code() != 0).
    bool isEngineError() const { return m_extendedCode != 0; }

private:
    QString m_message;
    int m_extendedCode;
};

} // namespace kolvane
