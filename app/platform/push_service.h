#pragma once
// The operating system's push messaging service. The desktop has none: the
// Linux implementation reports that push is unsupported and never has a
// token, so nothing is registered with the backend and no push token is
// stored. Tests (and a future platform with push) install their own.
//
//   if (!PushService::instance().isSupported()) ...
//   std::optional<QString> t = co_await PushService::instance().token();

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace casoru {

class PushService {
public:
    virtual ~PushService() = default;
    virtual bool isSupported() const = 0;
    // The device's push token, when the service has given one.
    virtual QCoro::Task<std::optional<QString>> token() = 0;

    static PushService& instance();
    static std::unique_ptr<PushService> setInstance(std::unique_ptr<PushService> service);
};

// This desktop: no push messaging.
class NoPushService final : public PushService {
public:
    bool isSupported() const override { return false; }
    QCoro::Task<std::optional<QString>> token() override;
};

}  // namespace casoru
