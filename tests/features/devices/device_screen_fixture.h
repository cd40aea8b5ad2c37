/*
 * Prepares a device screen test and gives it the means to open a page and look into it. SetUp
 * answers unrouted requests with an empty object and collects errors that reach the guard in a
 * list. A test sets its routes, calls openWith, and passes the returned page to stateOf, textOf or
 * isShown, which accept a null page. TearDown puts the former error hook back before the base
 * fixture is taken down.
 */
#pragma once
// Ground for the device screens' tests: the account fixture (fake backend,
// signed-in "u1", the notices shown, the virtual clock), the screen's page
// loaded as the navigator loads it with route arguments, its texts, and
// screenshots in two designs and both brightnesses.

#include <QJsonDocument>
#include <QQuickItem>

#include <tuple>

#include "app/core/spawn.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

namespace casoru::testing {

class DeviceScreenFixture : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        previousHook_ = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousHook_);
        AccountFixture::TearDown();
    }

    // The screen's page with these route arguments (none: no arguments).
    QQuickItem* openWith(const QString& screen, const QVariant& args, QSize size = {1000, 760})
    {
        harness();
        const QUrl url = ScreenRegistry::urlFor(screen);
        EXPECT_NE(url, ScreenRegistry::placeholderUrl()) << screen.toStdString();
        // Arguments left as an empty QVariant become null in the JSON, so the page still gets a
        // route.
        const QByteArray route =
            QJsonDocument::fromVariant(QVariantMap{{"arguments", args}}).toJson(QJsonDocument::Compact);
        const QByteArray qml = "import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
            url.toString().toUtf8() + "\", {route: " + route + "}) }";
        QQuickItem* loader = harness().show(qml, size);
        if (!loader)
            return nullptr;
        auto* page = loader->property("item").value<QQuickItem*>();
        EXPECT_NE(page, nullptr);
        if (page)
            page->setSize(size);
        // Lets the page finish its pending work at its new size before a test looks at it.
        harness().settle();
        return page;
    }

    template <typename State>
    static State* stateOf(QQuickItem* page)
    {
        // Null also when the page's state is of another type, so a test should assert on the
        // result before using it.
        return page ? qobject_cast<State*>(page->property("screenState").value<QObject*>()) : nullptr;
    }

    QString textOf(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // A missing item counts as not shown, so a false result does not prove that the item exists.
    bool isShown(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item && item->isVisible();
    }

    // Leaves the second design in use when it returns.
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }

    QStringList uncaught;

private:
    ErrorGuardHook previousHook_;
};

inline QString queryOf(const RecordedRequest& r, const char* key)
{
    return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

}  // namespace casoru::testing
