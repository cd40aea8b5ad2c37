/*
 * Follows relayed AI host events over a chat hub link of its own and keeps what they report: one
 * progress record per backend and the last accepted sign-in address. start() wraps open(), which
 * builds the client in opening_ and moves it to connection_ once it is up. Hub events then reach
 * onJobProgress and onLoginUrl, which filter, store and signal. Once dispose() has set disposed_,
 * start(), clear() and both handlers return without effect.
 */
#include "app/features/ai_host/data/ai_host_progress_service.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "app/features/ai_host/data/host_relay_readers.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

AiHostProgressService::AiHostProgressService(QObject* parent) : QObject(parent) {}

AiHostProgressService::~AiHostProgressService() = default;

bool AiHostProgressService::isConnected() const
{
    return connection_ && connection_->isConnected();
}

QCoro::Task<> AiHostProgressService::start()
{
    if (connection_ || starting_ || disposed_)
        co_return;
    starting_ = true;
    QPointer<AiHostProgressService> self(this);
    // The exception is held until starting_ has been reset, because a flag left set would turn
    // later calls of start() away. The service may be deleted during the wait, so the flag is
    // touched only while self still points at it.
    std::exception_ptr failure;
    try {
        auto opening = open();
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        starting_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AiHostProgressService::open()
{
    QPointer<AiHostProgressService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || disposed_)
        co_return;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    // Never over plain HTTP, and without a word: the screen simply shows no
    // relayed progress.
    bool secure = true;
    try {
        hubs::requireHttps(base);
    } catch (const InsecureHubUrlError&) {
        secure = false;
    }
    if (!secure)
        co_return;

    const bool withToken = !session.token.value_or(QString()).isEmpty();
    // The client waits in opening_ while it connects, so isConnected() stays false and dispose()
    // can still drop it.
    opening_ = std::make_unique<SignalRHubClient>(
        hubs::connectionOptions(hubs::hubAddress(base, QString::fromLatin1(kPath), userId), withToken));
    SignalRHubClient* hub = opening_.get();
    hub->on(QStringLiteral("HostJobProgress"), [this](const nlohmann::ordered_json& a) { onJobProgress(a); });
    hub->on(QStringLiteral("HostLoginUrl"), [this](const nlohmann::ordered_json& a) { onLoginUrl(a); });

    const bool up = co_await hubs::startWithOneRetry(QPointer<SignalRHubClient>(hub), hubs::RetryRefresh::Standard);
    // dispose() empties opening_ during the wait, so a differing pointer means this start was
    // given up and its result must not be stored.
    if (!self || opening_.get() != hub)
        co_return;
    if (up)
        connection_ = std::move(opening_);
    else
        opening_.reset();
}

void AiHostProgressService::onJobProgress(const nlohmann::ordered_json& arguments)
{
    if (disposed_)
        return;
    const std::optional<RelayedJobReport> report = readRelayedJobProgress(arguments);
    if (!report)
        return;
    QMap<QString, HostJobProgress> next = progress_;
    next.insert(report->backend, relayedJobRecord(*report));
    progress_ = std::move(next);
    emit progressChanged();
}

void AiHostProgressService::onLoginUrl(const nlohmann::ordered_json& arguments)
{
    if (disposed_)
        return;
    const std::optional<QString> url = readRelayedLoginUrl(arguments);
    // Not as the relay has it: any host of the user's could announce any
    // address, and the screen opens it, so only an https sign-in page on a
    // host of the allow-list is kept.
    if (!url || !isAllowedSignInUrl(*url, appConfig().aiHostInstall.signInHosts) || loginUrl_ == url)
        return;
    // Reached only when the accepted address differs from the stored one, so a repeated
    // announcement raises no second signal.
    loginUrl_ = url;
    emit loginUrlChanged();
}

void AiHostProgressService::clear(const QString& backend)
{
    if (disposed_ || !progress_.contains(backend))
        return;
    QMap<QString, HostJobProgress> next = progress_;
    next.remove(backend);
    progress_ = std::move(next);
    emit progressChanged();
}

QCoro::Task<> AiHostProgressService::dispose()
{
    disposed_ = true;
    // A start still under way gives up; its coroutine sees the link gone.
    opening_.reset();
    // Moved out of the member before the wait: isConnected() turns false at once, a second
    // dispose() finds nothing to stop, and the local keeps the client alive until its stop has
    // ended.
    std::unique_ptr<SignalRHubClient> connection = std::move(connection_);
    if (!connection)
        co_return;
    connection->off(QStringLiteral("HostJobProgress"));
    connection->off(QStringLiteral("HostLoginUrl"));
    auto stop = ignoreFailure(connection->stop());
    co_await stop;
}

}  // namespace casoru
