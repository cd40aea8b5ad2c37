#pragma once
// Shared ground for the REST client and session tests: a temporary app root,
// an in-memory secure store, the fake backend as the API base, and a record
// of every notice, report, anomaly and telemetry event.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_refresh_gate.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"

namespace casoru::testing {

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        AppPaths::setTestRoot(root_.path());
        secure = new MemorySecureStore;
        SecureStore::setInstance(std::unique_ptr<SecureStore>(secure));
        backend = std::make_unique<FakeBackend>();
        useApiBase(backend->baseUrl());
        NavigatorState::setRoot(&navigator);
        api_deps::setTapForTests([this](const api_deps::Tapped& t) { tapped.push_back(t); });
    }

    void TearDown() override
    {
        // The record belongs to this fixture; what runs after the test records nothing.
        api_deps::setTapForTests({});
        NavigatorState::setRoot(nullptr);
        backend.reset();
        // The files close before their temporary folder goes.
        AppDataCache::resetInstance();
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }

    static void useApiBase(const QString& base)
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = base;
        // The MQTT channel, if a test wakes it, finds no broker on loopback.
        config.production.mqttUrl = config.staging.mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
        // No map a test opens asks a public tile service for its tiles.
        config.mapTiles.urlTemplate = QStringLiteral("https://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
        installAppConfig(config);
    }

    static QString isoIn(qint64 ms) { return toIsoUtc(Clock::instance().now().addMSecs(ms)); }

    // A signed-in session whose access token expires in expiresInMs.
    void signIn(const QString& userId, const QString& token, const QString& refreshToken,
                qint64 expiresInMs = 3600 * 1000, std::optional<QString> refreshExpiry = std::nullopt)
    {
        api_deps::Session s;
        s.token = token;
        s.refreshToken = refreshToken;
        s.userId = userId;
        s.expireDate = isoIn(expiresInMs);
        s.refreshTokenExpireDate =
            refreshExpiry ? refreshExpiry : std::optional<QString>(isoIn(30LL * 24 * 3600 * 1000));
        runSync(api_deps::saveSession(s));
    }

    api_deps::Session session() { return runSync(api_deps::readSession()); }

    std::vector<api_deps::Tapped> on(const QString& channel, const QString& tagOrText = {}) const
    {
        std::vector<api_deps::Tapped> out;
        for (const auto& t : tapped) {
            if (t.channel == channel && (tagOrText.isEmpty() || t.tag == tagOrText || t.text == tagOrText))
                out.push_back(t);
        }
        return out;
    }
    QStringList notices() const
    {
        QStringList out;
        for (const auto& t : on(QStringLiteral("notice")))
            out << t.text;
        return out;
    }

    MemorySecureStore* secure = nullptr;
    std::unique_ptr<FakeBackend> backend;
    NavigatorState navigator;
    std::vector<api_deps::Tapped> tapped;

private:
    QTemporaryDir root_;
};

}  // namespace casoru::testing
