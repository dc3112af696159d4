#pragma once
#include "QorPlatformCoreExport.h"
// A programming error found at run time: a setting or a stored text asks for something
// the code does not allow (a field reference where only a value may stand).
#include "platform/core/Exception.h"

class QORPLATFORMCORE_EXPORT EProgrammerNotFound : public Exception
{
    QOR_EXCEPTION(EProgrammerNotFound, Exception)
};
