#pragma once
// A window test whose messages screen takes its calls from a fake call
// source (`calls`), with every backend request that no route answers
// given an empty envelope; the push bridge starts and ends clean.

#include <memory>

#include "app/core/service_registry.h"
#include "app/services/call_push_bridge.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/window_test.h"

namespace casoru::testing {

class CallWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        CallPushBridge::resetForTest();
        auto fake = std::make_unique<FakeCallSource>();
        calls = fake.get();
        ServiceRegistry::current().provide<messages::CallSource>(std::move(fake));
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    }
    void TearDown() override
    {
        CallPushBridge::resetForTest();
        WindowTest::TearDown();
    }

    FakeCallSource* calls = nullptr;
};

}  // namespace casoru::testing
