#pragma once
// A clean application core for one test: app folders under a temporary root,
// a fresh preferences store, an in-memory secure store, and no session.
//
//   class MyTest : public casoru::testing::CoreFixture {};
//   TEST_F(MyTest, X) { secure().data()["auth_token"] = "..."; prefs().setString(...); }
//
// jwt({{"UserId", "12"}, {"exp", 1700000000}}) makes an unsigned token with that payload.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace casoru {
class MemorySecureStore;
class PreferencesStore;
}  // namespace casoru

namespace casoru::testing {

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    MemorySecureStore& secure() { return *secure_; }
    PreferencesStore& prefs();
    QString root() const { return root_.path(); }

private:
    QTemporaryDir root_;
    MemorySecureStore* secure_ = nullptr;
};

QString jwt(const nlohmann::ordered_json& payload);

}  // namespace casoru::testing
