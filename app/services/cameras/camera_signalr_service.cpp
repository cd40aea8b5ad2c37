#include "app/services/cameras/camera_signalr_service.h"

#include <QUrlQuery>

#include <exception>
#include <iterator>
#include <optional>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using CameraHubJson = nlohmann::ordered_json;

// An argument's text; absent, null, objects and lists count as empty.
QString cameraHubText(const CameraHubJson& arguments, std::size_t index)
{
    if (!arguments.is_array() || index >= arguments.size())
        return {};
    const CameraHubJson& v = arguments[index];
    if (v.is_null() || v.is_object() || v.is_array())
        return {};
    return jsonread::asString(v).value_or(QString());
}

CameraHubJson cameraHubArgument(const QString& text)
{
    return text.isNull() ? CameraHubJson(nullptr) : CameraHubJson(text.toStdString());
}

void cameraHubDropped(const QString& event, const char* why)
{
    debugPrint(QStringLiteral("[CameraHub] dropped ") + event + QStringLiteral(": ") + QString::fromLatin1(why));
}

void requireCameraHubHttps(const QString& base)
{
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw InsecureHubUrlError("Insecure SignalR URL: " + base.toStdString() +
                                  ". HTTPS is required for camera streaming.");
}

// What one start ended with: its failure, none on success.
struct CameraHubStart {
    std::exception_ptr failure;
};

QCoro::Task<CameraHubStart> tryStartCameraHub(QPointer<SignalRHubClient> hub)
{
    CameraHubStart out;
    if (!hub) {
        out.failure = std::make_exception_ptr(SignalRError("Camera hub not connected"));
        co_return out;
    }
    try {
        auto start = hub->start();
        co_await start;
    } catch (const std::exception&) {
        out.failure = std::current_exception();
    } catch (...) {
        out.failure = std::make_exception_ptr(SignalRError("Camera hub start failed"));
    }
    co_return out;
}

const char* const kCameraHostEvents[] = {"ReceiveCameraStreamRequest", "ReceiveCameraOffer", "ReceiveCameraAnswer",
                                         "ReceiveCameraIceCandidate", "ReceiveCameraStreamEnd"};

}  // namespace

CameraSignalRService::CameraSignalRService(QObject* parent) : QObject(parent) {}

CameraSignalRService::~CameraSignalRService()
{
    ++generation_;
    if (connection_)
        QObject::disconnect(connection_.get(), nullptr, this, nullptr);
}

bool CameraSignalRService::hasConnection() const
{
    return connection_ != nullptr;
}

bool CameraSignalRService::isConnected() const
{
    return connection_ && connection_->isConnected();
}

QUrl CameraSignalRService::hostAddress(const QString& base, const QString& deviceId)
{
    QUrl url(base + QLatin1String(kPath));
    if (!deviceId.isEmpty()) {
        QUrlQuery query;
        // Encoded by hand: QUrlQuery leaves '+', which the server reads as a space.
        query.addQueryItem(QStringLiteral("deviceId"), QString::fromLatin1(QUrl::toPercentEncoding(deviceId)));
        url.setQuery(query);
    }
    return url;
}

// --- reading ------------------------------------------------------------------

CameraSignalRService::Json CameraSignalRService::normalizePayload(const Json& value, bool* tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    // Each handler gets its own copy, so what it writes stays its own.
    if (!value.is_string())
        return value.is_object() ? value : Json::object();
    // Text inside the record escaped the record's depth check: it is counted
    // before it is built, so a hostile peer's nesting never reaches a copy.
    bool deep = false;
    Json parsed = parseJsonBounded(value.get_ref<const std::string&>(), nullptr, &deep);
    if (tooDeep)
        *tooDeep = deep;
    return parsed.is_object() ? parsed : Json::object();
}

namespace {

// The payload argument of event, or nothing when it nests too deeply (the
// event is dropped then, and said so).
std::optional<nlohmann::ordered_json> cameraHubPayload(const QString& event, const nlohmann::ordered_json& value)
{
    bool tooDeep = false;
    nlohmann::ordered_json payload = CameraSignalRService::normalizePayload(value, &tooDeep);
    if (tooDeep) {
        cameraHubDropped(event, "its payload nests too deeply");
        return std::nullopt;
    }
    return payload;
}

}  // namespace

void CameraSignalRService::readHostEvent(const QString& event, const Json& arguments, const HostHandler& handler)
{
    if (!handler)
        return;
    if (!arguments.is_array() || arguments.size() < 3)
        return cameraHubDropped(event, "fewer than three arguments");
    const QString requester = cameraHubText(arguments, 0);
    const QString camera = cameraHubText(arguments, 1);
    if (requester.isEmpty() || camera.isEmpty())
        return cameraHubDropped(event, "no requester or camera id");
    std::optional<Json> payload = cameraHubPayload(event, arguments[2]);
    if (payload)
        handler(requester, camera, *payload);
}

void CameraSignalRService::readStreamResponse(const Json& arguments,
                                              const std::function<void(const QString&, bool, const Json&)>& handler)
{
    const QString event = QStringLiteral("ReceiveCameraStreamResponse");
    if (!handler)
        return;
    if (!arguments.is_array() || arguments.size() < 3)
        return cameraHubDropped(event, "fewer than three arguments");
    const QString sender = cameraHubText(arguments, 0);
    if (sender.isEmpty())
        return cameraHubDropped(event, "no sender id");
    const Json& flag = arguments[1];
    if (!flag.is_null() && !flag.is_boolean())
        return cameraHubDropped(event, "the accepted flag is no boolean");
    std::optional<Json> payload = cameraHubPayload(event, arguments[2]);
    if (payload)
        handler(sender, flag.is_boolean() && flag.get<bool>(), *payload);
}

void CameraSignalRService::readAnswer(const Json& arguments, const ViewerHandler& handler)
{
    const QString event = QStringLiteral("ReceiveCameraAnswer");
    if (!handler)
        return;
    if (!arguments.is_array() || arguments.size() < 2)
        return cameraHubDropped(event, "fewer than two arguments");
    const QString sender = cameraHubText(arguments, 0);
    if (sender.isEmpty())
        return cameraHubDropped(event, "no sender id");
    std::optional<Json> payload = cameraHubPayload(event, arguments[arguments.size() == 2 ? 1 : 2]);
    if (!payload)
        return;
    if (arguments.size() == 2)
        return handler(sender, *payload);
    const QString camera = cameraHubText(arguments, 1);
    if (!camera.isEmpty() && !payload->contains("cameraId"))
        (*payload)["cameraId"] = camera.toStdString();
    handler(sender, *payload);
}

void CameraSignalRService::readCameraEvent(const QString& event, const Json& arguments, const ViewerHandler& handler)
{
    if (!handler)
        return;
    if (!arguments.is_array() || arguments.size() < 3)
        return cameraHubDropped(event, "fewer than three arguments");
    const QString sender = cameraHubText(arguments, 0);
    const QString camera = cameraHubText(arguments, 1);
    if (sender.isEmpty() || camera.isEmpty())
        return cameraHubDropped(event, "no sender or camera id");
    std::optional<Json> payload = cameraHubPayload(event, arguments[2]);
    if (!payload)
        return;
    (*payload)["cameraId"] = camera.toStdString();
    handler(sender, *payload);
}

// --- connections -----------------------------------------------------------------

void CameraSignalRService::addListener(const ConnectionListener& listener)
{
    if (!listener)
        return;
    for (const ConnectionListener& held : listeners_) {
        if (held == listener)
            return;
    }
    listeners_.push_back(listener);
}

void CameraSignalRService::tellListeners(bool connected)
{
    // A listener may connect or dispose: tell a copy.
    const std::vector<ConnectionListener> listeners = listeners_;
    for (const ConnectionListener& l : listeners) {
        if (l && *l)
            (*l)(connected);
    }
}

void CameraSignalRService::subscribeHost(SignalRHubClient& hub, const HostHandlers& h)
{
    QPointer<CameraSignalRService> self(this);
    const quint64 generation = generation_;
    const HostHandler* handlers[] = {&h.onStreamRequest, &h.onOffer, &h.onAnswer, &h.onIceCandidate, &h.onStreamEnd};
    for (std::size_t i = 0; i < std::size(kCameraHostEvents); ++i) {
        const QString event = QString::fromLatin1(kCameraHostEvents[i]);
        hub.on(event, [self, generation, event, handler = *handlers[i]](const Json& arguments) {
            if (!self || self->generation_ != generation)
                return;
            try {
                readHostEvent(event, arguments, handler);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[CameraHub] dropped ") + event + QStringLiteral(": ") +
                           QString::fromUtf8(e.what()));
            }
        });
    }
}

void CameraSignalRService::subscribeViewer(SignalRHubClient& hub, const ViewerHandlers& h)
{
    QPointer<CameraSignalRService> self(this);
    const quint64 generation = generation_;
    const auto guarded = [self, generation](QString event, std::function<void(const Json&)> read) {
        return [self, generation, event = std::move(event), read = std::move(read)](const Json& arguments) {
            if (!self || self->generation_ != generation)
                return;
            try {
                read(arguments);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[CameraHub] dropped ") + event + QStringLiteral(": ") +
                           QString::fromUtf8(e.what()));
            }
        };
    };
    hub.on(QStringLiteral("ReceiveCameraStreamResponse"),
           guarded(QStringLiteral("ReceiveCameraStreamResponse"),
                   [cb = h.onStreamResponse](const Json& a) { readStreamResponse(a, cb); }));
    hub.on(QStringLiteral("ReceiveCameraAnswer"),
           guarded(QStringLiteral("ReceiveCameraAnswer"), [cb = h.onAnswer](const Json& a) { readAnswer(a, cb); }));
    hub.on(QStringLiteral("ReceiveCameraIceCandidate"),
           guarded(QStringLiteral("ReceiveCameraIceCandidate"), [cb = h.onIceCandidate](const Json& a) {
               readCameraEvent(QStringLiteral("ReceiveCameraIceCandidate"), a, cb);
           }));
    hub.on(QStringLiteral("ReceiveCameraStreamEnd"),
           guarded(QStringLiteral("ReceiveCameraStreamEnd"), [cb = h.onStreamEnd](const Json& a) {
               readCameraEvent(QStringLiteral("ReceiveCameraStreamEnd"), a, cb);
           }));
}

QCoro::Task<> CameraSignalRService::stopAndForget(std::unique_ptr<SignalRHubClient> hub)
{
    if (!hub)
        co_return;
    // Its close is ours: nobody is told.
    QObject::disconnect(hub.get(), nullptr, this, nullptr);
    auto stop = ignoreFailure(hub->stop());
    co_await stop;
}

QCoro::Task<> CameraSignalRService::connectHost(QString deviceId, HostHandlers handlers, ConnectionListener listener)
{
    QPointer<CameraSignalRService> self(this);
    role_ = Role::Host;
    if (connection_) {
        addListener(listener);
        switch (connection_->state()) {
        case SignalRHubClient::State::Connected:
            if (listener && *listener)
                (*listener)(true);
            co_return;
        case SignalRHubClient::State::Connecting:
        case SignalRHubClient::State::Reconnecting:
            // The outcome reaches the listeners.
            co_return;
        case SignalRHubClient::State::Disconnected: break;
        }
        ++generation_;
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        if (!self)
            co_return;
    }
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || session.userId.value_or(QString()).isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    requireCameraHubHttps(base);
    addListener(listener);

    const quint64 generation = ++generation_;
    auto hub = std::make_unique<SignalRHubClient>(hubs::connectionOptions(hostAddress(base, deviceId), true));
    subscribeHost(*hub, handlers);
    QPointer<SignalRHubClient> h(hub.get());
    QObject::connect(h.data(), &SignalRHubClient::reconnected, this, [this, generation] {
        if (generation_ == generation)
            tellListeners(true);
    });
    QObject::connect(h.data(), &SignalRHubClient::closed, this, [this, generation] {
        if (generation_ == generation)
            tellListeners(false);
    });
    // Held while it starts, so that sends wait for it and a dispose stops it.
    connection_ = std::move(hub);

    const CameraHubStart first = co_await tryStartCameraHub(h);
    std::exception_ptr failure = first.failure;
    if (failure && self && generation_ == generation) {
        std::exception_ptr refreshFailure;
        try {
            auto renew = ApiClient::refreshToken();
            co_await renew;
        } catch (...) {
            refreshFailure = std::current_exception();
        }
        if (refreshFailure) {
            failure = refreshFailure;
        } else if (self && generation_ == generation) {
            const CameraHubStart second = co_await tryStartCameraHub(h);
            failure = second.failure;
        }
    }
    if (!self || generation_ != generation)
        co_return;
    if (failure) {
        ++generation_;
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        if (self)
            tellListeners(false);
        std::rethrow_exception(failure);
    }
    tellListeners(true);
}

QCoro::Task<> CameraSignalRService::connectViewer(ViewerHandlers handlers)
{
    QPointer<CameraSignalRService> self(this);
    role_ = Role::Viewer;
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || session.userId.value_or(QString()).isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    requireCameraHubHttps(base);

    const quint64 generation = ++generation_;
    // The connection this one replaces goes first: two live sockets would
    // deliver every message twice.
    if (connection_) {
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        if (!self || generation_ != generation)
            co_return;
    }
    auto hub = std::make_unique<SignalRHubClient>(hubs::connectionOptions(QUrl(base + QLatin1String(kPath)), true));
    subscribeViewer(*hub, handlers);
    QPointer<SignalRHubClient> h(hub.get());
    const auto state = handlers.onConnectionState;
    QObject::connect(h.data(), &SignalRHubClient::reconnected, this, [this, generation, state] {
        if (generation_ == generation && state)
            state(true);
    });
    QObject::connect(h.data(), &SignalRHubClient::closed, this, [this, generation, state] {
        if (generation_ == generation && state)
            state(false);
    });
    connection_ = std::move(hub);

    const CameraHubStart first = co_await tryStartCameraHub(h);
    bool up = !first.failure;
    if (!up && self && generation_ == generation) {
        const bool renewed = co_await ApiClient::tryRefreshToken();
        if (renewed && self && generation_ == generation) {
            const CameraHubStart second = co_await tryStartCameraHub(h);
            up = !second.failure;
        }
    }
    if (!self || generation_ != generation)
        co_return;
    if (!up) {
        ++generation_;
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        if (self && state)
            state(false);
        std::rethrow_exception(first.failure);
    }
    if (state)
        state(true);
}

QCoro::Task<> CameraSignalRService::dispose()
{
    ++generation_;
    listeners_.clear();
    auto stop = stopAndForget(std::move(connection_));
    co_await stop;
}

// --- sends ---------------------------------------------------------------------------

QCoro::Task<> CameraSignalRService::waitForConnected(QPointer<SignalRHubClient> hub)
{
    QPointer<CameraSignalRService> self(this);
    const bool viewer = role_ == Role::Viewer;
    const qint64 began = Clock::instance().monotonicMs();
    std::exception_ptr lastError;
    int starts = 0;
    qint64 pause = kViewerFirstPauseMs;
    for (;;) {
        if (!self || !hub)
            throw SignalRError("Camera hub not connected");
        if (hub->state() == SignalRHubClient::State::Connected)
            co_return;
        if (Clock::instance().monotonicMs() - began > kWaitForConnectedMs)
            break;
        if (hub->state() != SignalRHubClient::State::Disconnected) {
            // It reconnects by itself: waited for, not restarted.
            co_await Clock::sleep(kWaitPollMs);
            continue;
        }
        if (viewer && starts >= kViewerStartAttempts)
            break;
        ++starts;
        const CameraHubStart started = co_await tryStartCameraHub(hub);
        if (!started.failure)
            continue;
        lastError = started.failure;
        if (viewer) {
            co_await Clock::sleep(pause);
            pause *= 2;
        } else {
            co_await Clock::sleep(kWaitPollMs);
        }
    }
    if (lastError)
        std::rethrow_exception(lastError);
    throw SignalRError("Timed out waiting for camera hub connection");
}

QCoro::Task<> CameraSignalRService::invoke(QString method, Json arguments)
{
    if (!connection_)
        throw SignalRError("Camera hub not connected");
    QPointer<SignalRHubClient> hub(connection_.get());
    auto wait = waitForConnected(hub);
    co_await wait;
    for (const Json& argument : arguments) {
        if (argument.is_null())
            throw SignalRError("Null argument not supported for " + method.toStdString());
    }
    if (!hub)
        throw SignalRError("Camera hub not connected");
    auto call = hub->invoke(method, std::move(arguments));
    co_await call;
}

QCoro::Task<> CameraSignalRService::respondToStreamRequest(QString requesterId, bool accepted, Json payload)
{
    Json arguments = Json::array({cameraHubArgument(requesterId), accepted, std::move(payload)});
    return invoke(QStringLiteral("RespondToCameraStreamRequest"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::sendAnswer(QString requesterId, Json payload)
{
    Json arguments = Json::array({cameraHubArgument(requesterId), std::move(payload)});
    return invoke(QStringLiteral("SendCameraAnswerToCamera"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::sendStreamEndToViewer(QString requesterId, Json payload)
{
    Json arguments = Json::array({cameraHubArgument(requesterId), std::move(payload)});
    return invoke(QStringLiteral("SendCameraStreamEnd"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::sendIceCandidate(QString id, Json payload)
{
    Json arguments = Json::array({cameraHubArgument(id), std::move(payload)});
    return invoke(QStringLiteral("SendCameraIceCandidate"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::requestStream(QString cameraId)
{
    Json arguments = Json::array({cameraHubArgument(cameraId), Json::object()});
    return invoke(QStringLiteral("RequestCameraStream"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::sendOffer(QString cameraId, Json payload)
{
    Json arguments = Json::array({cameraHubArgument(cameraId), std::move(payload)});
    return invoke(QStringLiteral("SendCameraOffer"), std::move(arguments));
}

QCoro::Task<> CameraSignalRService::sendStreamEnd(QString cameraId)
{
    Json arguments = Json::array({cameraHubArgument(cameraId), Json::object()});
    return invoke(QStringLiteral("SendCameraStreamEnd"), std::move(arguments));
}

}  // namespace casoru
