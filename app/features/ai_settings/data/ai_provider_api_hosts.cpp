// The user's computers, their engines and models, the hub's device tokens
// and the model-hub token.
#include <exception>
#include <map>
#include <memory>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/observability/app_errors.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

// The last good host list of each signed-in user.
struct AiHostsCacheState {
    // The key is the trimmed user id, so one account is never shown another's computers. A session
    // without an id uses the empty key.
    std::map<QString, QList<AiHost>> byUser;
};

// One hosts request racing its bound.
struct AiHostsOutcome {
    // The spawned request fills one of the two: the list on success, the exception otherwise.
    // hosts() reads them only after the wait has ended.
    std::optional<QList<AiHost>> hosts;
    std::exception_ptr failure;
};

// Writes the pairs in the order given and sends empty texts too; a key that must vanish when empty
// has to be handled by the caller, as installAndRun does.
Json aiHostsBody(std::initializer_list<std::pair<const char*, QString>> texts)
{
    Json body = Json::object();
    for (const auto& [key, value] : texts)
        body[key] = value.toStdString();
    return body;
}

// The common path of the orders to a computer: always POST, answering only the success flag. The
// path must already come from hostPath, since nothing is checked or encoded here.
QCoro::Task<bool> aiHostsCommand(QString path, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    const ApiResponse answer = co_await ApiClient::request(std::move(path), std::move(o));
    co_return answer.success;
}

// The throwing half of getDefaultHfToken; offlineCache is switched off here because the answer
// carries a token.
QCoro::Task<QString> aiDefaultHfTokenOrThrow()
{
    ApiRequestOptions o;
    o.offlineCache = false;
    const ApiResponse answer =
        co_await ApiClient::request(QStringLiteral("/AiProvider/default-hf-token"), std::move(o));
    co_return aiprovider::textOr(answer.dataOrEmpty(), {"token", "Token"});
}

}  // namespace

// These three are the ids that encoding can't make harmless: an empty one leaves
// "/AiProvider/hosts//install", and dot segments may be resolved away, pointing the request at
// another path. "what" only names the kind of id in the message, as in "Invalid computer id".
QString AiProviderApi::checkedId(const QString& id, const QString& what)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiException(400, QStringLiteral("Invalid %1 id").arg(what));
    return id;
}

// Id "a/b" with suffix "/install" gives "/AiProvider/hosts/a%2Fb/install". The suffix is appended
// as it is because its slashes are real separators, so it must be a fixed text and never user
// input.
QString AiProviderApi::hostPath(const QString& hostId, const char* suffix)
{
    return QStringLiteral("/AiProvider/hosts/") +
        QString::fromLatin1(encodePathSegment(checkedId(hostId, QStringLiteral("computer")))) +
        QString::fromLatin1(suffix);
}

void AiProviderApi::clearHostsCache()
{
    // Drops the lists of all users, not just those of the current one.
    ServiceRegistry::current().state<AiHostsCacheState>().byUser.clear();
}

// Runs the request as a separate task and waits for whichever comes first, its end or the bound.
// Success replaces the user's kept list; failure and timeout share one path that reports the error
// and falls back to that list.
QCoro::Task<QList<AiHost>> AiProviderApi::hosts()
{
    const SessionRecord session = co_await AuthStorage::read();
    // Read before the request starts, so the answer is filed under the account that asked for it
    // even if the session changes meanwhile.
    const QString userId = session.userId.value_or(QString()).trimmed();

    // Shared ownership is needed because hosts() may return at the bound while the spawned task is
    // still winding down; locals of this frame would be gone by then.
    auto done = std::make_shared<Completion>();
    auto abort = std::make_shared<RequestAbort>();
    auto outcome = std::make_shared<AiHostsOutcome>();
    spawnGuarded(
        [done, abort, outcome]() -> QCoro::Task<> {
            try {
                ApiRequestOptions o;
                o.abort = abort;
                const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/hosts"), o);
                outcome->hosts = readHosts(answer.dataOrEmpty());
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            // Reached on both ways out of the try, and only after the outcome is stored. Signalled
            // earlier, the waiter could find neither list nor failure; not signalled after an
            // error, it would sit out the full 20 s.
            done->finish();
        },
        QStringLiteral("AiProviderApi.hosts"));
    const bool inTime = co_await waitFor(done, kHostsBoundMs);
    if (!inTime) {
        // The late answer is dropped with its reply, so it can never
        // replace the kept list after the bound.
        abort->abort();
        // Overwriting both fields forces the failure path whatever the task has stored so far.
        // Status 0 marks an error made on this side, not an HTTP answer.
        outcome->hosts.reset();
        outcome->failure =
            std::make_exception_ptr(ApiException(0, QStringLiteral("The computers did not answer within 20 s")));
    }

    // Fetched after the last co_await, so the reference is not held across a suspension during
    // which the state could change.
    auto& kept = ServiceRegistry::current().state<AiHostsCacheState>().byUser;
    if (outcome->hosts) {
        kept[userId] = *outcome->hosts;
        const QList<AiHost> fresh = *outcome->hosts;
        co_return fresh;
    }
    // The failure is always set at this point: no list means that either the handler above or the
    // timeout branch stored an exception.
    AppErrors::report(CapturedError(outcome->failure), QStringLiteral("AiProviderApi.hosts"));
    // A lookup by find, not by operator[], so a failure before the first success doesn't leave an
    // empty entry for the user.
    const auto it = kept.find(userId);
    const QList<AiHost> last = it == kept.end() ? QList<AiHost>() : it->second;
    co_return last;
}

QCoro::Task<bool> AiProviderApi::keepLoaded(QString hostId, QString backend, QString model, bool enabled)
{
    // The path is built first, so an invalid id throws before the body is made or anything is
    // sent.
    const QString path = hostPath(hostId, "/keep-loaded");
    Json body = aiHostsBody({{"backend", backend}, {"model", model}});
    // Added by hand because aiHostsBody takes only texts; this way it goes out as a JSON boolean.
    body["enabled"] = enabled;
    co_return co_await aiHostsCommand(path, std::move(body));
}

QCoro::Task<bool> AiProviderApi::pullModel(QString hostId, QString backend, QString model)
{
    const QString path = hostPath(hostId, "/models/pull");
    Json body = aiHostsBody({{"backend", backend}, {"model", model}});
    co_return co_await aiHostsCommand(path, std::move(body));
}

// A POST to its own path rather than a DELETE, because the model is named in the body along with
// its backend.
QCoro::Task<bool> AiProviderApi::deleteModel(QString hostId, QString backend, QString model)
{
    const QString path = hostPath(hostId, "/models/delete");
    Json body = aiHostsBody({{"backend", backend}, {"model", model}});
    co_return co_await aiHostsCommand(path, std::move(body));
}

QCoro::Task<bool> AiProviderApi::installBackend(QString hostId, QString backend)
{
    const QString path = hostPath(hostId, "/install");
    Json body = aiHostsBody({{"backend", backend}});
    co_return co_await aiHostsCommand(path, std::move(body));
}

QCoro::Task<bool> AiProviderApi::installAndRun(QString hostId, QString backend, QString model)
{
    const QString path = hostPath(hostId, "/install-and-run");
    Json body = aiHostsBody({{"backend", backend}});
    if (!model.isEmpty())
        body["model"] = model.toStdString();
    co_return co_await aiHostsCommand(path, std::move(body));
}

QCoro::Task<bool> AiProviderApi::loginBackend(QString hostId)
{
    const QString path = hostPath(hostId, "/login/start");
    Json body = aiHostsBody({{"backend", QStringLiteral("claude-cli")}});
    co_return co_await aiHostsCommand(path, std::move(body));
}

QCoro::Task<HubDeviceTokenMint> AiProviderApi::mintHubDeviceToken(QString hostId, QString deviceName)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    // Without a name the body is an empty object, not a missing body. The same path serves three
    // operations told apart by the method: POST mints, GET lists, DELETE revokes.
    o.body = deviceName.isEmpty() ? Json::object() : aiHostsBody({{"deviceName", deviceName}});
    const QString path = hostPath(hostId, "/device-token");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(o));
    co_return HubDeviceTokenMint::fromJson(answer.dataOrEmpty());
}

QCoro::Task<QList<HubDeviceTokenInfo>> AiProviderApi::listHubDeviceTokens(QString hostId)
{
    ApiRequestOptions o;
    o.offlineCache = false;
    const QString path = hostPath(hostId, "/device-token");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(o));
    co_return readHubDeviceTokens(answer.dataOrEmpty());
}

// The request names only the computer, not a session or token, so a single entry of
// listHubDeviceTokens can't be picked out through this call.
QCoro::Task<bool> AiProviderApi::revokeHubDeviceToken(QString hostId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    const QString path = hostPath(hostId, "/device-token");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(o));
    co_return answer.success;
}

QCoro::Task<HfTokenInfo> AiProviderApi::getHfToken()
{
    ApiRequestOptions o;
    o.offlineCache = false;
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/hf-token"), std::move(o));
    co_return HfTokenInfo::fromJson(answer.dataOrEmpty());
}

QCoro::Task<bool> AiProviderApi::setHfToken(QString token)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    // An empty token is sent as "" on purpose, since that is how the user's token is removed;
    // skipping it would turn removal into an empty request.
    o.body = aiHostsBody({{"token", token}});
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/hf-token"), std::move(o));
    co_return answer.success;
}

QCoro::Task<QString> AiProviderApi::getDefaultHfToken()
{
    // The empty text covers a failed request and a malformed answer as well as a missing token, so
    // the caller can't tell them apart and needn't catch anything.
    return orFallback(aiDefaultHfTokenOrThrow(), QString());
}

}  // namespace casoru
