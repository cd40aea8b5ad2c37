/*
 * Reduces the text of a link to a plain path and admits it only if it equals a listed path or fits
 * one of two patterns. resolveDeepLinkPath does the normalising first, and both checks rely on
 * that form: decoded once, with a leading slash and without query or fragment. The caller gets the
 * normalised path back, not the original text, and nothing when neither check admits it.
 */
#include "app/shared/services/deep_link_paths.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace casoru {

const QStringList& deepLinkWhitelist()
{
    // Compared whole and case-sensitively with the normalised path. A new entry needs a leading
    // slash and no trailing slash, query or fragment, or it can never match. Listing a path does
    // not admit the paths below it.
    static const QStringList paths = {
        QStringLiteral("/dashboard"),
        QStringLiteral("/dashboard/devices"),
        QStringLiteral("/dashboard/cameras"),
        QStringLiteral("/dashboard/cameras/addcamera"),
        QStringLiteral("/dashboard/messages"),
        QStringLiteral("/dashboard/messages/schedules"),
        QStringLiteral("/dashboard/ai"),
        QStringLiteral("/dashboard/vek-agent"),
        QStringLiteral("/dashboard/adddevice"),
        QStringLiteral("/dashboard/discover"),
        QStringLiteral("/dashboard/diagnostics"),
        QStringLiteral("/dashboard/contacts"),
        QStringLiteral("/dashboard/settings"),
        QStringLiteral("/dashboard/wallet"),
        QStringLiteral("/dashboard/wallet/transfer"),
        QStringLiteral("/dashboard/wallet/topup"),
        QStringLiteral("/dashboard/billing"),
        QStringLiteral("/dashboard/reports"),
        QStringLiteral("/dashboard/temperature-logs"),
        QStringLiteral("/dashboard/temperature-actions"),
        QStringLiteral("/dashboard/support"),
        QStringLiteral("/dashboard/support-code"),
        QStringLiteral("/dashboard/support-call"),
        QStringLiteral("/dashboard/hub-logs"),
        QStringLiteral("/dashboard/ir-logs"),
        QStringLiteral("/dashboard/ir-actions"),
        QStringLiteral("/dashboard/ir-settings"),
        QStringLiteral("/dashboard/ir"),
        QStringLiteral("/dashboard/location-tracking"),
        QStringLiteral("/dashboard/ai-rooms"),
        QStringLiteral("/dashboard/reminders"),
        QStringLiteral("/dashboard/configuration"),
        QStringLiteral("/dashboard/device-config"),
        QStringLiteral("/dashboard/products"),
        QStringLiteral("/dashboard/products/buy"),
        QStringLiteral("/dashboard/account"),
        QStringLiteral("/dashboard/sessions"),
        QStringLiteral("/dashboard/sharing"),
        QStringLiteral("/dashboard/connections"),
        QStringLiteral("/dashboard/home-family"),
        QStringLiteral("/dashboard/whats-new"),
        QStringLiteral("/dashboard/upload"),
        QStringLiteral("/dashboard/ai-detector"),
        QStringLiteral("/dashboard/edge-ai"),
        QStringLiteral("/dashboard/shortcuts"),
        QStringLiteral("/dashboard/voice-control"),
        QStringLiteral("/dashboard/device-actions"),
        QStringLiteral("/dashboard/actions"),
        QStringLiteral("/dashboard/voicehub-logs"),
        QStringLiteral("/dashboard/voicehub-actions"),
        QStringLiteral("/dashboard/detector-logs"),
        QStringLiteral("/dashboard/detector-actions"),
        QStringLiteral("/dashboard/cover-control"),
        QStringLiteral("/dashboard/cover-logs"),
        QStringLiteral("/notification"),
        QStringLiteral("/products"),
        QStringLiteral("/my-product"),
        QStringLiteral("/privacy"),
        QStringLiteral("/terms"),
    };
    return paths;
}

bool isTabRootRoute(const QString& path)
{
    // Each of these is also in deepLinkWhitelist. The comparison is exact, so pass the normalised
    // path: "/dashboard/devices/" is not found.
    static const QSet<QString> roots = {
        QStringLiteral("/dashboard"),         QStringLiteral("/dashboard/devices"),
        QStringLiteral("/dashboard/cameras"), QStringLiteral("/dashboard/messages"),
        QStringLiteral("/dashboard/ai"),      QStringLiteral("/dashboard/configuration"),
    };
    return roots.contains(path);
}

bool isSafeLinkId(const QString& id)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.\\-]{1,256}$"));
    // The pattern below allows dots, so these two would pass it; as path segments they mean the
    // current and the parent directory.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    return allowed.match(id).hasMatch();
}

namespace {

// One further segment after the camera, extension, infrared, products and
// invitation paths, and a three-letter currency after the wallet path.
bool matchesDynamicRoute(const QString& path)
{
    // The second group takes no slash, so exactly one segment may follow: "/dashboard/camera/12"
    // fits, "/dashboard/camera/12/edit" does not. Group 2 is the id checked below; adding a group
    // before it would shift that number.
    static const QRegularExpression withId(
        QStringLiteral("^/dashboard/(camera|extension|ir|products|invite)/([^/]+)$"));
    // Either letter case fits and is returned as given. "/dashboard/wallet/topup" is too long for
    // this pattern and gets in through the fixed list.
    static const QRegularExpression wallet(QStringLiteral("^/dashboard/wallet/[A-Za-z]{3}$"));
    if (wallet.match(path).hasMatch())
        return true;
    const QRegularExpressionMatch m = withId.match(path);
    // The path is already decoded here: "%2e%2e" has become "..", and a "%"
    // left over means the link was encoded twice to smuggle something past.
    return m.hasMatch() && isSafeLinkId(m.captured(2));
}

}  // namespace

std::optional<QString> resolveDeepLinkPath(const QString& text)
{
    // Decoded exactly once and before any cutting or matching, so the checks see the same
    // characters the caller receives. An encoded "%3F" therefore becomes "?" and starts a query
    // like a plain one.
    QString path = QUrl::fromPercentEncoding(text.trimmed().toUtf8());
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/dashboard");
    // Lets a link leave out the first slash: "dashboard/devices/?tab=1" becomes
    // "/dashboard/devices/?tab=1" here and ends as "/dashboard/devices".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (const qsizetype q = path.indexOf(QLatin1Char('?')); q >= 0)
        path.truncate(q);
    if (const qsizetype h = path.indexOf(QLatin1Char('#')); h >= 0)
        path.truncate(h);
    // Comes after the cuts because a slash before "?" or "#" is last only once they are made. A
    // single slash is removed, so "/dashboard//" becomes "/dashboard/" and is not admitted.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (deepLinkWhitelist().contains(path) || matchesDynamicRoute(path))
        return path;
    return std::nullopt;
}

}  // namespace casoru
