/*
 * Builds the errors so that exception text and details share one message.
 */
#include "platform/db/PgError.h"

EPgError::EPgError(TPgErrorInfo info)
    : Exception(info.message)
    , m_info(std::move(info))
{
}

EPgError::EPgError(QString message)
    : Exception(message)
{
    m_info.message = std::move(message);
}
