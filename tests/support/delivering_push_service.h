#pragma once
// Stands in for a platform with push messaging: a test has it deliver the
// messages the user opens, as such a platform does when a notification is
// tapped. It has no token to give.
//
//   auto* push = DeliveringPushService::install();
//   installOpenedPushHandler();
//   push->open({{"action", "openCamera"}, {"cameraId", "c1"}});

#include <QVariantMap>

#include <memory>
#include <optional>

#include "app/platform/push_service.h"

namespace casoru::testing {

class DeliveringPushService final : public PushService {
public:
    // Replaces the current root's push service; the root owns it.
    static DeliveringPushService* install()
    {
        auto service = std::make_unique<DeliveringPushService>();
        DeliveringPushService* raw = service.get();
        PushService::setInstance(std::move(service));
        return raw;
    }

    bool isSupported() const override { return true; }
    QCoro::Task<std::optional<QString>> token() override { co_return std::nullopt; }

    // The user opened a message with this data.
    void open(const QVariantMap& data) { messageOpened(data); }
};

}  // namespace casoru::testing
