#pragma once
// Following the jobs this user's AI hosts run for them: each host reports on
// the AI host hub, and the backend relays every report to the user's AI
// chat-room hub links. A screen that commands another computer owns one of
// these on a link of its own (never the chat rooms' link), starts it, draws
// the job cards from progress() and disposes it when it closes.
//
//   auto* relay = new AiHostProgressService(this);
//   connect(relay, &AiHostProgressService::progressChanged, ...);   // progress()["ollama"]
//   connect(relay, &AiHostProgressService::loginUrlChanged, ...);   // loginUrl()
//   co_await relay->start();     // quiet when signed out, not https or refused
//   relay->clear("ollama");      // the card was dismissed
//   co_await relay->dispose();   // not used again
//
// One record per backend: two hosts reporting on one backend replace each
// other's record, the latest wins. Records stay until cleared or disposed,
// also across the hub client's own reconnections.

#include <QMap>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/ai_host/data/ai_host_status.h"

namespace casoru {

class SignalRHubClient;

class AiHostProgressService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/ChatHub";

    explicit AiHostProgressService(QObject* parent = nullptr);
    ~AiHostProgressService() override;

    // Returns at once while connected or while a start is under way. Throws
    // only when reading the session or building the link throws; a link that
    // cannot be opened (after one token refresh and one more try) ends it
    // quietly.
    QCoro::Task<> start();
    // Forgets one backend's record; nothing is announced when there is none.
    void clear(const QString& backend);
    // Stops the link and announces nothing more.
    QCoro::Task<> dispose();

    // A fresh map on every change.
    const QMap<QString, HostJobProgress>& progress() const { return progress_; }
    // The last sign-in address a host announced that may be offered here.
    const std::optional<QString>& loginUrl() const { return loginUrl_; }
    bool isConnected() const;
    bool isStarting() const { return starting_; }

signals:
    void progressChanged();
    void loginUrlChanged();

private:
    // The relay fuzz target hands payloads to the event handlers.
    friend struct HostRelayProbe;
    QCoro::Task<> open();
    void onJobProgress(const nlohmann::ordered_json& arguments);
    void onLoginUrl(const nlohmann::ordered_json& arguments);

    std::unique_ptr<SignalRHubClient> connection_;
    std::unique_ptr<SignalRHubClient> opening_;
    bool starting_ = false;
    bool disposed_ = false;
    QMap<QString, HostJobProgress> progress_;
    std::optional<QString> loginUrl_;
};

}  // namespace casoru
