/*
 * Keeps the message twice: as UTF-8 for what() and as QString.
 */
#include "archive/databaseerror.h"

namespace kolvane {

DatabaseError::DatabaseError(const QString &message, int extendedCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_extendedCode(extendedCode)
{
}

} // namespace kolvane
