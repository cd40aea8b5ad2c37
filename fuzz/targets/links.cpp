// Links from outside: a line as the single-instance socket or the command
// line hands it over, then the path rules the link service applies to it.
#include <QUrl>

#include "app/platform/deep_link_source.h"
#include "app/shared/services/deep_link_paths.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(links)
{
    casoru::fuzz::Input in(data, size);
    const QString text = in.lineText();
    const std::optional<QUrl> link = casoru::LocalDeepLinkSource::launchLinkFromArguments({text});
    if (link) {
        CASORU_FUZZ_CHECK(link->isValid());
        CASORU_FUZZ_CHECK(link->toString(QUrl::FullyEncoded).toUtf8().size() <=
                          casoru::LocalDeepLinkSource::kMaxLinkBytes);
        (void)casoru::resolveDeepLinkPath(link->toString());
        (void)casoru::resolveDeepLinkPath(link->path());
    }
    const std::optional<QString> path = casoru::resolveDeepLinkPath(text);
    if (path) {
        // What the rules admit, they admit again as it stands.
        CASORU_FUZZ_CHECK(casoru::resolveDeepLinkPath(*path) == path);
        (void)casoru::isTabRootRoute(*path);
    }
    const QString id = in.restText();
    if (casoru::isSafeLinkId(id)) {
        CASORU_FUZZ_CHECK(id != QLatin1String(".") && id != QLatin1String(".."));
        CASORU_FUZZ_CHECK(!id.contains(QLatin1Char('/')) && id.size() <= 256);
    }
    return 0;
}
