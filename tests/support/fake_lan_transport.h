#pragma once
// The LAN call layer's sending side as LAN chat sees it: records every
// payload handed over, and answers as the test says: taken, or refused with
// an error.
//
//   auto transport = std::make_shared<FakeLanTransport>();
//   lan.bind("U1", transport);
//   transport->failWith("peer unreachable");          // the next sends fail
//   transport->onSend = [&](const Sent& s) { ... };   // runs before the answer
//   transport->sent();                                // {toUserId, payload} in order

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/services/lan/lan_chat_transport.h"

namespace casoru::testing {

class FakeLanTransport : public LanChatTransport {
public:
    struct Sent {
        QString toUserId;
        nlohmann::ordered_json payload;
    };

    QCoro::Task<> send(QString toUserId, nlohmann::ordered_json payload) override
    {
        sent_.push_back({toUserId, payload});
        if (onSend)
            onSend(sent_.back());
        if (failure_)
            throw std::runtime_error(failure_->toStdString());
        co_return;
    }

    void failWith(const QString& error) { failure_ = error; }
    void succeed() { failure_.reset(); }
    const std::vector<Sent>& sent() const { return sent_; }

    std::function<void(const Sent&)> onSend;

private:
    std::vector<Sent> sent_;
    std::optional<QString> failure_;
};

}  // namespace casoru::testing
