#pragma once
// Ground for the account security screens' tests: the REST fixture (fake
// backend as the API base, in-memory secure store), a virtual clock, a
// signed-in user "u1", the notices shown, and helpers that load a screen's
// QML the way the application does and drive its controls.

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtTest/QTest>

#include "app/core/screen_registry.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {

class AccountFixture : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            const int serial = MessageService::instance()->serial();
            if (MessageService::instance()->isVisible() && serial != lastSerial_) {
                lastSerial_ = serial;
                shown << MessageService::instance()->text();
            }
        });
        lastSerial_ = MessageService::instance()->serial();
    }

    void TearDown() override
    {
        harness_.reset();
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        MessageService::instance()->dismiss();
        ApiFixture::TearDown();
    }

    // Loads `screen`'s registered page into a window of the given size.
    QQuickItem* open(const QString& screen, QSize size = {900, 900})
    {
        harness();  // sets up the application's QML, its screens included
        const QUrl url = ScreenRegistry::urlFor(screen);
        EXPECT_NE(url, ScreenRegistry::placeholderUrl()) << screen.toStdString();
        const QByteArray qml = "import QtQuick\nLoader { source: \"" + url.toString().toUtf8() + "\" }";
        QQuickItem* loader = harness().show(qml, size);
        if (!loader)
            return nullptr;
        auto* page = loader->property("item").value<QQuickItem*>();
        EXPECT_NE(page, nullptr) << screen.toStdString();
        if (page)
            page->setSize(size);
        harness().settle();
        return page;
    }

    casoru::testing::QmlHarness& harness()
    {
        if (!harness_)
            harness_ = std::make_unique<casoru::testing::QmlHarness>();
        return *harness_;
    }

    QQuickItem* find(QQuickItem* root, const QString& name) { return casoru::testing::QmlHarness::find(root, name); }

    // Runs the event loop until pred holds (loopback answers take real time).
    static bool eventually(const std::function<bool()>& pred) { return waitUntil(pred, 5000); }

    VirtualClock clock;
    QStringList shown;

private:
    QObject host_;
    int lastSerial_ = 0;
    std::unique_ptr<casoru::testing::QmlHarness> harness_;
};

}  // namespace casoru::testing
