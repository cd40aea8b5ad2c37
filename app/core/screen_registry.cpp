#include "app/core/screen_registry.h"

#include <QHash>
#include <QQmlEngine>

#include "app/core/qml_registry.h"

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

CASORU_REGISTER_QML([] {
    qmlRegisterSingletonType<ScreenRegistry>("Casoru", 1, 0, "ScreenRegistry", [](QQmlEngine*, QJSEngine*) -> QObject* {
        QObject* s = ScreenRegistry::instance();
        QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
        return s;
    });
});

bool ScreenRegistry::add(const char* screen, const char* qmlUrl)
{
    screens().insert(QString::fromLatin1(screen), QUrl(QString::fromLatin1(qmlUrl)));
    return true;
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
    return QUrl(QStringLiteral("qrc:/qml/core/navigation/PlaceholderScreen.qml"));
}

}  // namespace casoru
