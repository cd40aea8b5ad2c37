/*
 * Maps screen names to QML URLs in one process-wide table and decides what an unregistered name
 * opens. urlFor tries the table first, then the framed placeholder if one is set, and otherwise
 * the plain one.
 */
#include "app/core/screen_registry.h"

#include <QHash>
#include <QQmlEngine>

#include "app/core/qml_modules.h"

namespace casoru {
namespace {

QHash<QString, QUrl>& screens()
{
    static QHash<QString, QUrl> map;
    return map;
}

struct SignedInPlaceholder {
    QUrl url;
    QStringList signedOutScreens;
};

SignedInPlaceholder& signedInPlaceholder()
{
    static SignedInPlaceholder p;
    return p;
}

}  // namespace

void ScreenRegistry::add(const QString& screen, const QUrl& qmlUrl)
{
    // Adding a name again replaces its earlier URL.
    screens().insert(screen, qmlUrl);
}

ScreenRegistry* ScreenRegistry::instance()
{
    static ScreenRegistry* s = new ScreenRegistry();
    return s;
}

QUrl ScreenRegistry::urlFor(const QString& screen)
{
    const auto it = screens().constFind(screen);
    if (it != screens().constEnd())
        return it.value();
    const SignedInPlaceholder& framed = signedInPlaceholder();
    // A screen listed as signed out gets the plain page even while a framed one is set.
    if (framed.url.isEmpty() || framed.signedOutScreens.contains(screen))
        return placeholderUrl();
    return framed.url;
}

void ScreenRegistry::setSignedInPlaceholder(const QUrl& url, const QStringList& signedOutScreens)
{
    signedInPlaceholder() = {url, signedOutScreens};
}

bool ScreenRegistry::hasScreen(const QString& screen)
{
    return screens().contains(screen);
}

QUrl ScreenRegistry::placeholderUrl()
{
    return qmlTypeUrl(u"Casoru.Core", u"PlaceholderScreen");
}

ScreenRegistry* ScreenRegistrySingleton::create(QQmlEngine*, QJSEngine*)
{
    ScreenRegistry* s = ScreenRegistry::instance();
    // An engine takes ownership of what create() returns unless told otherwise; it would delete
    // the shared instance on its own destruction and leave instance() dangling for the next
    // engine.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
