#pragma once
// Ground for the sign-in screens' tests: a clean core (temporary folders,
// in-memory secure store), the fake backend as the API base, a navigator
// that starts on "/login", a local authentication the test controls, and
// the notices shown.

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "app/core/navigation/navigator.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/local_auth.h"
#include "app/platform/secure_store.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_refresh_gate.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/user_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_local_auth.h"

namespace casoru::testing {

class AuthFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        backend = std::make_unique<FakeBackend>();
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend->baseUrl();
        // The MQTT channel, if a test wakes it, finds no broker on loopback.
        config.production.mqttUrl = config.staging.mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
        installAppConfig(config);
        auto fake = std::make_unique<FakeLocalAuth>();
        localAuth = fake.get();
        LocalAuth::setInstance(std::move(fake));
        NavigatorState::setRoot(&navigator);
        navigator.pushNamed(QStringLiteral("/login"));
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            const int serial = MessageService::instance()->serial();
            if (MessageService::instance()->isVisible() && serial != lastSerial_) {
                lastSerial_ = serial;
                notices << MessageService::instance()->text();
            }
        });
        lastSerial_ = MessageService::instance()->serial();
        // The profile the saved account is enriched with after a sign-in.
        backend->route("GET", "/User/get", [](const RecordedRequest& r) {
            return FakeResponse::envelope(Json{{"id", r.query.queryItemValue("userId").toStdString()},
                                               {"firstName", "Anna"},
                                               {"lastName", "X"},
                                               {"email", "anna@x.com"}});
        });
    }

    void TearDown() override
    {
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        MessageService::instance()->dismiss();
        runSync(AccountStore::settle());
        NavigatorState::setRoot(nullptr);
        backend.reset();
        CoreFixture::TearDown();
    }

    // The backend accepts this user name and password and answers a session
    // for user "u1".
    void acceptSignIn(const QString& userName = QStringLiteral("anna@x.com"),
                      const QString& password = QStringLiteral("Secret pw "))
    {
        backend->route("POST", "/token/create", [userName, password](const RecordedRequest& r) {
            if (r.json.value("userName", "") != userName.toStdString() ||
                r.json.value("password", "") != password.toStdString())
                return FakeResponse::json(401, Json{{"success", false}, {"message", "Request failed"}});
            return FakeResponse::envelope(Json{{"token", "access-1"},
                                               {"refreshToken", "refresh-1"},
                                               {"userId", "u1"},
                                               {"role", "User"},
                                               {"expireDate", "2999-01-01T00:00:00Z"},
                                               {"refreshTokenExpireDate", "2999-02-01T00:00:00Z"}});
        });
    }

    // Spins the event loop until the condition holds (real time, loopback).
    static bool eventually(const std::function<bool()>& pred) { return waitUntil(pred, 5000); }

    std::unique_ptr<FakeBackend> backend;
    FakeLocalAuth* localAuth = nullptr;
    NavigatorState navigator;
    QStringList notices;

private:
    QObject host_;
    int lastSerial_ = 0;
};

}  // namespace casoru::testing
