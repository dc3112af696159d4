#include "platform/db/PgError.h"

EPgError::EPgError(TPgErrorInfo info)
    : Exception(info.message)
    , m_info(std::move(info))
{
}
