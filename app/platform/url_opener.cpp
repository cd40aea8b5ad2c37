/*
 * Looks up and replaces the opener through the current service registry; the desktop version
 * refuses an invalid address before passing it on.
 */
#include "app/platform/url_opener.h"
#include "app/core/service_registry.h"

#include <QDesktopServices>

namespace casoru {

UrlOpener& UrlOpener::instance()
{
    return ServiceRegistry::current().get<UrlOpener>();
}

void UrlOpener::setInstance(UrlOpener* opener)
{
    ServiceRegistry::current().borrow<UrlOpener>(opener);
}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace casoru
