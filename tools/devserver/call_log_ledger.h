#pragma once
// The server's side of the call history: the call hub reports every
// one-to-one signal it routes, and the ledger turns an offer and its answer,
// decline or hang-up into the outcome of the caller's "pending" entry and an
// entry of the callee's own.

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru::devserver {

class DevServer;

class CallLogLedger {
public:
    explicit CallLogLedger(DevServer& dev) : dev_(dev) {}
    void record(const QString& method, const QString& from, const QString& to, const nlohmann::ordered_json& payload);

private:
    // A one-to-one call between its offer and its end.
    struct Call {
        QString caller;
        QString callee;
        bool video = false;
        QDateTime offeredAt;
        std::optional<QDateTime> answeredAt;
    };
    void settle(const Call& call, const char* callerOutcome, const char* calleeOutcome);

    DevServer& dev_;
    std::map<QString, Call> open_;  // by the two users' ids
};

}  // namespace casoru::devserver
