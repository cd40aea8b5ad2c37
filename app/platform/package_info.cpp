/*
 * Supplies the package's name and version texts from constants; CASORU_VERSION must be defined as
 * a string literal.
 */
#include "app/platform/package_info.h"

namespace casoru {

QString packageName()
{
    return QStringLiteral("casoru");
}

QString packageVersion()
{
    return QStringLiteral(CASORU_VERSION);
}

QString packageBuildNumber()
{
    return QStringLiteral("1");
}

QString appVersionText()
{
    return packageVersion() + QLatin1Char('+') + packageBuildNumber();
}

}  // namespace casoru
