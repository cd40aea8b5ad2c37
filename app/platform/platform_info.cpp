/*
 * Returns a name fixed at build time, without querying the system.
 */
#include "app/platform/platform_info.h"

namespace casoru {

QString platformName()
{
    return QStringLiteral("linux");
}

}  // namespace casoru
