#pragma once
// The operating system's push messaging service. The desktop has none: the
// Linux implementation reports that push is unsupported and never has a
// token, so nothing is registered with the backend and no push token is
// stored. Tests (and a future platform with push) install their own.
//
//   if (!PushService::instance().isSupported()) ...
//   std::optional<QString> t = co_await PushService::instance().token();
//   PushService::instance().setOnMessageOpened([](const QVariantMap& data) { ... });

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

class PushService {
public:
    virtual ~PushService() = default;
    virtual bool isSupported() const = 0;
    // The device's push token, when the service has given one.
    virtual QCoro::Task<std::optional<QString>> token() = 0;

    // Called with the data map of every push message the user opens (taps
    // its notification); start-up installs it. None at first.
    using OpenedHandler = std::function<void(const QVariantMap& data)>;
    void setOnMessageOpened(OpenedHandler handler) { onMessageOpened_ = std::move(handler); }

    static PushService& instance();
    static std::unique_ptr<PushService> setInstance(std::unique_ptr<PushService> service);

protected:
    // The platform's side: the user opened a message with this data.
    void messageOpened(const QVariantMap& data);

private:
    OpenedHandler onMessageOpened_;
};

// This desktop: no push messaging, so no message is ever opened.
class NoPushService final : public PushService {
public:
    bool isSupported() const override { return false; }
    QCoro::Task<std::optional<QString>> token() override;
};

}  // namespace casoru
