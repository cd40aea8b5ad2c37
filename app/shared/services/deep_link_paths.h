#pragma once
// Which screens a link may open. Links come from any web page or local
// program, so only a fixed list of paths plus one pattern for parameterised
// paths is admitted, and an id taken from a link is held to characters that
// cannot change which REST path a later request builds from it.

#include <QString>
#include <QStringList>

#include <optional>

namespace casoru {

// The paths a link may open as they stand.
const QStringList& deepLinkWhitelist();

// The tab-root paths: opening one clears the navigation stack first.
bool isTabRootRoute(const QString& path);

// An id taken from a link (camera, device, product, invitation...), already
// percent-decoded: letters, digits, "_", "-" and ".", at most 256 characters,
// and never "." or "..".
bool isSafeLinkId(const QString& id);

// The normalised path when a link may open it, else none.
std::optional<QString> resolveDeepLinkPath(const QString& text);

}  // namespace casoru
