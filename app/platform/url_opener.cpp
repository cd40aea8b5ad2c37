#include "app/platform/url_opener.h"

#include <QDesktopServices>

namespace casoru {

namespace {
UrlOpener* installed = nullptr;
}

UrlOpener& UrlOpener::instance()
{
    static DesktopUrlOpener desktop;
    return installed ? *installed : desktop;
}

void UrlOpener::setInstance(UrlOpener* opener)
{
    installed = opener;
}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace casoru
